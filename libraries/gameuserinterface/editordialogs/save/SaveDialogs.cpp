/*
 * Decides what the save dialogs offer, when their answer is complete and what result the caller
 * receives, with no widget code. Clicks, typed names and picked rows change a SaveDialogControls,
 * and IsComplete reads the answer back from it. In the dialogs built on SaveDialogBase, confirming
 * runs Collect to fill the public result fields, then the caller's callback, then closes.
 * DlgSaveAsset stands apart: its callback saves, and the caller closes it afterwards. The services
 * object is held by reference and must outlive the dialog.
 */
#include "save/SaveDialogs.h"

#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"

#include <algorithm>

namespace SaveTargets
{
// A null KUID is nobody's. For user 500, KUIDs with user id 500 or -2 pass and one with 600 fails.
bool IsUserOwned(const KUID& kuid, int32_t userId)
{
    return !kuid.IsNull() && (kuid.userId == -2 || (userId != -2 && kuid.userId == userId));
}

// Ownership alone is not enough: a first status byte of 17 has bit 16 set and refuses an owned
// asset, while 1 lets it through.
bool CanOverwrite(const KUID& kuid, int32_t userId, uint8_t firstStatus)
{
    return IsUserOwned(kuid, userId) && (firstStatus & kProtected) == 0;
}
} // namespace SaveTargets

// Does not look at the enabled flag, so callers test that first. An unknown id returns before the
// group is cleared, which keeps the old choice.
void SaveDialogControls::Select(const std::string& id)
{
    auto it = m_radios.find(id);
    if (it == m_radios.end())
        return;
    for (auto& [other, radio] : m_radios)
        if (radio.group == it->second.group)
            radio.on = false;
    it->second.on = true;
}

void SaveDialogControls::SetRadioEnabled(const std::string& id, bool enabled)
{
    auto it = m_radios.find(id);
    if (it != m_radios.end())
        it->second.enabled = enabled;
}

bool SaveDialogControls::IsOn(const std::string& id) const
{
    auto it = m_radios.find(id);
    return it != m_radios.end() && it->second.on;
}

bool SaveDialogControls::IsEnabled(const std::string& id) const
{
    auto it = m_radios.find(id);
    return it != m_radios.end() && it->second.enabled;
}

const SaveDialogControls::NameList* SaveDialogControls::FindList(const std::string& id) const
{
    auto it = m_lists.find(id);
    return it == m_lists.end() ? nullptr : &it->second;
}

// Focus is taken from all lists before it is given to this one, so at most one list is focused. An
// id not seen before gets a new list.
void SaveDialogControls::Activate(const std::string& id)
{
    NameList& l = m_lists[id];
    l.enabled = true;
    l.focusable = true;
    for (auto& [other, list] : m_lists)
        list.focused = false;
    l.focused = true;
    l.allSelected = true;
}

// Text and picked row survive, so the name is still there when the list is activated again.
// Passing false leaves focusable as it was rather than setting it.
void SaveDialogControls::Disable(const std::string& id, bool unfocusable)
{
    NameList& l = m_lists[id];
    l.enabled = false;
    l.focused = false;
    if (unfocusable)
        l.focusable = false;
}

// Null tells the caller to make a new asset. That covers a typed name (picked is -1), an index
// past the rows and a row the user may not write over.
KUID SaveDialogControls::PickedTarget(const std::string& id) const
{
    const NameList* l = FindList(id);
    if (!l || l->picked < 0 || size_t(l->picked) >= l->rows.size())
        return KUID();
    const Row& row = l->rows[size_t(l->picked)];
    return row.writable ? row.kuid : KUID();
}

SaveDialogBase::SaveDialogBase(SaveDialogServices& services, const char* title) : m_services(services)
{
    m_title = m_services.Localise(title);
}

void SaveDialogBase::FillRoutes()
{
    // Every row says whether the user may write over it, so that a save over
    // another author's or a protected route is never offered.
    SaveDialogControls::NameList& l = m_controls.List("LROU");
    l.rows.clear();
    // The old index would point into rows that are gone.
    l.picked = -1;
    const int32_t user = m_services.GetUserId();
    for (const SaveDialogServices::Asset& a : m_services.ListRoutes())
        l.rows.push_back({a.name, a.kuid, SaveTargets::CanOverwrite(a.kuid, user, a.status[0])});
}

void SaveDialogBase::FillSessions()
{
    SaveDialogControls::NameList& l = m_controls.List("LSES");
    l.rows.clear();
    l.picked = -1;
    // Stays null when there is no route info or its config has no KUID, and the service is then
    // asked with that null KUID.
    KUID route;
    if (const RouteInfo* info = m_services.GetRouteInfo())
        route = info->config.GetAsKUID(Zel::PString("kuid"), KUID());
    for (const SaveDialogServices::Asset& a : m_services.ListSessions(route))
        l.rows.push_back({a.name, a.kuid, true});
    // Names compare by character code, so "Zoo" sorts before "apple"; rows with equal names keep
    // the order the service gave.
    std::stable_sort(l.rows.begin(), l.rows.end(),
                     [](const SaveDialogControls::Row& a, const SaveDialogControls::Row& b) { return a.name < b.name; });
}

// Does nothing when the route already has pixels and a positive size. Otherwise the dialog stays
// hidden until the capture calls back.
void SaveDialogBase::StartThumbnail(bool takeFocus)
{
    const RouteInfo* info = m_services.GetRouteInfo();
    if (info && !info->thumbnailPixels.empty() && info->thumbnailWidth > 0 && info->thumbnailHeight > 0)
        return;
    // Set before the capture is requested, so a callback that comes at once still ends with the
    // dialog shown.
    m_hidden = true;
    m_services.SetHidden(true);
    m_services.CaptureThumbnail([this, takeFocus, alive = std::weak_ptr<int>(m_alive)](const Zel::Bitmap* image) {
        // The capture may answer after the dialog is destroyed. m_alive dies with it, so the
        // expired pointer is seen before any member is touched.
        if (alive.expired())
            return;
        m_hidden = false;
        m_services.SetHidden(false);
        if (takeFocus)
            m_services.TakeFocus();
        // The dialog is shown again before this test, so a failed capture does not leave it
        // hidden. It merely ends without a thumbnail.
        if (!image || m_closed)
            return;
        std::unique_ptr<Zel::Bitmap> picture = RouteThumbnail::FromCapture(*image);
        RouteThumbnail::Padded padded;
        if (picture && RouteThumbnail::Pad(*picture, padded))
            m_thumbnail = std::move(padded);
    });
}

// With no new capture the route's own thumbnail is left as it is.
void SaveDialogBase::StoreThumbnail()
{
    if (RouteInfo* info = m_services.GetRouteInfo(); info && m_thumbnail.IsSet())
        RouteThumbnail::StoreInto(m_thumbnail, *info);
}

void SaveDialogBase::TypeName(const std::string& list, const std::string& text)
{
    SaveDialogControls::NameList& l = m_controls.List(list);
    if (!l.enabled)
        return;
    l.text = text;
    // Typing drops the picked row, so even a name typed exactly like an existing route's means a
    // new asset, not a save over that route.
    l.picked = -1;
    l.allSelected = false;
}

void SaveDialogBase::PickRow(const std::string& list, int32_t row)
{
    SaveDialogControls::NameList& l = m_controls.List(list);
    if (!l.enabled || row < 0 || size_t(row) >= l.rows.size())
        return;
    l.picked = row;
    l.text = l.rows[size_t(row)].name;
}

// Cancel closes without running the callback. Completeness is not tested for "VW_L", so the caller
// checks IsComplete first.
void SaveDialogBase::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "VW_L")
        Confirm();
    else if (id == "VW_R")
    {
        if (CancelsExit())
            m_services.CancelPendingExit();
        // Marked closed before the window is told, so an event raised by the closing is ignored.
        m_closed = true;
        m_services.CloseWindow();
    }
    else if (m_controls.IsEnabled(id))
    {
        // Selection comes first because OnClick adjusts the other controls to the new choice.
        m_controls.Select(id);
        OnClick(id);
    }
}

// 5 stands for a complete answer and 6 for an incomplete one; after closing the last value stays.
void SaveDialogBase::RenderFrame()
{
    if (!m_closed)
        m_leftOverlay = IsComplete() ? 5 : 6;
}

void SaveDialogBase::Confirm()
{
    if (m_closed)
        return;
    // Collect fills the fields the callback reads, so it has to run before Finish.
    Collect();
    Finish();
}

// Members are still used after the callback returns, so the callback must not destroy the dialog.
void SaveDialogBase::Finish()
{
    if (m_done)
        m_done();
    m_closed = true;
    m_services.CloseWindow();
}

namespace
{
// A list that does not exist counts as empty; a name of one space does not.
bool ListEmpty(const SaveDialogControls& c, const char* id)
{
    const SaveDialogControls::NameList* l = c.FindList(id);
    return !l || l->text.empty();
}
std::string ListText(const SaveDialogControls& c, const char* id)
{
    const SaveDialogControls::NameList* l = c.FindList(id);
    return l ? l->text : std::string();
}
// The null test on Text matters because a std::string cannot be built from a null pointer.
std::string RouteName(SaveDialogServices& s)
{
    const RouteInfo* info = s.GetRouteInfo();
    return info && info->name.Text() ? info->name.Text() : "";
}
std::string SessionName(SaveDialogServices& s)
{
    const SessionData* data = s.GetSessionData();
    return data && data->name.Text() ? data->name.Text() : "";
}
} // namespace

DlgSaveRoute::DlgSaveRoute(SaveDialogServices& services, Callback callback)
    : SaveDialogBase(services, "$plnr_saveroute_title")
{
    m_done = [this, cb = std::move(callback)] {
        if (cb)
            cb(*this);
    };
    // Two groups let the route choice and the session choice stand side by side.
    for (const char* id : {"SNEW", "SOVR"})
        m_controls.AddRadio(id, 1);
    for (const char* id : {"S_NO", "S_OW", "S_NW"})
        m_controls.AddRadio(id, 2);
    // Fill is virtual and pure in the base, so it is called from this constructor, where the
    // class's own version is in place, and not from the base's.
    Fill();
    if (m_services.HasRouteAsset())
    {
        m_controls.Select("SOVR");
        m_controls.Disable("LROU", false);
        if (m_services.HasSessionAsset())
        {
            m_controls.Select("S_OW");
            m_controls.Disable("LSES", false);
        }
        else
        {
            // With no session asset to write over, a new session is the default. "LSES" keeps its
            // initial enabled state but is not given the focus.
            m_controls.SetRadioEnabled("S_OW", false);
            m_controls.Select("S_NW");
        }
    }
    else
    {
        m_caption = m_services.Localise("$plnr_saveroute_desc2");
        // Without a route asset only a new route is possible, and the session choices go grey with
        // it.
        for (const char* id : {"SOVR", "S_NO", "S_OW", "S_NW"})
            m_controls.SetRadioEnabled(id, false);
        m_controls.Disable("LSES", false);
        m_controls.Select("SNEW");
        m_controls.Activate("LROU");
    }
    StartThumbnail(true);
}

void DlgSaveRoute::Fill()
{
    FillRoutes();
    FillSessions();
    m_controls.List("LROU").text = RouteName(m_services);
    m_controls.List("LROU").allSelected = true;
    m_controls.List("LSES").text = SessionName(m_services);
}

void DlgSaveRoute::OnClick(const std::string& id)
{
    if (id == "SNEW")
    {
        m_controls.Disable("LSES", false);
        // Disabling leaves the on flags alone: "S_NW" chosen before this click is still on when
        // the user returns to "SOVR", which then activates "LSES" again.
        for (const char* r : {"S_NO", "S_OW", "S_NW"})
            m_controls.SetRadioEnabled(r, false);
        m_controls.Activate("LROU");
    }
    else if (id == "SOVR")
    {
        m_controls.Disable("LROU", false);
        if (m_controls.IsOn("S_NW"))
            m_controls.Activate("LSES");
        else
            m_controls.Disable("LSES", false);
        m_controls.SetRadioEnabled("S_NO", true);
        m_controls.SetRadioEnabled("S_OW", m_services.HasSessionAsset());
        m_controls.SetRadioEnabled("S_NW", true);
    }
    else if (id == "S_NO" || id == "S_OW")
        m_controls.Disable("LSES", false);
    else if (id == "S_NW")
        m_controls.Activate("LSES");
}

// Relies on IsChosen, which needs enabled and on. Over the route with "S_NW" and an empty "LSES"
// is incomplete; with "S_NO" it is complete without any name.
bool DlgSaveRoute::IsComplete() const
{
    if (m_controls.IsChosen("SOVR"))
        return !(m_controls.IsChosen("S_NW") && ListEmpty(m_controls, "LSES"));
    return m_controls.IsChosen("SNEW") && !ListEmpty(m_controls, "LROU");
}

void DlgSaveRoute::Collect()
{
    StoreThumbnail();
    if (m_controls.IsChosen("SNEW"))
    {
        routeChoice = 3;
        newRouteName = ListText(m_controls, "LROU");
        targetRoute = m_controls.PickedTarget("LROU");
        // Returns with sessionChoice still at its initial 0, since the session choices do not
        // apply to a new route.
        return;
    }
    routeChoice = 2;
    if (m_controls.IsChosen("S_NW"))
    {
        sessionChoice = 2;
        newSessionName = ListText(m_controls, "LSES");
    }
    else
        sessionChoice = m_controls.IsChosen("S_OW") ? 1 : 0;
}

DlgSaveSession::DlgSaveSession(SaveDialogServices& services, Callback callback)
    : SaveDialogBase(services, "$plnr_savesession_title")
{
    m_done = [this, cb = std::move(callback)] {
        if (cb)
            cb(*this);
    };
    m_controls.AddRadio("SNEW", 1);
    m_controls.AddRadio("SOVR", 1);
    Fill();
    const KUID session = m_services.GetSessionKUID();
    uint8_t status[2] = {0, 0};
    // A session that is null or has no record is treated like one that may not be written over,
    // leaving only the new session.
    const bool known = !session.IsNull() && m_services.GetAssetStatus(session, status);
    if (known && SaveTargets::CanOverwrite(session, m_services.GetUserId(), status[0]))
    {
        m_controls.Select("SOVR");
        m_controls.Disable("LSES", true);
    }
    else
    {
        m_caption = m_services.Localise("$plnr_savesession_desc2");
        m_controls.SetRadioEnabled("SOVR", false);
        m_controls.Select("SNEW");
        m_controls.Activate("LSES");
    }
}

void DlgSaveSession::Fill()
{
    FillSessions();
    m_controls.List("LSES").text = SessionName(m_services);
}

void DlgSaveSession::OnClick(const std::string& id)
{
    if (id == "SNEW")
        m_controls.Activate("LSES");
    else if (id == "SOVR")
        m_controls.Disable("LSES", true);
}

bool DlgSaveSession::IsComplete() const
{
    return m_controls.IsChosen("SOVR") || (m_controls.IsChosen("SNEW") && !ListEmpty(m_controls, "LSES"));
}

// The codes differ from DlgSaveRoute's sessionChoice: over the session is 2 here and 1 there, a
// new session 3 here and 2 there.
void DlgSaveSession::Collect()
{
    if (m_controls.IsChosen("SOVR"))
        sessionChoice = 2;
    else
    {
        sessionChoice = 3;
        newSessionName = ListText(m_controls, "LSES");
    }
}

DlgSaveAs::DlgSaveAs(SaveDialogServices& services, Callback callback) : SaveDialogBase(services, "$plnr_saveas_title")
{
    m_done = [this, cb = std::move(callback)] {
        if (cb)
            cb(*this);
    };
    m_controls.AddRadio("ROUT", 1);
    m_controls.AddRadio("SESS", 1);
    Fill();
    if (m_services.IsRouteModified())
    {
        // A session saved on its own would name a route that is not saved.
        m_caption = m_services.Localise("$plnr_saveas_desc2");
        m_controls.SetRadioEnabled("SESS", false);
    }
    m_controls.Select("ROUT");
    m_controls.Disable("LSES", true);
    m_controls.Activate("LROU");
    StartThumbnail(false);
    // Holds only until the first RenderFrame, which works the value out from IsComplete.
    m_leftOverlay = 5;
}

void DlgSaveAs::Fill()
{
    FillRoutes();
    FillSessions();
    m_controls.List("LROU").text = RouteName(m_services);
    m_controls.List("LSES").text = SessionName(m_services);
}

// The list being left is disabled before the other is activated, so just the chosen kind can take
// a name.
void DlgSaveAs::OnClick(const std::string& id)
{
    if (id == "ROUT")
    {
        m_controls.Disable("LSES", true);
        m_controls.Activate("LROU");
    }
    else if (id == "SESS")
    {
        m_controls.Disable("LROU", true);
        m_controls.Activate("LSES");
    }
}

bool DlgSaveAs::IsComplete() const
{
    if (m_controls.IsChosen("ROUT"))
        return !ListEmpty(m_controls, "LROU");
    if (m_controls.IsChosen("SESS"))
        return !ListEmpty(m_controls, "LSES");
    return false;
}

// Only the route branch asks for a picked target; a session is passed on by name alone.
void DlgSaveAs::Collect()
{
    if (m_controls.IsChosen("ROUT"))
    {
        what = 2;
        routeName = ListText(m_controls, "LROU");
        targetRoute = m_controls.PickedTarget("LROU");
    }
    else
    {
        what = 3;
        sessionName = ListText(m_controls, "LSES");
    }
    StoreThumbnail();
}

DlgSaveAsset::DlgSaveAsset(SaveDialogServices& services, Callback callback, const KUID& kuid)
    : m_services(services), m_callback(std::move(callback)), m_kuid(kuid)
{
    m_title = m_services.Localise("$asset_save_dlg_title");
    for (const char* id : {"OVRW", "NEWV", "NEWA"})
        m_controls.AddRadio(id, 1);
    // Zeroed because the call's result is not looked at, so the tests below have defined bytes to
    // read.
    uint8_t status[2] = {0, 0};
    m_services.GetAssetStatus(kuid, status);
    if (!SaveTargets::IsUserOwned(kuid, m_services.GetUserId()))
    {
        m_controls.SetRadioEnabled("OVRW", false);
        m_controls.SetRadioEnabled("NEWV", false);
        // Another author's asset, or a null KUID, leaves a new asset as the single choice.
        m_controls.Select("NEWA");
    }
    else if ((status[0] & SaveTargets::kProtected) || (status[1] & 1))
    {
        m_controls.SetRadioEnabled("OVRW", false);
        m_controls.Select("NEWV");
    }
    else
        m_controls.Select("OVRW");
}

// The name is stored first because the event handler reads m_name to set the overlay.
void DlgSaveAsset::SetName(const std::string& name)
{
    m_name = name;
    OnChildEvent("NAME", 108);
}

// Returns 0 for "NEWA" by falling through, and for any state in which neither other radio is
// enabled and on.
int32_t DlgSaveAsset::GetSaveMode() const
{
    if (m_controls.IsChosen("OVRW"))
        return 1;
    if (m_controls.IsChosen("NEWV"))
        return 2;
    return 0;
}

// Accept only runs the callback and leaves the dialog open, so a failed save can be tried again;
// cancel closes without it.
void DlgSaveAsset::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (code == 108 && id == "NAME")
        m_leftOverlay = m_name.empty() ? 6 : 5;
    else if (code == 1 && id == "VW_L")
    {
        if (m_callback)
            m_callback(*this);
    }
    else if (code == 1 && id == "VW_R")
        Close();
    else if (code == 1 && m_controls.IsEnabled(id))
        m_controls.Select(id);
}

// A second call does nothing, so the service is told to close the window once only.
void DlgSaveAsset::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_services.CloseWindow();
}
