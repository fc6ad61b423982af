/*
 * Carries out the replace dialog's requests on the editor's world. Describe sorts an asset by its
 * config, which decides what the dialog accepts and which of the three replace methods it calls.
 * Each of those finds its part of the world, gets its bounds from AreaBox and brings the targets
 * into the form the world uses, and gives up without a change if one of the first two fails. The
 * dialog calls them between BeginUndoStep and EndUndoStep, which the recording relies on.
 */
#include "replace/WorldReplaceServices.h"

#include "Objects.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "coordinates/WorldBox.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"
#include "module/Planner.h"
#include "objects/MapKindSpec.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"
#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackEditorQueries.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "log/ZelLogChannel.h"

#include <vector>

namespace worldreplace
{

// The dialog names a target by user and content id with version 0; a
// negative user's asset has one KUID only, the versionless one (127).
KUID AsTarget(const KUID& kuid)
{
    // User -7, content 500, version 0 becomes version 127, while user 12 with the same numbers
    // passes unchanged.
    return kuid.userId < 0 && kuid.version == 0 ? KUID(kuid.userId, kuid.contentId, 127) : kuid;
}

} // namespace worldreplace

// A kind that is not listed leaves Kind::None, though the name is still filled in. A "spline"
// counts as track when its "istrack" is not 0, and a "bridge" is a Spline with isBridge set, which
// the dialog refuses. For scenery the mere presence of "attached-track" makes it SceneryWithTrack,
// whatever the tag holds.
ReplaceServices::Asset WorldReplaceServices::Describe(const KUID& kuid) const
{
    Asset asset;
    const TagContainer config = KOBGetAssetConfig(kuid);
    const std::string kind = config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty();
    asset.name = std::string(KOBGetAssetName(kuid).View());
    if (kind == "groundtexture")
        asset.kind = Kind::Texture;
    else if (kind == "track" || kind == "spline" || kind == "bridge") {
        asset.kind = Kind::Spline;
        asset.isTrack = kind == "track" || config.GetInt(TagContainer::MakeTagName("istrack"), 0) != 0;
        asset.isBridge = kind == "bridge";
    } else if (kind == "traincar")
        asset.kind = Kind::Vehicle;
    else if (kind == "mosignal" || kind == "mojunction" || kind == "trackside" || kind == "mocrossing")
        asset.kind = Kind::Trackside;
    else if (kind == "scenery" || kind == "mesh" || kind == "buildable" || kind == "industry")
        asset.kind = config.HasTag(TagContainer::MakeTagName("attached-track")) ? Kind::SceneryWithTrack
                                                                                : Kind::MapObject;
    return asset;
}

bool WorldReplaceServices::IsRouteLocked()
{
    return m_editor.IsLocked(true);
}

// The world and the ground keep separate histories, so a step is opened in both; the ground's may
// be absent. Each call needs a matching EndUndoStep.
void WorldReplaceServices::BeginUndoStep()
{
    m_editor.GetUndo().BeginWorldStep();
    if (GroundUndoHistory* ground = m_editor.GetUndo().GetGroundHistory())
        ground->BeginStep();
}

void WorldReplaceServices::EndUndoStep()
{
    m_editor.GetUndo().EndWorldStep();
    if (GroundUndoHistory* ground = m_editor.GetUndo().GetGroundHistory())
        ground->EndStep();
}

// False means there is nowhere to replace, and true with use null means the whole route without
// bounds. Since use is null in both cases, callers must test the result first. Otherwise use
// points at the caller's own box, which must live as long as use does.
bool WorldReplaceServices::AreaBox(int32_t area, WorldBox& box, const WorldBox*& use) const
{
    use = nullptr;
    if (area == DlgReplace::kAreaRoute)
        return true;
    if (area == DlgReplace::kAreaCustom) {
        // The area the editor's area tool marked; none marked, nothing replaced.
        if (!m_editor.HasSelectedArea())
            return false;
        box = m_editor.GetSelectedArea();
        use = &box;
        return true;
    }
    WorldCoordinate at;
    if (area != DlgReplace::kAreaSection || !m_editor.GetPointerTarget(at))
        return false; // nothing under the pointer
    // Normalised first, so that cellX and cellY name the cell that holds the point. The box then
    // covers that whole cell, 720 by 720, and not a square around the pointer.
    at.Normalise();
    box = WorldBox();
    box.empty = 0;
    box.cellX = at.cellX;
    box.cellY = at.cellY;
    box.minX = 0.0f;
    box.minY = 0.0f;
    box.maxX = 720.0f;
    box.maxY = 720.0f;
    // The height range is made this wide so that the section is bounded by its ground plan alone.
    box.minZ = -100000.0f;
    box.maxZ = 100000.0f;
    use = &box;
    return true;
}

void WorldReplaceServices::ReplaceTextures(const std::set<KUID>& targets, const KUID& source, bool keepTransform,
                                           int32_t area)
{
    Ground* ground = GroundWorldMember::FindGround(m_editor.GetWorld());
    WorldBox box;
    const WorldBox* use = nullptr;
    if (!ground || !AreaBox(area, box, use))
        return;
    KUIDSet set;
    for (const KUID& kuid : targets)
        set.Insert(worldreplace::AsTarget(kuid));
    // A null use lets the ground replace everywhere. The changes go to the ground's own history,
    // not the world's.
    ground->ReplaceTextures(set, source, use, m_editor.GetUndo().GetGroundHistory(), keepTransform ? 1 : 0, 0, 0);
}

void WorldReplaceServices::ReplaceSplines(const std::set<KUID>& targets, const KUID& source, int32_t area)
{
    W2WorldState& world = m_editor.GetWorld();
    WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
    WorldBox box;
    const WorldBox* use = nullptr;
    if (!cel || source.IsNull() || !AreaBox(area, box, use))
        return;
    if (Describe(source).kind != Kind::Spline) {
        Zel::LogWarning("WorldReplaceServices::ReplaceSplines> %s is no track or spline asset",
                        source.ToString().TextOrEmpty());
        return;
    }
    // A stretch names its asset as it was placed: both forms of each target.
    std::set<KUID> wanted;
    for (const KUID& kuid : targets) {
        wanted.insert(kuid);
        wanted.insert(worldreplace::AsTarget(kuid));
        // Target -7, 500, 127 gives both versions 127 and 0, and so does -7, 500, 0 through
        // AsTarget. Target 12, 500, 0 stays a single entry.
        if (kuid.userId < 0 && kuid.version == 127)
            wanted.insert(KUID(kuid.userId, kuid.contentId, 0));
    }
    // For the whole route the default rectangle is not used: a null pointer is passed below
    // instead.
    const GroundVertexRect rect = use ? GroundVertexRect::OfBox(*use) : GroundVertexRect();
    // The change is a step of its own, inside the dialog's open one.
    UndoHistory* history = UndoHistory::OpenStepOf(&world) ? world.GetUndoHistory() : nullptr;
    const uint32_t replaced = TrackEditorQueries::ReplaceTrackSpec(*cel, source, history, use ? &rect : nullptr,
                                                                   wanted, m_editor.GetLayerTable());
    Zel::LogProgress("WorldReplaceServices::ReplaceSplines> %u stretches now %s", replaced,
                     source.ToString().TextOrEmpty());
}

void WorldReplaceServices::ReplaceObjects(const std::set<KUID>& targets, const KUID& source, int32_t area)
{
    Objects* objects = Objects::Find(&m_editor.GetWorld());
    WorldBox box;
    const WorldBox* use = nullptr;
    if (!objects || !AreaBox(area, box, use))
        return;
    KUID wanted = source;
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    // A source without a map kind spec cannot stand in for an object, so the objects stay as they
    // are.
    if (!MapKindSpec::Of(spec))
        return;
    std::vector<KUID> assets;
    for (const KUID& kuid : targets)
        assets.push_back(worldreplace::AsTarget(kuid));
    // The changes are recorded in the world step that is open at this moment, the one
    // BeginUndoStep started.
    objects->ReplaceAssets(assets, spec, use, UndoHistory::OpenStepOf(&m_editor.GetWorld()));
}
