/*
 * Turns a track part's config container into values and a level-of-detail tree. The part's Read
 * fills the numbers and flags, taking most defaults from a source part, and hands the
 * "track-lod-tree" container to the node's Read, which calls itself for the two detail branches
 * and turns mesh names into mesh table indices. MakeSleeperTrackPart builds such a container in
 * memory and sends it down the same path.
 */
#include "specs/SplineSpec29TrackPartMixin.h"

#include "specs/SplineSpec29.h"

#include "containers/TagContainer.h"
#include "table/MeshTableSpecMixin.h"

#include <cstring>
#include <strings.h>

namespace {

Zel::PString TrackPartTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// LOD trees deeper than this are not read: a tree is content, not code.
constexpr int kSplineLODMaxDepth = 32;

} // namespace

std::unique_ptr<SplineLODNode> SplineLODNode::Read(const TagContainer& c, const MeshTableSpecMixin& table, bool build350,
                                                   int depth)
{
    // An unassigned or empty container gives no node, so a whole tree or either branch of a node
    // can be null.
    if (!c.IsAssigned() || c.GetTagCount() == 0 || depth > kSplineLODMaxDepth)
        return nullptr;
    auto node = std::make_unique<SplineLODNode>();
    node->subdivisions = c.GetInt(TrackPartTag("subdivisions"), 1);
    // Zero counts as one, so a mesh node with either value becomes a plain leaf below.
    if (node->subdivisions == 0)
        node->subdivisions = 1;
    if (!c.HasTag(TrackPartTag("mesh"))) {
        if (build350) {
            node->plannerOnly = uint8_t(c.GetInt(TrackPartTag("lod-is-planner"), 0));
            node->seasonIndex = uint8_t(c.GetInt(TrackPartTag("lod-season-index"), 255));
        }
        const float distance = c.GetFloat(TrackPartTag("lod-distance"), 0.0f);
        const float length = c.GetFloat(TrackPartTag("lod-length"), 0.0f);
        // Kept squared, so the sign is lost: a distance of 50 or -50 is stored as 2500.
        node->distanceSquared = distance * distance;
        node->lengthSquared = length * length;
        node->tessellationLength = c.GetFloat(TrackPartTag("lod-tessellation-length"), 0.0f);
        node->randomBias = c.GetFloat(TrackPartTag("lod-random-bias"), 0.0f);
        node->highDetail = Read(c.GetSoup(TrackPartTag("high-detail")), table, build350, depth + 1);
        node->lowDetail = Read(c.GetSoup(TrackPartTag("low-detail")), table, build350, depth + 1);
        return node;
    }
    const uint32_t mesh = table.FindMeshIndex(TagContainer::MakeTagName(c.GetString(TrackPartTag("mesh")).TextOrEmpty()));
    // A mesh with 4 subdivisions takes two nodes: the outer one keeps the 4 and is not marked as a
    // leaf, and its low-detail child is the leaf that holds the mesh index.
    if (node->subdivisions < 2) {
        node->leaf = true;
        node->meshIndex = int32_t(mesh);
        return node;
    }
    node->lowDetail = std::make_unique<SplineLODNode>();
    node->lowDetail->leaf = true;
    node->lowDetail->meshIndex = int32_t(mesh);
    return node;
}

void SplineSpec29TrackPartMixin::Read(const TagContainer& c, const SplineSpec29TrackPartMixin& source, bool build350)
{
    meshLength = c.GetFloat(TrackPartTag("mesh-length"), source.meshLength);
    paddingLength = c.GetFloat(TrackPartTag("padding-length"), 0.0f);
    spacingBefore = c.GetFloat(TrackPartTag("spacing-length-before"), 0.0f);
    spacingAfter = c.GetFloat(TrackPartTag("spacing-length-after"), 0.0f);
    // Mesh names are resolved through the table; without one the tree is left as it was.
    if (meshTable)
        lodTree = SplineLODNode::Read(c.GetSoup(TrackPartTag("track-lod-tree")), *meshTable, build350);
    adjustHeightThreshold = c.GetFloat(TrackPartTag("adjust-height-to-ground-threshold"), source.adjustHeightThreshold);
    adjustHeightOffset = c.GetFloat(TrackPartTag("adjust-height-to-ground-offset"), source.adjustHeightOffset);
    adjustCrossSectionToGround = c.GetBool(TrackPartTag("adjust-cross-section-to-ground"), source.adjustCrossSectionToGround);
    useSuperelevation = c.GetBool(TrackPartTag("use-superelevation"), source.useSuperelevation);
    followsSplineGradient = c.GetBool(TrackPartTag("follows-spline-gradient"), source.followsSplineGradient);
    followsGroundAtEnds = c.GetBool(TrackPartTag("follows-ground-height-at-ends-of-mesh"), source.followsGroundAtEnds);
    dontScaleToFit = c.GetBool(TrackPartTag("dont-scale-mesh-to-fit-length"), source.dontScaleToFit);
    transformation = source.transformation;
    const Zel::PString mode = c.GetString(TrackPartTag("coordinate-transformation"));
    if (mode.Length()) {
        // The position of a name is cast to the enum, so the order here must match
        // CoordinateTransformation: "shear" at 2 gives Shear. Case is ignored, and a text that
        // fits no name gives None, not the source's mode.
        static const char* const names[] = {"spline", "linear", "shear", "horizontal", "horizontal-shear"};
        transformation = CoordinateTransformation::None;
        for (int i = 0; i < 5; ++i)
            if (strcasecmp(mode.TextOrEmpty(), names[i]) == 0) {
                transformation = CoordinateTransformation(i);
                break;
            }
    }
}

CXAutoReference<SplineSpec29TrackPartMixin> MakeSleeperTrackPart(SplineSpec29* spec, float meshLength)
{
    TagContainer tree = TagContainer::MakeNew();
    tree.SetString(TrackPartTag("mesh"), Zel::PString("sleeper_single"));
    TagContainer settings = TagContainer::MakeNew();
    settings.SetFloat(TrackPartTag("mesh-length"), meshLength);
    settings.SetSoup(TrackPartTag("track-lod-tree"), tree);
    auto part = CXAutoReference<SplineSpec29TrackPartMixin>::Adopt(
        new SplineSpec29TrackPartMixin(spec ? static_cast<MeshTableSpecMixin*>(spec) : nullptr));
    // The new part is its own source, so its member initialisers act as the defaults; this works
    // because each default is read before its field is written. The tree has a "mesh" and no
    // "subdivisions", so it becomes a single leaf.
    part->Read(settings, *part, true);
    return part;
}
