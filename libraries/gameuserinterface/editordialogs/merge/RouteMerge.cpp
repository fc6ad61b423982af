/*
 * Plans how the layers of two routes are joined and then carries the source world's contents over
 * into the destination. The plan keeps a table that says where each layer's contents go, plus two
 * lists of the layers that remain; deleting and merging change both together. Run checks first,
 * then prepares the source world, writes its lists to memory streams, rebuilds the destination's
 * layers and finally reads the streams there. Both worlds are numbered from the same plan, so
 * items arrive already carrying the destination's final layer numbers. Each step returns false
 * through Fail, which stops the steps after it.
 */
#include "merge/RouteMerge.h"

#include "coordinates/WorldCoordinate.h"
#include "graph/LayerTable.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cstdio>
#include <set>

void MergeLayerPlan::Fill(const LayerTable& destination, const LayerTable& source)
{
    m_table.fill(-1);
    m_route.clear();
    m_session.clear();
    for (int id = 0; id < 64; ++id)
        if (destination.HasLayer(uint8_t(id)))
        {
            m_table[size_t(id)] = int16_t(id);
            m_route.push_back({uint8_t(id), destination.GetLayerName(uint8_t(id))});
        }
    // Source layer 3 becomes merge id 67. The source's own session layers are not looked at, so
    // they get no entry in the plan.
    for (int id = 0; id < 64; ++id)
        if (source.HasLayer(uint8_t(id)))
        {
            m_table[size_t(id + 64)] = int16_t(id + 64);
            m_route.push_back({uint8_t(id + 64), source.GetLayerName(uint8_t(id))});
        }
    for (int id = 128; id < 192; ++id)
        if (destination.HasLayer(uint8_t(id)))
        {
            m_table[size_t(id)] = int16_t(id);
            m_session.push_back({uint8_t(id), destination.GetLayerName(uint8_t(id))});
        }
}

// Follows each layer to the end of its merge chain, then numbers the ends that are left. Example:
// destination layers 0, 2 and 130, source layer 1 (merge id 65), with 2 merged into 65. The ends
// are 0, 65 and 130, numbered 0, 1 and 128. So destination 2 and source 1 both give 1, and
// destination 130 gives 128.
MergeLayerPlan::NewIds MergeLayerPlan::ComputeNewLayerIds(const Table& table)
{
    Table target;
    target.fill(-1);
    for (size_t id = 0; id < 256; ++id)
    {
        int16_t at = int16_t(id);
        // A chain is at most 256 long; a loop or a step onto a deleted layer has no end.
        for (int steps = 0; steps <= 256 && at >= 0; ++steps)
        {
            const int16_t next = table[size_t(at)];
            if (next == at)
            {
                target[id] = at;
                break;
            }
            // A value outside 0..255 ends the chain as broken, since it is used as the next index
            // into the table.
            at = next < 0 || next > 255 ? int16_t(-1) : next;
        }
    }
    // The set drops repeated ends and sorts them, so the new numbers keep the order of the merge
    // ids. DestinationLayers relies on this order.
    std::set<int16_t> finals;
    for (int16_t t : target)
        if (t >= 0)
            finals.insert(t);
    Table number;
    number.fill(-1);
    int16_t route = 0, session = 128;
    for (int16_t t : finals)
        number[size_t(t)] = t < 128 ? route++ : session++;
    NewIds ids;
    ids.destination.fill(-1);
    ids.source.fill(-1);
    for (size_t id = 0; id < 256; ++id)
    {
        const int16_t n = target[id] >= 0 ? number[size_t(target[id])] : int16_t(-1);
        // Source results are stored under the source's own ids, so merge id 65 lands at index 1.
        // Ids from 192 up belong to neither world and are left out.
        if (id < 64 || (id >= 128 && id < 192))
            ids.destination[id] = n;
        else if (id < 128)
            ids.source[id - 64] = n;
    }
    return ids;
}

bool MergeLayerPlan::DeleteLayer(uint8_t id)
{
    if (m_table[id] < 0)
        return false;
    m_table[id] = -1;
    // Layers merged into it lose their target with it.
    for (int16_t& t : m_table)
        if (t == id)
            t = -1;
    // Only the layer's own entry has to go, because layers merged into it left the lists when they
    // were merged.
    auto& list = id >= 128 ? m_session : m_route;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; }), list.end());
    return true;
}

bool MergeLayerPlan::MergeLayer(uint8_t from, uint8_t into)
{
    // Both layers must still name themselves, so a layer already merged or deleted can be neither
    // moved nor used as a target. This also keeps loops out of the table: a merged layer can't be
    // picked as a target again.
    if (from == into || m_table[from] != from || m_table[into] != into)
        return false;
    m_table[from] = into;
    auto& list = from >= 128 ? m_session : m_route;
    list.erase(std::remove_if(list.begin(), list.end(), [from](const Entry& e) { return e.id == from; }), list.end());
    return true;
}

bool MergeLayerPlan::IsNameInUse(const std::string& name) const
{
    for (const auto* list : {&m_route, &m_session})
        for (const Entry& e : *list)
            if (e.name == name)
                return true;
    return false;
}

bool MergeLayerPlan::Rename(uint8_t id, const std::string& name)
{
    // The layer's own entry counts as well, so renaming a layer to the name it already has returns
    // false.
    if (name.empty() || IsNameInUse(name))
        return false;
    for (auto* list : {&m_route, &m_session})
        for (Entry& e : *list)
            if (e.id == id)
            {
                e.name = name;
                return true;
            }
    return false;
}

std::string MergeLayerPlan::Check() const
{
    // Too many entries is reported before a repeated name. Repeats can come straight from Fill,
    // which takes the names of both routes as they are.
    if (m_route.size() > kMaxEntries || m_session.size() > kMaxEntries)
        return "$plnr_merge_lyrlist_toomany_err";
    std::set<std::string> names;
    for (const auto* list : {&m_route, &m_session})
        for (const Entry& e : *list)
            if (!names.insert(e.name).second)
                return "$plnr_merge_lyrlist_dupe_err";
    return std::string();
}

void ShiftByCells(WorldCoordinate& position, int16_t cellsX, int16_t cellsY)
{
    // Only the cell numbers change; the rest of the position stays as it is.
    position.cellX = int16_t(position.cellX + cellsX);
    position.cellY = int16_t(position.cellY + cellsY);
}

// Defined here because the header only declares CXStreamDynamicBuffer, and destroying the
// unique_ptr members needs the full type.
RouteMerge::~RouteMerge() = default;

bool RouteMerge::Fail(const std::string& why)
{
    m_error = why;
    Zel::LogWarning("RouteMerge::Run> %s", why.c_str());
    return false;
}

bool RouteMerge::CheckLayers(const MergeLayerPlan& plan)
{
    const size_t routeEntries = plan.GetRouteEntries().size();
    const size_t sessionEntries = plan.GetSessionEntries().size();
    // An empty route list is refused, but an empty session list is allowed: DestinationLayers then
    // asks for a default session layer.
    if (!plan.Check().empty() || routeEntries == 0 || routeEntries > MergeLayerPlan::kMaxEntries ||
        sessionEntries > MergeLayerPlan::kMaxEntries)
        return Fail("the layer lists are not valid");
    // Kind 1 is the route half and kind 2 the session half. Only the source's route half is
    // tested, as its session layers take no part.
    if (m_d.IsKindLocked(1) || m_d.IsKindLocked(2) || m_m.IsKindLocked(1))
        return Fail("a layer half is locked");
    return true;
}

bool RouteMerge::FillUp(LayerTable& table, int kind, size_t wanted)
{
    // Names that are taken are passed over; a refused addition takes back
    // the layers this call made.
    std::vector<uint8_t> added;
    while (size_t(table.CountLayers(kind)) < wanted)
    {
        char name[48];
        uint8_t ignored = 0;
        // A name has to be free in both tables. The counter runs on between calls, so later calls
        // don't try the same names again.
        do
            std::snprintf(name, sizeof name, kTempLayerFormat, m_counter++);
        while (m_d.FindLayerByName(name, ignored) || m_m.FindLayerByName(name, ignored));
        uint8_t id = 255;
        if (!table.AddLayer(name, kind, id))
        {
            for (auto it = added.rbegin(); it != added.rend(); ++it)
                table.RestoreLayer(*it, false, 0, std::string());
            return Fail("a layer could not be added");
        }
        added.push_back(id);
    }
    return true;
}

bool RouteMerge::SourceLayers(const MergeLayerPlan& plan)
{
    // The source needs as many route layers as the whole plan has, not just its own. With 2 layers
    // of its own and 5 route entries, its items may be given any number from 0 to 4.
    if (!FillUp(m_m, 1, plan.GetRouteEntries().size()))
        return false;
    const MergeLayerPlan::Table& table = plan.GetTable();
    // Deleting comes before renumbering because ids change meaning there. If layer 3 is deleted
    // and layer 5 becomes 3, a later deletion of 3 would remove the contents of the old layer 5.
    for (int id = 63; id >= 0; --id)
        if (table[size_t(id + 64)] == -1 && m_m.HasLayer(uint8_t(id)))
            m_mItems.DeleteLayerItems(uint8_t(id));
    m_mItems.RenumberLayers(plan.ComputeNewLayerIds().source);
    return true;
}

bool RouteMerge::DestinationLayers(const MergeLayerPlan& plan)
{
    // The names and flags the entries stand for, read before any slot changes.
    struct Slot
    {
        std::string name;
        uint8_t flags;
    };
    std::vector<Slot> route, session;
    // Entries from 64 up come from the source, so their flags are read from the source's table
    // under the id less 64.
    for (const MergeLayerPlan::Entry& e : plan.GetRouteEntries())
        route.push_back({e.name, e.id < 64 ? m_d.GetLayerFlags(e.id) : m_m.GetLayerFlags(uint8_t(e.id - 64))});
    for (const MergeLayerPlan::Entry& e : plan.GetSessionEntries())
        session.push_back({e.name, m_d.GetLayerFlags(e.id)});
    if (!FillUp(m_d, 1, route.size()) || !FillUp(m_d, 2, session.size()))
        return false;

    const MergeLayerPlan::Table& table = plan.GetTable();
    for (int id = 191; id >= 128; --id)
        if (table[size_t(id)] == -1 && m_d.HasLayer(uint8_t(id)))
            m_dItems.DeleteLayerItems(uint8_t(id));
    for (int id = 63; id >= 0; --id)
        if (table[size_t(id)] == -1 && m_d.HasLayer(uint8_t(id)))
            m_dItems.DeleteLayerItems(uint8_t(id));
    // Contents move while both the old and the added slots exist; names and flags are set
    // afterwards, and surplus slots are dropped last.
    m_dItems.RenumberLayers(plan.ComputeNewLayerIds().destination);

    // The position in the list is the new layer number, since the entries and the final numbers
    // both follow ascending merge ids. Session entries do the same from 128.
    for (size_t i = 0; i < route.size(); ++i)
        m_d.RestoreLayer(uint8_t(i), true, route[i].flags, route[i].name);
    for (size_t i = 0; i < session.size(); ++i)
        m_d.RestoreLayer(uint8_t(128 + i), true, session[i].flags, session[i].name);
    // The surplus slots are empty now.
    for (int id = 63; id >= int(route.size()); --id)
        if (m_d.HasLayer(uint8_t(id)))
            m_d.RestoreLayer(uint8_t(id), false, 0, std::string());
    for (int id = 191; id >= int(128 + session.size()); --id)
        if (m_d.HasLayer(uint8_t(id)))
            m_d.RestoreLayer(uint8_t(id), false, 0, std::string());
    if (session.empty())
        m_d.EnsureDefaultLayer(2);
    return true;
}

bool RouteMerge::MergeLayers(const MergeLayerPlan& plan)
{
    m_counter = 1;
    return CheckLayers(plan) && SourceLayers(plan) && DestinationLayers(plan);
}

std::array<uint32_t, MergeWorldItems::kListCount> RouteMerge::ComputeIdOffsets() const
{
    std::array<uint32_t, MergeWorldItems::kListCount> offsets{};
    for (int32_t l = 0; l < MergeWorldItems::kListCount; ++l)
    {
        const auto list = MergeWorldItems::List(l);
        // With 40 slots in the destination and 100 in the source the offset is 100, so source id 3
        // becomes 103. That is beyond the ids of both worlds, including source ids not yet moved.
        offsets[size_t(l)] = std::max(m_dItems.GetListSize(list), m_mItems.GetListSize(list));
    }
    return offsets;
}

bool RouteMerge::CheckLists()
{
    for (int32_t l = 0; l < MergeWorldItems::kListCount; ++l)
    {
        const auto list = MergeWorldItems::List(l);
        // Items are counted here instead of slots, so a list that has slots but no items does not
        // stop the merge.
        if (m_mItems.CountList(list) > 0 && !m_dItems.KeepsList(list))
            return Fail("the open route keeps no list for some of the merged route's items");
    }
    return true;
}

bool RouteMerge::WriteSource()
{
    // Ids of every list change before the first list is written, so references between lists are
    // written with their new values.
    m_mItems.OffsetAllIds(ComputeIdOffsets());
    for (int32_t l = 0; l < MergeWorldItems::kListCount; ++l)
    {
        const auto list = MergeWorldItems::List(l);
        m_streams[size_t(l)] = std::make_unique<CXStreamDynamicBuffer>();
        if (!m_mItems.WriteList(list, *m_streams[size_t(l)]))
            return Fail("a list of the merged route could not be written");
    }
    return true;
}

bool RouteMerge::ReadIntoDestination()
{
    for (int32_t l = 0; l < MergeWorldItems::kListCount; ++l)
    {
        CXStreamDynamicBuffer& stream = *m_streams[size_t(l)];
        // Writing left the stream at its end, so it is rewound before reading. The lists are read
        // in enum order, which puts the track before objects and trains.
        stream.Seek(0, 0);
        if (!m_dItems.ReadList(MergeWorldItems::List(l), stream))
            return Fail("a list of the merged route could not be read");
    }
    return true;
}

bool RouteMerge::Run(const MergeLayerPlan& plan, int16_t offsetX, int16_t offsetY)
{
    // Everything the merge world must do comes first and goes to memory;
    // the destination changes only once all of it succeeded.
    m_error.clear();
    m_counter = 1;
    // The two checks only read, so a refusal by either leaves both worlds untouched. SourceLayers
    // is the first step that changes anything.
    if (!CheckLists() || !CheckLayers(plan) || !SourceLayers(plan))
        return false;
    // The offset is in cells and Translate takes metres, so 2 cells become 1440 m. It has to
    // happen before WriteSource, because the streams carry the shifted positions.
    m_mItems.Translate(float(offsetX) * WorldCoordinate::kCellSize, float(offsetY) * WorldCoordinate::kCellSize);
    if (!WriteSource())
        return false;
    // The destination is renumbered before the source's items come in. Those already have their
    // final layers, and a renumbering after the read would change them a second time.
    if (!DestinationLayers(plan))
        return false;
    return ReadIntoDestination();
}
