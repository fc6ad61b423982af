/*
 * Tests the compass and the clickable track markers, first against an in-memory client that
 * records what they send, then through RenderClientMarkers down to a recording server. A fake
 * world supplies points, ground height, switches and angle; Update turns the points into circle
 * and arrow records, and the tests read those back from the recorder by handle. The tests that
 * move the origin call UpdateFocus first and ApplyOriginShift after it. Where release is checked,
 * the object under test lives in an inner scope, so its destructor has run before the tallies are
 * compared.
 */
#include "markers/Clickables.h"
#include "markers/Compass.h"

#include "origin/W2RenderOrigin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps every render-client call as a line of text, and the uniform blocks,
// vertex buffers and parameters by object.
class RecordingMarkerClient : public MarkerRenderClient
{
public:
    Handle NewChunk() override { return Make("chunk"); }
    Handle NewMaterial(const char* name, const char* variant) override
    {
        return Make(std::string("material ") + name + "/" + variant);
    }
    Handle NewLOD(const char* name) override { return Make(std::string("lod ") + name); }
    Handle NewMesh() override { return Make("mesh"); }
    Handle NewGeometryNode() override { return Make("node"); }
    // Returns 0 for no texture without going through Make, so a refused texture adds nothing to
    // made and the number of releases can still match it.
    Handle GetTextureGroupEntry(const KUID&, int32_t entry) override
    {
        return haveTextures ? Make("texture " + std::to_string(entry)) : 0;
    }
    // Only notes the release. The recorded state stays, so a test can still read it after the
    // object is gone.
    void Release(Handle h) override
    {
        released.push_back(h);
        Log("release " + std::to_string(h));
    }
    void SetVertexBuffer(Handle chunk, const char* decl, uint32_t count) override
    {
        // Keeps one count per call, so the length of the list tells how often a chunk got a new
        // buffer, not just its latest vertex count.
        vertexBuffers[chunk].push_back(count);
        Log("vertexbuffer " + std::to_string(chunk) + " " + decl + " " + std::to_string(count));
    }
    void SetBlendOverride(Handle material, const int32_t f[6]) override
    {
        blends[material] = std::vector<int32_t>(f, f + 6);
    }
    void SetTexture(Handle material, const char* name, Handle texture) override
    {
        textures[material][name] = texture;
    }
    void SetParameter(Handle material, const char* name, int32_t kind, const float* values) override
    {
        // kind tells how many floats values points to: 1, 2, or 4 for any other kind. They are
        // copied because the caller's array need not outlive the call.
        const int n = kind == kOneFloat ? 1 : kind == kTwoFloats ? 2 : 4;
        parameters[material][name] = std::vector<float>(values, values + n);
        Log(std::string("parameter ") + name);
    }
    void SetUniformBlock(Handle material, const char* name, const void* bytes, size_t size) override
    {
        const auto* b = static_cast<const uint8_t*>(bytes);
        // Appends a copy per call, so back() is the latest block and the length of the list counts
        // the uploads.
        blocks[material].push_back(std::vector<uint8_t>(b, b + size));
        Log(std::string("block ") + name + " " + std::to_string(size));
    }
    void AddChunk(Handle lod, Handle chunk) override { lodEntries[lod].push_back(chunk); }
    void AddMaterial(Handle, Handle) override {}
    // index is a position in the list, not a handle, and must be below the number of entries.
    // Erasing moves the later entries down by one.
    void RemoveEntry(Handle lod, int32_t index) override
    {
        lodEntries[lod].erase(lodEntries[lod].begin() + index);
        Log("removeentry");
    }
    // The handle is dropped here and in the other setters that keep one plain value, so such a
    // field holds the last call, whichever object it was meant for.
    void SetLODCount(Handle, int32_t count) override { lodCount = count; }
    void SetLOD(Handle, int32_t, Handle, float distance) override { switchDistance = distance; }
    void SetBounds(Handle, const float mn[3], const float mx[3]) override
    {
        boundsMin = std::vector<float>(mn, mn + 3);
        boundsMax = std::vector<float>(mx, mx + 3);
        Log("bounds");
    }
    void ShowMesh(Handle, Handle, uint32_t flags, const char* name) override
    {
        nodeFlags = flags;
        geometryName = name;
    }
    void SetEnabled(Handle, bool on) override { enabledState = on; }
    void SetNodePosition(Handle, float x, float y, float z) override
    {
        nodePosition = {x, y, z};
        Log("nodeposition");
    }
    void SetNodeOrientation(Handle, const float*) override {}
    void AddToScene(Handle) override { ++inScene; }
    void RemoveFromScene(Handle) override { --inScene; }
    Handle NewRenderable(Handle) override { return Make("renderable"); }
    void AddToWorld(Handle) override { ++inWorld; }
    void RemoveFromWorld(Handle) override { --inWorld; }
    void SetRenderableVisible(Handle, bool visible) override { renderableVisible = visible; }
    void SetRenderablePosition(Handle, float x, float y, float z) override
    {
        positions.push_back({x, y, z});
        Log("position");
    }

    // Counts the log lines that begin with prefix. Each kind of call starts with its own word, so
    // "block" takes in the uniform blocks and nothing else.
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& line : log)
            n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    bool haveTextures = true;
    std::vector<std::string> made;
    std::vector<std::string> log;
    std::vector<Handle> released;
    std::map<Handle, std::vector<uint32_t>> vertexBuffers;
    std::map<Handle, std::vector<int32_t>> blends;
    std::map<Handle, std::map<std::string, Handle>> textures;
    std::map<Handle, std::map<std::string, std::vector<float>>> parameters;
    std::map<Handle, std::vector<std::vector<uint8_t>>> blocks;
    std::map<Handle, std::vector<Handle>> lodEntries;
    int32_t lodCount = 0;
    float switchDistance = 0;
    std::vector<float> boundsMin, boundsMax;
    uint32_t nodeFlags = 0;
    std::string geometryName;
    // Starts true, so a test that finds it false knows that the object under test switched it off.
    bool enabledState = true;
    std::vector<float> nodePosition;
    // Adds minus removes: 1 while one node is in the scene, and 0 again once it has been taken
    // out.
    int inScene = 0;
    int inWorld = 0;
    bool renderableVisible = true;
    std::vector<std::vector<float>> positions;

    // Finds the first object made under this text. With two chunks made, "chunk" gives the earlier
    // one; 0 means that none was made.
    Handle HandleOf(const std::string& what) const
    {
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == what)
                return Handle(i + 1);
        return 0;
    }

private:
    // Handles are 1-based positions in made: the first object gets 1, which keeps 0 free to mean
    // no object. HandleOf counts the same way, so entries must stay in place even after a release.
    Handle Make(const std::string& what)
    {
        made.push_back(what);
        Log("new " + what);
        return Handle(made.size());
    }
    void Log(const std::string& line) { log.push_back(line); }
};

// Answers the markers' questions about the world from fields that a test can set. QueryPoints
// ignores the area asked for and returns the whole list, so distance filters nothing here; the
// half size is only kept for checking.
class FakeMarkerWorld : public MarkerWorld
{
public:
    WorldCoordinate GetFocus() override { return focus; }
    std::vector<MarkerTrackPoint> QueryPoints(const WorldCoordinate&, float halfSize) override
    {
        lastHalfSize = halfSize;
        return points;
    }
    float GetGroundHeight(const WorldCoordinate&) override { return ground; }
    uint32_t GetDisplaySwitches() override { return switches; }
    float GetMarkerAngle() override { return angle; }
    bool RotateMarkers() override { return rotate; }

    WorldCoordinate focus;
    std::vector<MarkerTrackPoint> points;
    float ground = 10.0f;
    // Both switch bits are on, so no track class is filtered out unless a test changes this.
    uint32_t switches = 3;
    float angle = 0.5f;
    bool rotate = true;
    float lastHalfSize = 0;
};

// Builds a point that is accepted with switch 1 on: it has a track spec, flag 1 is set and its
// class is 0. The tests derive their rejected and special points from it.
MarkerTrackPoint Point(int16_t cellX, float x, float y, float z)
{
    MarkerTrackPoint p;
    p.position = WorldCoordinate(cellX, 0, x, y, z, true);
    p.hasTrackSpec = true;
    p.flags = 1;
    p.splineClass = 0;
    return p;
}

std::vector<Clickables::Circle> CirclesOf(const std::vector<uint8_t>& block)
{
    // Whole records only: 32 bytes give 2 circles of 16, and the division would drop a shorter
    // tail.
    std::vector<Clickables::Circle> out(block.size() / sizeof(Clickables::Circle));
    // data() may be null for an empty vector, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!out.empty())
        std::memcpy(out.data(), block.data(), out.size() * sizeof(Clickables::Circle));
    return out;
}

TEST(Compass, BuildsItsRenderObjectsAndFollowsTheOrigin)
{
    RecordingMarkerClient client;
    W2RenderOrigin origin(nullptr);
    {
        Compass compass(client, nullptr, &origin);
        compass.SetPosition(WorldCoordinate(2, 0, 10, 20, 5, true)); // before Create: nothing
        EXPECT_TRUE(client.positions.empty());
        compass.Create();
        const auto material = client.HandleOf("material Compass/CompassMaterial");
        ASSERT_NE(material, 0u);
        const auto chunk = client.HandleOf("chunk");
        EXPECT_EQ(client.vertexBuffers[chunk], (std::vector<uint32_t>{12}));
        EXPECT_EQ(client.blends[material], (std::vector<int32_t>{2, 8, 2, 0, 7, 8}));
        EXPECT_EQ(client.parameters[material]["compassSize"], (std::vector<float>{2.0f}));
        EXPECT_EQ(client.parameters[material]["compassColor"], (std::vector<float>{1, 1, 1, 1}));
        EXPECT_NE(client.textures[material]["texture1"], 0u);
        EXPECT_EQ(client.geometryName, "CompassNode");
        EXPECT_EQ(client.nodeFlags, 1u);
        EXPECT_EQ(client.lodCount, 1);
        // The box follows the size: x and y run from -size to size and z from 0 to twice the size,
        // so 2 gives a top of 4 and the later 7 gives 14.
        EXPECT_EQ(client.boundsMax, (std::vector<float>{2, 2, 4}));
        EXPECT_EQ(client.inWorld, 1);

        compass.SetSize(7);
        EXPECT_EQ(client.parameters[material]["compassSize"], (std::vector<float>{7.0f}));
        EXPECT_EQ(client.boundsMin, (std::vector<float>{-7, -7, 0}));
        EXPECT_EQ(client.boundsMax, (std::vector<float>{7, 7, 14}));
        const float faded[4] = {1, 1, 1, 0.5f};
        compass.SetColour(faded);
        EXPECT_FLOAT_EQ(client.parameters[material]["compassColor"][3], 0.5f);
        compass.SetVisible(false);
        EXPECT_FALSE(client.renderableVisible);

        compass.SetPosition(WorldCoordinate(2, 0, 10, 20, 5, true));
        ASSERT_EQ(client.positions.size(), 1u);
        // A cell is 720 wide and the origin is still at cell 0, so x is 2 * 720 + 10 = 1450.
        EXPECT_EQ(client.positions[0], (std::vector<float>{1450, 20, 5}));
        compass.SetPosition(WorldCoordinate(2, 0, 10, 20, 5, true)); // unchanged: nothing sent
        EXPECT_EQ(client.positions.size(), 1u);

        // The origin moves 10 cells east: the compass stays on its world point.
        origin.UpdateFocus(W2RenderCell{10, 0});
        // The origin has to move before this call, which sends the position again although the
        // world point is unchanged: -8 * 720 + 10 = -5750.
        compass.ApplyOriginShift();
        ASSERT_EQ(client.positions.size(), 2u);
        EXPECT_EQ(client.positions[1], (std::vector<float>{(2 - 10) * 720.0f + 10, 20, 5}));
    }
    EXPECT_EQ(client.inWorld, 0);
    // The totals agree when the destructor gives back as many handles as were made, textures
    // included.
    EXPECT_EQ(client.released.size(), client.made.size());
}

TEST(Compass, IsBuiltWithoutItsTextureAsset)
{
    RecordingMarkerClient client;
    client.haveTextures = false;
    Compass compass(client, nullptr, nullptr);
    compass.Create();
    EXPECT_TRUE(compass.IsCreated());
    const auto material = client.HandleOf("material Compass/CompassMaterial");
    // With haveTextures off the client hands out 0, so no texture handle reaches the material, yet
    // Create still completes.
    EXPECT_EQ(client.textures[material]["texture0"], 0u);
    EXPECT_EQ(client.textures[material]["texture1"], 0u);
}

TEST(Clickables, AcceptanceAndKindsFollowTheFlags)
{
    struct Case
    {
        const char* name;
        MarkerTrackPoint point;
        uint32_t switches;
        bool accepted;
        int32_t kind;
    };
    MarkerTrackPoint plain = Point(0, 1, 1, 10);
    MarkerTrackPoint noSpec = plain;
    noSpec.hasTrackSpec = false;
    MarkerTrackPoint hidden = plain;
    hidden.flags = 0;
    MarkerTrackPoint otherClass = plain;
    otherClass.splineClass = 4;
    // Switch 1 lets class 0 through and switch 2 class 4. Class -1 needs both, so it passes with 3
    // and fails with 1.
    MarkerTrackPoint unknownClass = plain;
    unknownClass.splineClass = -1;
    MarkerTrackPoint plainMulti = plain;
    plainMulti.multiLinked = true;
    plainMulti.onlyPlainLinks = true;
    // A point whose several links are all plain is refused with flags 1. With bit 2 set as well it
    // is accepted and becomes kind 1.
    MarkerTrackPoint junction = plainMulti;
    junction.flags = 3;
    MarkerTrackPoint flag4 = plain;
    // Both stretch bits are set and the expected kind is 2, so bit 4 has to win over 16, which
    // alone gives kind 1. The marked copy expects 3, so marked outranks them both.
    flag4.stretchFlags = 4 | 16;
    MarkerTrackPoint flag16 = plain;
    flag16.stretchFlags = 16;
    MarkerTrackPoint marked = flag4;
    marked.marked = true;
    const Case cases[] = {
        {"plain", plain, 1, true, 0},
        {"no spec", noSpec, 3, false, 0},
        {"hidden", hidden, 3, false, 0},
        {"track class off", plain, 2, false, 0},
        {"other class", otherClass, 2, true, 0},
        {"other class off", otherClass, 1, false, 0},
        {"unresolved needs both", unknownClass, 1, false, 0},
        {"unresolved with both", unknownClass, 3, true, 0},
        {"plain multi-link", plainMulti, 3, false, 0},
        {"junction", junction, 3, true, 1},
        {"stretch flag 4", flag4, 3, true, 2},
        {"stretch flag 16", flag16, 3, true, 1},
        {"marked", marked, 3, true, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Clickables::Accepts(c.point, c.switches), c.accepted) << c.name;
        // Rejected rows carry kind 0 only to fill the field; it is not compared.
        if (c.accepted) {
            EXPECT_EQ(Clickables::KindOf(c.point), c.kind) << c.name;
        }
    }
}

TEST(Clickables, OneSixteenByteRecordPerAcceptedPointAndArrowsAboveTheThreshold)
{
    RecordingMarkerClient client;
    FakeMarkerWorld world;
    W2RenderOrigin origin(nullptr);
    Clickables markers(world, client, nullptr, &origin);
    const auto circleMaterial = client.HandleOf("material ClickablesCircle/ClickablesCirclesMaterial");
    const auto arrowMaterial = client.HandleOf("material ClickablesArrow/ClickablesArrowsMaterial");
    const auto lod = client.HandleOf("lod Clickables");
    // The circle and arrow chunks are both recorded as "chunk". The lookup gives the first one
    // made, so it relies on the circles being built before the arrows.
    const auto circleChunk = client.HandleOf("chunk");
    EXPECT_EQ(client.parameters[circleMaterial]["size"], (std::vector<float>{4}));
    EXPECT_EQ(client.blends[arrowMaterial], (std::vector<int32_t>{2, 0, 2, 2, 2, 2}));
    // The constructor already adds the node to the scene, but switched off, as there is nothing to
    // show before the first Update.
    EXPECT_FALSE(client.enabledState);
    EXPECT_EQ(client.inScene, 1);

    MarkerTrackPoint rejected = Point(0, 5, 5, 10);
    rejected.hasTrackSpec = false;
    // The rejected point sits in the middle, so the records have to close up: the third point
    // becomes circles[1].
    world.points = {Point(1, 100, 50, 10.2f), rejected, Point(0, 300, 40, 10.21f)};
    markers.Update();
    EXPECT_FLOAT_EQ(world.lastHalfSize, 500.0f);
    EXPECT_TRUE(client.enabledState);
    ASSERT_EQ(client.blocks[circleMaterial].size(), 1u);
    // The first point lies in cell 1, so its x from the origin is 720 + 100 = 820.
    const std::vector<Clickables::Circle> circles = CirclesOf(client.blocks[circleMaterial][0]);
    ASSERT_EQ(client.blocks[circleMaterial][0].size(), 2u * 16u);
    // Each circle takes 6 vertices, so the 2 accepted points give 12.
    EXPECT_EQ(client.vertexBuffers[circleChunk], (std::vector<uint32_t>{12}));
    // 0.2 m above the ground: no arrow, the circle a metre above the point.
    EXPECT_FLOAT_EQ(circles[0].x, 820.0f);
    EXPECT_FLOAT_EQ(circles[0].z, 11.2f);
    // 0.21 m: an arrow, and the circle a metre above the ground.
    EXPECT_FLOAT_EQ(circles[1].z, 11.0f);
    ASSERT_EQ(client.blocks[arrowMaterial].size(), 1u);
    EXPECT_EQ(client.blocks[arrowMaterial][0].size(), 32u);
    Clickables::Arrow arrow;
    std::memcpy(&arrow, client.blocks[arrowMaterial][0].data(), sizeof arrow);
    EXPECT_FLOAT_EQ(arrow.groundZ, 10.0f);
    EXPECT_NEAR(arrow.difference, 0.21f, 1e-5);
    EXPECT_NEAR(arrow.pointZ, 10.21f, 1e-5);
    // One entry for the circle chunk and one for the arrow chunk, which is listed only while there
    // are arrows.
    EXPECT_EQ(client.lodEntries[lod].size(), 2u);
    // The box reaches past the outermost circles by their size of 4: 820 + 4 = 824 and 300 - 4 =
    // 296.
    EXPECT_FLOAT_EQ(client.boundsMax[0], 824.0f);
    EXPECT_FLOAT_EQ(client.boundsMin[0], 296.0f);
    EXPECT_NEAR(client.parameters[circleMaterial]["rotation"][0], std::sin(0.5f), 1e-6);

    // The same counts again: new blocks, the vertex buffers stay.
    markers.Update();
    EXPECT_EQ(client.vertexBuffers[circleChunk].size(), 1u);
    EXPECT_EQ(client.blocks[circleMaterial].size(), 2u);
    // This total takes in the buffers of both chunks, so an extra arrow buffer would show up in
    // the later difference too.
    const size_t arrowBuffers = client.Count("vertexbuffer");

    // Arrows go, then come back with the same count: the entry is removed,
    // added again, and the arrow chunk keeps its buffer.
    world.points = {Point(1, 100, 50, 10.2f)};
    markers.Update();
    EXPECT_EQ(client.lodEntries[lod].size(), 1u);
    // At 11.0 the second point is 1 m above the ground, well over the threshold, so it has an
    // arrow again.
    world.points = {Point(1, 100, 50, 10.2f), Point(0, 300, 40, 11.0f)};
    markers.Update();
    EXPECT_EQ(client.lodEntries[lod].size(), 2u);
    // Only the circle chunk got a new buffer (1 circle, then 2 again).
    EXPECT_EQ(client.Count("vertexbuffer"), arrowBuffers + 2);

    // Nothing accepted: the node goes off and nothing else is sent.
    const size_t blocksBefore = client.Count("block");
    const size_t boundsBefore = client.Count("bounds");
    world.points = {rejected};
    markers.Update();
    EXPECT_FALSE(client.enabledState);
    EXPECT_EQ(client.Count("block"), blocksBefore);
    EXPECT_EQ(client.Count("bounds"), boundsBefore);
    // Disabled by the editor: the same.
    world.points = {Point(1, 100, 50, 10.2f)};
    // The point itself would be accepted, so this flag alone holds the markers back.
    markers.enabled = false;
    markers.Update();
    EXPECT_FALSE(client.enabledState);
    EXPECT_EQ(client.Count("block"), blocksBefore);
}

TEST(Clickables, RotationStaysUprightWithTheSettingOff)
{
    RecordingMarkerClient client;
    FakeMarkerWorld world;
    world.rotate = false;
    world.points = {Point(0, 1, 1, 10)};
    Clickables markers(world, client, nullptr, nullptr);
    markers.Update();
    const auto circleMaterial = client.HandleOf("material ClickablesCircle/ClickablesCirclesMaterial");
    // (0, 1) is the sine and cosine of 0, so the world's angle of 0.5 is left out.
    EXPECT_EQ(client.parameters[circleMaterial]["rotation"], (std::vector<float>{0, 1}));
}

TEST(Clickables, AnOriginMoveOffsetsTheNodeUntilTheNextUpdate)
{
    RecordingMarkerClient client;
    FakeMarkerWorld world;
    W2RenderOrigin origin(nullptr);
    world.points = {Point(12, 100, 50, 10)};
    {
        Clickables markers(world, client, nullptr, &origin);
        markers.Update();
        const auto circleMaterial = client.HandleOf("material ClickablesCircle/ClickablesCirclesMaterial");
        // The origin is still at cell 0, so x is 12 * 720 + 100 = 8740.
        EXPECT_FLOAT_EQ(CirclesOf(client.blocks[circleMaterial].back())[0].x, 12 * 720.0f + 100);
        origin.UpdateFocus(W2RenderCell{10, 0});
        markers.ApplyOriginShift();
        ASSERT_EQ(client.nodePosition.size(), 3u);
        // The uploaded record keeps its x of 8740 and the node carries the difference, -10 * 720 =
        // -7200. Together they give 1540.
        EXPECT_FLOAT_EQ(client.nodePosition[0], -7200.0f);
        markers.Update();
        // Update writes the records against the new origin, 2 * 720 + 100 = 1540, so the node has
        // to return to 0. Left at -7200 it would shift the markers a second time.
        EXPECT_EQ(client.nodePosition, (std::vector<float>{0, 0, 0}));
        EXPECT_FLOAT_EQ(CirclesOf(client.blocks[circleMaterial].back())[0].x, 2 * 720.0f + 100);
    }
    EXPECT_EQ(client.inScene, 0);
    EXPECT_EQ(client.released.size(), client.made.size());
}

} // namespace

// ---- on the real render-client proxies ---------------------------------------------

#include "markers/RenderClientMarkers.h"
#include "nodes/ClientScene.h"

#include "RecordingServerInterface.h"

#include <algorithm>

namespace {

TEST(RenderClientMarkers, TheMarkersReachTheServerAsProxyCommands)
{
    RecordingServerInterface server;
    ClientScene scene;
    std::vector<std::string> lines;
    {
        // Declared before the markers and the compass, so it is destroyed after them; both are
        // built on it and need it until they are gone.
        RenderClientMarkers client(&scene, nullptr);
        FakeMarkerWorld world;
        world.points = {Point(0, 10, 10, 10), Point(0, 20, 10, 12)};
        Clickables markers(world, client, nullptr, nullptr);
        markers.Update();
        Compass compass(client, nullptr, nullptr);
        compass.Create();
        compass.SetPosition(WorldCoordinate(0, 0, 1, 2, 3, true));
        // Copied while the objects still live, so the lines hold what building and updating sent
        // and nothing from the destructors.
        lines = server.Calls();
        EXPECT_GT(client.GetLiveCount(), 0u);
    }
    // Looks for an exact, whole line anywhere in the list. The object numbers are part of the
    // match; the order of the lines is not.
    const auto has = [&lines](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The circles: two points, 6 vertices and one 16-byte record each.
    EXPECT_TRUE(has("SetMaterialDescriptor #3 ClickablesCircle ClickablesCirclesMaterial"));
    EXPECT_TRUE(has("SetVertexBufferCount #9 12"));
    EXPECT_TRUE(has("LoadUniformBuffer #10 32 bytes owned=1 copy=0"));
    // Number 10 ties this line to the upload above and 3 to the circle material. The arrows repeat
    // the pattern with 12 and 5.
    EXPECT_TRUE(has("SetMaterialObject #3 ClickablesDataBlock #10"));
    // The one point 2 m up: one arrow of 12 vertices and 32 bytes, its chunk
    // added to the level of detail.
    EXPECT_TRUE(has("SetLODChunk #6 1 appended=1 #4"));
    EXPECT_TRUE(has("SetVertexBufferCount #11 12"));
    EXPECT_TRUE(has("LoadUniformBuffer #12 32 bytes owned=1 copy=0"));
    EXPECT_TRUE(has("SetMaterialObject #5 ClickablesDataBlock #12"));
    EXPECT_TRUE(has("SetNodeEnabled #8 1"));
    // Node 8 is the one enabled above, so what is switched on is also what is in the scene.
    EXPECT_TRUE(has("AddNodeToScene #1 #8"));
    // The compass: 12 generated vertices and its white colour.
    EXPECT_TRUE(has("SetMaterialDescriptor #15 Compass CompassMaterial"));
    EXPECT_TRUE(has("SetVertexBufferCount #14 12"));
    EXPECT_TRUE(has("SetMaterialParameter #15 compassColor type=7 (1, 1, 1, 1)"));
    // The same flags value, 1, that the compass test finds in nodeFlags, here after passing
    // through the proxies.
    EXPECT_TRUE(has("SetSceneNodeFlags #18 0x1"));
}

} // namespace
