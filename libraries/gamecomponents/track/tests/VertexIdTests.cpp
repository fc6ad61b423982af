/*
 * Checks that saving a route renumbers vertices so that an id's parity tells its use: even for the
 * route, odd for a session. The save changes the live cel, so links, attached scenery and the map
 * objects have to follow a vertex to its new id. One test runs a table of uses through a save, the
 * other looks at the mapping offered to the map objects.
 */
#include "TrackTestSupport.h"

#include "graph/LayerOperation.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A scenery object of a layer kind.
class LayerObject : public FakeTrackObject
{
public:
    explicit LayerObject(uint32_t category) : FakeTrackObject(0), m_category(category) {}
    uint32_t GetWorldCategoryMask() const override { return m_category; }

private:
    uint32_t m_category;
};

// Records what the map objects were offered.
class RecordingObjects : public TrackObjectRemap
{
public:
    // The operation is copied, so the test can still ask it for mappings after the save has
    // returned.
    void DeleteUnless(const LayerOperation& operation) override { offered.push_back(operation); }
    std::vector<LayerOperation> offered;
};

constexpr uint8_t kRouteLayer = 0;
constexpr uint8_t kSessionLayer = 130;

} // namespace

// One session stretch is enough to make a vertex odd, even beside a route stretch. An attached
// object of category 8 or 16 outweighs the stretches and makes it even.
TEST(VertexIdTests, ARouteSaveGivesEachVertexTheParityOfItsUse)
{
    const struct
    {
        const char* name;
        int32_t id;
        std::vector<uint8_t> layers; // of the stretches linked at the vertex
        uint32_t objectCategory;     // of an attached scenery object; 0 none
        bool odd;
    } cases[] = {
        {"route vertex, odd id", 7, {kRouteLayer, kRouteLayer}, 0, false},
        {"route vertex, even id", 8, {kRouteLayer}, 0, false},
        {"session vertex, even id", 8, {kSessionLayer}, 0, true},
        {"session vertex, odd id", 7, {kSessionLayer}, 0, true},
        {"route and session stretches", 8, {kRouteLayer, kSessionLayer}, 0, true},
        {"scenery object of a session layer", 7, {kSessionLayer}, 16, false},
        {"scenery object of a route layer", 8, {kSessionLayer}, 8, false},
        // An object of no layer leaves it to the vertex's own stretches.
        {"scenery object of no layer", 8, {kSessionLayer}, 1, true},
    };
    for (const auto& c : cases) {
        WorldCel cel;
        const uint32_t v = cel.NewTrackVertex(At(0, 0), c.id);
        // The requested id has to be granted, or the parity checks below would test nothing.
        ASSERT_EQ(v, uint32_t(c.id)) << c.name;
        std::vector<uint32_t> stretches;
        float x = 100.0f;
        for (uint8_t layer : c.layers) {
            // Starting each stretch at v lets the test find the vertex again as the stretch's
            // start once its id has changed.
            stretches.push_back(cel.Connect(v, cel.NewTrackVertex(At(x, 0)), layer));
            ASSERT_NE(stretches.back(), kWorldNoId) << c.name;
            x += 100.0f;
        }
        LayerObject object(c.objectCategory);
        if (c.objectCategory) {
            ASSERT_TRUE(cel.GetTrackVertex(v)->AttachSceneryObject(&object));
        }
        const size_t vertices = cel.CountVertices();

        CXStreamDynamicBuffer out;
        cel.Save(out, WorldCel::kMaskRoute);

        // The stretch still ends at the vertex it linked, wherever that went.
        const int32_t now = cel.GetTrackStretch(stretches[0])->GetStartVertexId();
        ASSERT_NE(now, -1) << c.name;
        EXPECT_EQ(bool(now & 1), c.odd) << c.name;
        // An id changes only when its parity is wrong. Id 7 on a route vertex is odd where even is
        // wanted, so it moves; id 8 stays.
        EXPECT_EQ(now == c.id, bool(c.id & 1) == c.odd) << c.name;
        TrackVertex* vertex = cel.GetTrackVertex(uint32_t(now));
        ASSERT_NE(vertex, nullptr) << c.name;
        EXPECT_EQ(vertex->CountLinks(), int(c.layers.size())) << c.name;
        for (uint32_t s : stretches)
            EXPECT_TRUE(vertex->HasLink(int32_t(s))) << c.name;
        EXPECT_EQ(vertex->GetSceneryObject(0), c.objectCategory ? &object : nullptr) << c.name;
        // The vertex is moved and not copied: the count stays the same and the old id no longer
        // finds anything.
        EXPECT_EQ(cel.CountVertices(), vertices) << c.name;
        if (now != c.id) {
            EXPECT_EQ(cel.GetTrackVertex(uint32_t(c.id)), nullptr) << c.name;
        }
        // The object is declared after the cel and so destroyed before it. Detaching it here
        // leaves the vertex no pointer to an object that has ended.
        if (c.objectCategory)
            vertex->DetachSceneryObject(&object);
    }
}

TEST(VertexIdTests, TheMapObjectsAreOfferedTheRenumberingOnlyWhenThereIsOne)
{
    WorldCel cel;
    RecordingObjects objects;
    cel.SetObjectRemap(&objects);
    // Ids picked by the cel itself already suit a route, so the first save has nothing to renumber
    // and must not bother the map objects.
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    cel.Connect(a, b);
    CXStreamDynamicBuffer out;
    cel.Save(out, WorldCel::kMaskRoute);
    EXPECT_TRUE(objects.offered.empty());

    // An odd id on a route stretch is what forces a renumbering.
    const uint32_t odd = cel.NewTrackVertex(At(200, 0), 11);
    cel.Connect(b, odd);
    // A session save renumbers nothing.
    cel.Save(out, WorldCel::kMaskSession);
    EXPECT_TRUE(objects.offered.empty());
    cel.Save(out, WorldCel::kMaskRoute);
    // One route save offers its whole mapping as one operation, and the two saves before it added
    // none.
    ASSERT_EQ(objects.offered.size(), 1u);
    const LayerOperation& op = objects.offered[0];
    const int32_t to = op.Map(LayerOperation::kVertex, 11);
    EXPECT_NE(to, 11);
    EXPECT_EQ(to & 1, 0);
    EXPECT_NE(cel.GetTrackVertex(uint32_t(to)), nullptr);
    // Everything else keeps its id.
    EXPECT_EQ(op.Map(LayerOperation::kVertex, int32_t(a)), int32_t(a));
    // The mapping goes by kind as well as by number: an object's id is not touched by a change to
    // vertices.
    EXPECT_EQ(op.Map(LayerOperation::kObject, 40), 40);
}
