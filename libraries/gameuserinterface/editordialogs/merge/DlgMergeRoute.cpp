/*
 * Lets the user place a source route over the loaded one, settle which layers join, and run the
 * merge. Layer edits change only m_plan, and CheckLists follows them to renew the list error;
 * offsets change on button events, and RenderFrame renews the overlap and the accept state from
 * them. Accept checks once more, then hands plan and offset to RouteMerge. Callbacks that may come
 * late hold a weak pointer to m_alive, so they do nothing once the dialog is gone.
 */
#include "merge/DlgMergeRoute.h"

#include "layers/LayerDialogs.h"

#include "graph/LayerTable.h"

#include <algorithm>
#include <climits>

namespace
{
std::string ReplaceField(std::string text, const std::string& field, const std::string& value)
{
    const std::string marker = "$(" + field + ")";
    // The search goes on behind the inserted value, so a layer name that itself contains the
    // marker is not replaced again and cannot loop forever.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}
} // namespace

DlgMergeRoute::DlgMergeRoute(MergeRouteServices& services) : m_services(services)
{
    // The source starts centred on the destination's cell (0, 0).
    const std::vector<MergeRouteServices::Cell> cells = m_services.GetSourceSections();
    if (!cells.empty())
    {
        int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
        for (const auto& [x, y] : cells)
        {
            minX = std::min(minX, int(x));
            maxX = std::max(maxX, int(x));
            minY = std::min(minY, int(y));
            maxY = std::max(maxY, int(y));
        }
        // Source cells 4 to 8 give -6 and land on -2 to 2. The division drops the half: 3 to 6
        // gives -4 and lands on -1 to 2.
        m_offsetX = int16_t(-((minX + maxX) / 2));
        m_offsetY = int16_t(-((minY + maxY) / 2));
    }
    m_plan.Fill(m_services.GetDestinationLayers(), m_services.GetSourceLayers());
    CheckLists();
    RenderFrame();
}

void DlgMergeRoute::CheckLists()
{
    // An empty key means the plan has no error; otherwise the key is turned into the text to show.
    const std::string key = m_plan.Check();
    m_listError = key.empty() ? std::string() : m_services.Localise(key);
}

// Collects the source cells that land on a destination cell, in destination coordinates. With
// offset (-6, 0) source cell (7, 2) becomes (1, 2) and is red if the destination has that cell
// too.
void DlgMergeRoute::CheckOverlap()
{
    const std::vector<MergeRouteServices::Cell> destination = m_services.GetDestinationSections();
    const std::set<MergeRouteServices::Cell> taken(destination.begin(), destination.end());
    m_red.clear();
    for (const auto& [x, y] : m_services.GetSourceSections())
    {
        const MergeRouteServices::Cell shifted{int16_t(x + m_offsetX), int16_t(y + m_offsetY)};
        if (taken.count(shifted))
            m_red.insert(shifted);
    }
    m_overlap = !m_red.empty();
}

void DlgMergeRoute::RenderFrame()
{
    if (m_closed)
        return;
    CheckOverlap();
    m_leftOverlay = IsMergeAllowed() ? 5 : 6;
}

bool DlgMergeRoute::Rename(uint8_t id, const std::string& name)
{
    const bool renamed = m_plan.Rename(id, name);
    CheckLists();
    return renamed;
}

bool DlgMergeRoute::DeleteSelected()
{
    if (m_selected < 0 || !m_plan.DeleteLayer(uint8_t(m_selected)))
        return false;
    // m_selected still holds the deleted id here and so picks the list: 128 and up is the
    // session's, below is the route's. The first layer left there is selected, or -1 if there is
    // none.
    const auto& list = m_selected >= 128 ? m_plan.GetSessionEntries() : m_plan.GetRouteEntries();
    m_selected = list.empty() ? -1 : list.front().id;
    CheckLists();
    return true;
}

DlgMergeRoute::~DlgMergeRoute() = default;

DlgDeleteLayer* DlgMergeRoute::AskDeleteSelected()
{
    if (m_selected < 0 || m_closed)
        return nullptr;
    // Merge ids 64..127 and 192..255 are the source's, by its own id - 64.
    const bool source = (m_selected & 64) != 0;
    LayerDialogServices* contents = m_services.GetLayerContents(source);
    if (!contents)
        return nullptr;
    // The question needs the id in the route's own table: merge id 70 is the source's layer 6, and
    // 200 is its layer 136.
    const uint8_t layer = uint8_t(source ? m_selected - 64 : m_selected);
    const uint8_t asked = uint8_t(m_selected);
    m_deleteAnswer.clear();
    std::weak_ptr<int> alive = m_alive;
    // The question looks at the real layer's contents, but a "DELT" answer removes the layer from
    // the plan only. Assigning the new question destroys an earlier one.
    m_deleteQuestion = std::make_unique<DlgDeleteLayer>(
        layer, source ? m_services.GetSourceLayers() : m_services.GetDestinationLayers(), *contents,
        [this, alive, asked](DlgDeleteLayer& question) {
            if (alive.expired())
                return;
            m_deleteAnswer = question.GetResult();
            // Only while the asked layer is still the selected one.
            if (m_deleteAnswer == "DELT" && m_selected == int32_t(asked))
                DeleteSelected();
        });
    return m_deleteQuestion.get();
}

std::vector<MergeLayerPlan::Entry> DlgMergeRoute::MergeTargets() const
{
    std::vector<MergeLayerPlan::Entry> targets;
    // With nothing selected m_selected is -1, which equals no id, so all entries are returned.
    for (const auto* list : {&m_plan.GetRouteEntries(), &m_plan.GetSessionEntries()})
        for (const MergeLayerPlan::Entry& e : *list)
            if (int32_t(e.id) != m_selected)
                targets.push_back(e);
    return targets;
}

// Tries the merge on a copy of the table and looks at the resulting layer order before the plan is
// touched. A merge into a lower id can be refused for the objects' sake; one into a higher id can
// at most need the user's consent.
void DlgMergeRoute::MergeSelectedInto(uint8_t target)
{
    if (m_selected < 0 || m_closed)
        return;
    const uint8_t source = uint8_t(m_selected);
    MergeLayerPlan::Table table = m_plan.GetTable();
    // An entry holding its own id is a layer that stands by itself; one already merged away can be
    // neither source nor target.
    if (table[source] != source || table[target] != target || source == target)
        return;
    table[source] = target;
    const MergeLayerPlan::NewIds ids = MergeLayerPlan::ComputeNewLayerIds(table);
    auto name = [this](uint8_t id) {
        for (const auto* list : {&m_plan.GetRouteEntries(), &m_plan.GetSessionEntries()})
            for (const MergeLayerPlan::Entry& e : *list)
                if (e.id == id)
                    return e.name;
        return std::string();
    };
    if (target < source)
    {
        const int32_t stretch = m_services.CheckObjectOrder(ids);
        // A result of 0 or more is the id of the layer named in the refusal; a negative one means
        // the order holds.
        if (stretch >= 0)
        {
            std::string text = m_services.Localise("$grps_layers_move_error_tside");
            text = ReplaceField(text, "FROM_LAYER_NAME", name(source));
            text = ReplaceField(text, "MAX_LAYER_NAME", name(uint8_t(stretch)));
            m_services.ShowWarning(text, "$grps_layers_move_error", nullptr);
            return;
        }
        ApplyMerge(source, target);
    }
    else if (m_services.CheckTrackOrder(ids))
    {
        std::string text = m_services.Localise("$grps_layers_move_warn_tside");
        text = ReplaceField(text, "FROM_LAYER_NAME", name(source));
        text = ReplaceField(text, "TO_LAYER_NAME", name(target));
        // The answer may come after this call has returned, so the ids are captured by value and
        // the dialog's life and open state are tested again.
        m_services.ShowWarning(text, "$grps_layers_move_warn_tside", [this, source, target, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired() && !m_closed)
                ApplyMerge(source, target);
        });
    }
    else
        ApplyMerge(source, target);
}

void DlgMergeRoute::ApplyMerge(uint8_t from, uint8_t into)
{
    // The plan may still refuse, and then the selection stays where it was.
    if (!m_plan.MergeLayer(from, into))
        return;
    m_selected = into;
    CheckLists();
}

void DlgMergeRoute::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    // Down and up change the first coordinate, right and left the second, by one cell a click; the
    // red cells follow at the next RenderFrame.
    if (id == "MOVD")
        ++m_offsetX;
    else if (id == "MOVU")
        --m_offsetX;
    else if (id == "MOVR")
        ++m_offsetY;
    else if (id == "MOVL")
        --m_offsetY;
    else if (id == "TABL")
        m_layerPage = true;
    else if (id == "TABT")
        m_layerPage = false;
    else if (id == "VW_R")
        Close();
    else if (id == "VW_L")
    {
        // Checked again here: a click may come before the next frame.
        RenderFrame();
        if (!IsMergeAllowed())
            return;
        RouteMerge merge(m_services.GetDestinationLayers(), m_services.GetSourceLayers(),
                         m_services.GetDestinationItems(), m_services.GetSourceItems());
        if (!merge.Run(m_plan, m_offsetX, m_offsetY))
        {
            // The open route is as it was; the dialog stays for another try.
            m_services.ShowWarning(m_services.Localise("$plnr_merge_failed"), "", nullptr);
            return;
        }
        // The ground is copied only after Run has succeeded, since a failed merge must leave the
        // open route as it was. m_merged is set before OnMerged, so the flag already holds when
        // the services are told.
        m_services.CopyGround(m_offsetX, m_offsetY);
        m_merged = true;
        m_services.OnMerged();
        Close();
    }
}

void DlgMergeRoute::Close()
{
    // Lets CloseWindow be called only once, however often Close runs.
    if (m_closed)
        return;
    m_closed = true;
    m_services.CloseWindow();
}
