/*
 * Carries loading, saving, deleting and dependency requests for a world's track over to its cell,
 * and those for its layers to its layer table. Both are looked up through TrackWorldMembers on
 * each call and no state is kept here. A world that lacks the part is no error for loading and
 * saving: nothing is read or written and the boolean results are true. SetStretchLayer differs, as
 * it reports false when it finds no stretch.
 */
#include "graph/TrackWorldFiles.h"

#include "graph/LayerTable.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "kuid/KUIDSet.h"

bool TrackWorldFiles::LoadTrack(W2WorldState& world, CXStream& stream, uint32_t mask)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    return !cel || cel->Load(stream, mask);
}

void TrackWorldFiles::SaveTrack(W2WorldState& world, CXStream& stream, uint32_t mask)
{
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(world))
        cel->Save(stream, mask);
}

void TrackWorldFiles::DeleteTrack(W2WorldState& world, uint32_t mask)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return;
    // A mask of 0 stands for the whole track, so the cell is emptied outright instead of being
    // filtered.
    if (mask == 0) {
        cel->Clear();
        return;
    }
    cel->Stretches().DeleteItems(mask, mask);
    // Comes after the stretches are deleted, since that is what can leave vertices without links.
    cel->DeleteOrphanVertices();
}

void TrackWorldFiles::BuildMissingGraphLines(W2WorldState& world)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return;
    cel->Stretches().ForEach([&](WorldListItem* item) {
        auto* s = static_cast<TrackStretch*>(item);
        if (!s->GetGraphLine())
            cel->NewTrackGraphLine(s);
    });
}

bool TrackWorldFiles::SetStretchLayer(W2WorldState& world, uint32_t id, uint8_t layer)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    TrackStretch* s = cel ? cel->GetTrackStretch(id) : nullptr;
    if (!s)
        return false;
    s->SetLayer(layer);
    return true;
}

void TrackWorldFiles::CollectDependencies(W2WorldState& world, KUIDSet& set, uint32_t mask)
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    if (!cel)
        return;
    // The track assets of the stretches of the mask.
    const uint32_t wanted = mask | kWorldCategoryItem;
    cel->Stretches().ForEach([&](WorldListItem* item) {
        const auto* s = static_cast<TrackStretch*>(item);
        // A stretch must carry the item bit and all the bits of the mask; sharing one of several
        // bits is not enough.
        if ((s->GetCategoryMask() & wanted) == wanted && !s->GetTrackKUID().IsNull())
            set.Insert(s->GetTrackKUID());
    });
    cel->Stretches().CollectDependencies(set, mask);
    cel->Vertices().CollectDependencies(set, mask);
}

bool TrackWorldFiles::LoadLayers(W2WorldState& world, CXStream* stream, int kind)
{
    LayerTable* table = TrackWorldMembers::GetLayerTable(world);
    if (!table)
        return true;
    if (!stream) {
        // No file: the kind starts with its default layer.
        table->ClearKind(kind);
        // Follows the clearing, which would otherwise take the default layer away again.
        table->EnsureDefaultLayer(kind);
        return true;
    }
    return table->Load(*stream, kind);
}

bool TrackWorldFiles::SaveLayers(W2WorldState& world, CXStream& stream, int kind)
{
    LayerTable* table = TrackWorldMembers::GetLayerTable(world);
    return !table || table->Save(stream, kind);
}

void TrackWorldFiles::ClearLayers(W2WorldState& world, int kind)
{
    if (LayerTable* table = TrackWorldMembers::GetLayerTable(world))
        table->ClearKind(kind);
}
