/*
 * Builds a filtered, sorted list of map objects and trains and turns clicks on it into a callback
 * or a camera restore. Events arrive through OnChildEvent: a type change refills the list, a click
 * or accept goes to ViewSelection, and cancel restores the saved view. Rows and m_refs are rebuilt
 * together in FillList, and a row's value is its only link to its ref. Once m_closed is set, later
 * events are ignored.
 */
#include "find/DlgFindObject.h"

#include <algorithm>

DlgFindObject::DlgFindObject(const FindObjectWorld& world, FindObjectCamera* camera, Callback callback,
                             std::function<std::string(const std::string&)> localise)
    : m_world(world), m_camera(camera), m_callback(std::move(callback)), m_localise(std::move(localise))
{
    m_title = m_localise ? m_localise("$fobj_title_lbl") : "$fobj_title_lbl";
    // TYPE comes first because FillList reads the selection that FillType sets; in the other order
    // the list would start empty.
    PopulateElement("TYPE");
    PopulateElement("LIST");
    if (m_camera)
        m_savedView = m_camera->SaveView();
    m_leftOverlay = kAccept;
    m_rightOverlay = kCancel;
}

bool DlgFindObject::Matches(int32_t filter, uint64_t flags)
{
    switch (filter)
    {
    case kAll: return true;
    case kScenery: return (flags & (kTracksideBit | kIndustryBit)) == 0;
    case kIndustry: return (flags & kIndustryBit) != 0;
    // The vehicle bit must be clear as well: flags 0x40001 masked with 0x40001 give 0x40001, not
    // 0x1, so such an object is listed under vehicles instead.
    case kTrackside: return (flags & (kTracksideBit | kVehicleBit)) == kTracksideBit;
    case kVehicles: return (flags & kVehicleBit) != 0;
    default: return false;
    }
}

void DlgFindObject::PopulateElement(const std::string& id)
{
    if (id == "TYPE")
        FillType();
    else if (id == "LIST")
        FillList();
}

void DlgFindObject::FillType()
{
    static const char* const kCaptions[] = {"$fobj_type_all",       "$fobj_type_scenery",  "$fobj_type_industry",
                                            "$fobj_type_trackside", "$fobj_type_vehicles", "$fobj_type_consists"};
    m_typeRows.clear();
    for (int32_t i = 0; i < 6; ++i)
        m_typeRows.push_back(Row{m_localise ? m_localise(kCaptions[i]) : kCaptions[i], i});
    m_typeSelection = 0;
}

void DlgFindObject::SelectType(int32_t row)
{
    // A row out of range becomes -1, which FillList answers with an empty list.
    m_typeSelection = row >= 0 && row < int32_t(m_typeRows.size()) ? row : -1;
    OnChildEvent("TYPE", 108);
}

void DlgFindObject::FillList()
{
    m_listRows.clear();
    m_refs.clear();
    m_listSelection = -1;
    if (m_typeSelection < 0 || m_typeSelection >= int32_t(m_typeRows.size()))
        return;
    const int32_t filter = m_typeRows[size_t(m_typeSelection)].value;
    if (filter != kConsists)
    {
        FindObjectWorld::Object object;
        for (size_t i = 0; i < m_world.GetObjectCount(); ++i)
        {
            if (!m_world.GetObjectAt(i, object) || (object.flags & kMapObjectBit) == 0)
                continue;
            if (object.displayName.empty() || !Matches(filter, object.flags))
                continue;
            m_refs.push_back(Ref{Kind::Object, object.id});
            // Taken after the push, so values start at 1 and 0 stays free for "nothing": the first
            // item gets value 1 and sits in m_refs[0].
            m_listRows.push_back(Row{object.displayName, int32_t(m_refs.size())});
        }
    }
    if (filter == kAll || filter == kConsists)
    {
        FindObjectWorld::Train train;
        for (size_t j = 0; j < m_world.GetTrainCount(); ++j)
        {
            if (!m_world.GetTrainAt(j, train) || train.displayName.empty())
                continue;
            m_refs.push_back(Ref{Kind::Train, train.id});
            m_listRows.push_back(Row{train.displayName, int32_t(m_refs.size())});
        }
    }
    // Only the rows move; m_refs keeps its fill order, so each value still finds its ref. Equal
    // names stay in fill order, objects before trains.
    std::stable_sort(m_listRows.begin(), m_listRows.end(), [](const Row& a, const Row& b) { return a.text < b.text; });
    m_listSelection = -1;
}

int32_t DlgFindObject::FindRow(const std::string& text) const
{
    // With duplicate names the first row in sorted order wins.
    for (size_t i = 0; i < m_listRows.size(); ++i)
        if (m_listRows[i].text == text)
            return int32_t(i);
    return -1;
}

void DlgFindObject::RenderFrame()
{
    const bool selected = m_listSelection >= 0 && m_listSelection < int32_t(m_listRows.size());
    m_leftOverlay = selected ? kAccept : kAcceptGreyed;
    m_rightOverlay = kCancel;
}

void DlgFindObject::ViewSelection(bool close)
{
    // Without a valid selection, accept neither calls back nor closes the dialog.
    if (m_listSelection < 0 || m_listSelection >= int32_t(m_listRows.size()))
        return;
    const int32_t value = m_listRows[size_t(m_listSelection)].value;
    if (value <= 0 || value > int32_t(m_refs.size()))
        return;
    const Ref& ref = m_refs[size_t(value - 1)];
    Choice choice;
    // The list may be older than the world, so the id is checked again; a vanished item reaches
    // the callback as Kind::None.
    const bool present = ref.kind == Kind::Train ? m_world.HasTrain(ref.id) : m_world.HasObject(ref.id);
    if (present)
        choice = Choice{ref.kind, ref.id};
    if (m_callback)
        m_callback(choice);
    // Set after the callback, so IsClosed is still false while it runs.
    if (close)
        m_closed = true;
}

void DlgFindObject::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (code == 1 || code == 2)
    {
        if (id == "LIST")
            ViewSelection(false);
        else if (id == "VW_L")
            ViewSelection(true);
        else if (id == "VW_R")
        {
            if (m_camera)
                m_camera->RestoreView(m_savedView);
            m_closed = true;
        }
    }
    else if (code == 108 && id == "TYPE")
        FillList();
}
