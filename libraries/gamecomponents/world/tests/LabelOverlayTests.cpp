/*
 * Checks how LabelOverlay turns world points into screen positions, draws a single label and
 * drives its registered providers. The overlay draws on a RecordingCanvas, which keeps the calls
 * as short strings, so a test compares whole sequences with their order. A projection has to be
 * set, by SetProjection or by DrawFrom, before ProjectToScreen can succeed. The two provider types
 * count or log their draws, which shows whether and in which order the overlay reached them.
 */
#include "overlays/LabelOverlay.h"
#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace LabelOverlayTestsLocal
{

constexpr float kPi = 3.14159265f;

// Positions, sizes and colours lose their fraction when recorded, so the expected strings stay
// free of float noise. Setup keeps just the first colour component, and SetColour ten times the
// second, so 0.5 reads "colour 5".
struct RecordingCanvas : LabelCanvas
{
    std::vector<std::string> calls;
    int32_t items = 0;
    void Setup(int32_t x, int32_t y, int32_t w, int32_t h, const float (&c)[4]) override
    {
        calls.push_back("setup " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                        std::to_string(h) + " " + std::to_string(c[0]));
    }
    void BeginDraw() override { calls.push_back("begin"); }
    void EndDraw() override { calls.push_back("end"); }
    void SetFont(const char* font) override { calls.push_back(std::string("font ") + (font ? font : "default")); }
    void MoveTo(float x, float y) override { calls.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y))); }
    void Scale(float size) override { calls.push_back("scale " + std::to_string(int(size))); }
    void SetColour(const float (&c)[4]) override { calls.push_back("colour " + std::to_string(int(c[1] * 10))); }
    // Ten units per character make widths predictable: "Tree 8" has six characters and measures
    // 60, so centred text starts at -30.
    float MeasureText(const char* text) override { return 10.0f * float(std::string(text).size()); }
    void DrawText(const char* text, float x) override { calls.push_back(std::string("text ") + text + " " + std::to_string(int(x))); }
    int32_t GetGlyphItemCount() override { return items; }
    float GetLineHeight() override { return 16.0f; }
};

struct CountingProvider : LabelProvider
{
    int draws = 0;
    void DrawLabels(LabelCanvas&, const W2Vec3&) override { ++draws; }
};

// Looking north (+y) from the origin: the camera's -z along +y, its y up.
W2Quaternion North() { return W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, kPi / 2); }

TEST(LabelOverlay, ProjectsOnlyPointsInFrontAndInsideTheView)
{
    LabelOverlay overlay(nullptr);
    // A quarter-turn angle at distance 1 gives a near plane 2 * tan(45 degrees) = 2 high, and the
    // 1600 by 900 shape widens it by 16/9.
    overlay.SetProjection(1600, 900, 1.0f, kPi / 2, W2Vec3{});
    EXPECT_NEAR(overlay.GetNearPlaneHeight(), 2.0f, 1e-5f);
    EXPECT_NEAR(overlay.GetNearPlaneWidth(), 2.0f * 16.0f / 9.0f, 1e-5f);
    struct Case
    {
        const char* what;
        W2Vec3 point;
        bool inside;
        float u;
        float v;
    };
    const float halfWidth = 16.0f / 9.0f; // x at the view's edge at 1 m ahead
    // At 10 m ahead the view reaches 10 m up and halfWidth * 10 sideways. halfWidth * 5 is half of
    // that, so u moves a quarter from the middle, down to 0.25 because x is mirrored. halfWidth *
    // 14 to the left gives 0.5 + 0.7 = 1.2, outside the view.
    const Case cases[] = {
        {"straight ahead", {0.0f, 10.0f, 0.0f}, true, 0.5f, 0.5f},
        {"to the right (x mirrored)", {halfWidth * 5.0f, 10.0f, 0.0f}, true, 0.25f, 0.5f},
        {"above (y grows downwards)", {0.0f, 10.0f, 5.0f}, true, 0.5f, 0.25f},
        {"x past the left edge, y inside", {-halfWidth * 14.0f, 10.0f, 0.0f}, false, 1.2f, 0.5f},
        {"y past the bottom, x inside", {0.0f, 10.0f, -14.0f}, false, 0.5f, 1.2f},
        {"behind the camera", {0.0f, -10.0f, 0.0f}, false, 0.0f, 0.0f},
        {"at the camera", {0.0f, 0.0f, 0.0f}, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        W2ScreenPoint out;
        // A point ahead but out of view still yields its u and v, while one behind or at the
        // camera yields zeros. The return value is what tells whether the point is visible.
        EXPECT_EQ(overlay.ProjectToScreen(out, c.point, North()), c.inside) << c.what;
        EXPECT_NEAR(out.u, c.u, 1e-4f) << c.what;
        EXPECT_NEAR(out.v, c.v, 1e-4f) << c.what;
    }
    W2ScreenPoint ahead;
    ASSERT_TRUE(overlay.ProjectToScreen(ahead, {0.0f, 10.0f, 0.0f}, North()));
    EXPECT_NEAR(ahead.depth, 0.1f, 1e-6f);

    // No projection yet: nothing projects.
    LabelOverlay empty(nullptr);
    W2ScreenPoint out;
    EXPECT_FALSE(empty.ProjectToScreen(out, {0.0f, 10.0f, 0.0f}, North()));
}

TEST(LabelOverlay, DrawsALabelCentredAboveItsPoint)
{
    LabelOverlay overlay(nullptr);
    overlay.SetProjection(1000, 500, 1.0f, kPi / 2, W2Vec3{});
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    struct Case
    {
        const char* font;
        int32_t items;
        std::vector<std::string> calls;
    };
    // The mirrored u is turned back for drawing: (1 - 0.25) * 1000 = 750, and v gives 0.2 * 500 =
    // 100. The case with a font and two glyph items sits 12 higher, at 88. Its font is set before
    // the move and put back to the default before the end, so it does not carry over to the next
    // label.
    const Case cases[] = {
        {nullptr, 0, {"begin", "move 750 100", "scale 2", "colour 5", "text Tree 8 -30", "end"}},
        {"swiss", 2, {"begin", "font swiss", "move 750 88", "scale 2", "colour 5", "text Tree 8 -30", "font default", "end"}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        canvas.items = c.items;
        overlay.DrawLabel(canvas, W2ScreenPoint{0.25f, 0.2f, 0.1f}, 2.0f, "Tree 8", colour, c.font);
        EXPECT_EQ(canvas.calls, c.calls) << (c.font ? c.font : "no font");
    }
}

TEST(LabelOverlay, AWorldWithoutViewDrawsNoLabels)
{
    auto world = worldtest::StartedWorld("ILabels");
    ASSERT_FALSE(world->HasMainView());
    LabelOverlay overlay(world.get());
    CountingProvider provider;
    overlay.AddProvider(1, &provider);
    RecordingCanvas canvas;
    // The result is asserted because the checks below expect nothing to happen and would also pass
    // if the lambda had not run.
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] { overlay.DrawAll(canvas); }));
    EXPECT_EQ(provider.draws, 0);
    EXPECT_TRUE(canvas.calls.empty());

    LabelOverlay none(nullptr);
    none.AddProvider(1, &provider);
    none.DrawAll(canvas);
    EXPECT_EQ(provider.draws, 0);
}

// A provider that projects a point 10 m north of the origin and says
// where it lands (or "off"), with the camera position it was given.
struct ProjectingProvider : LabelProvider
{
    // The overlay and the log are held by reference, so both must outlive the provider.
    ProjectingProvider(LabelOverlay& overlay, std::vector<std::string>& log, const char* name)
        : overlay(overlay), log(log), name(name)
    {
    }
    void DrawLabels(LabelCanvas&, const W2Vec3& camera) override
    {
        W2ScreenPoint out;
        // Reads the orientation back from the overlay, so the logged position is right only if
        // DrawFrom stored the projection and orientation before calling the providers.
        const bool on = overlay.ProjectToScreen(out, {0.0f, 10.0f, 0.0f}, overlay.GetCameraOrientation());
        log.push_back(std::string(name) + (on ? " " + std::to_string(int(out.u * 100)) : " off") + " from y " +
                      std::to_string(int(camera.y)));
    }
    LabelOverlay& overlay;
    std::vector<std::string>& log;
    const char* name;
};

// A view the world does not own draws every provider in key order over a
// canvas covering it, with the camera's position and the orientation the
// providers project with; a view without pixels draws nothing. The world
// owns an overlay of its own for its whole life.
TEST(LabelOverlay, AViewOfItsOwnDrawsEveryProviderInKeyOrderWithItsCamera)
{
    LabelOverlay overlay(nullptr);
    std::vector<std::string> log;
    ProjectingProvider second(overlay, log, "second"), first(overlay, log, "first");
    // The providers are added against their key order, so "first" (-2) coming before "second" (7)
    // shows that the signed key decides and not the order of adding.
    overlay.AddProvider(7, &second);
    overlay.AddProvider(-2, &first);
    // The camera's z axis is +y here, so its -z looks along -y, with its y still up.
    const W2Quaternion south = W2Quaternion::FromAxes({-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    struct Case
    {
        const char* what;
        int32_t width;
        W2Vec3 camera;
        W2Quaternion orientation;
        std::vector<std::string> calls;
        std::vector<std::string> log;
    };
    // From y -5 the point at y 10 is 15 m straight ahead when looking north: u is 0.5, logged as
    // 50. Looking south it lies behind and logs "off". Width 0 expects neither a canvas setup nor
    // a provider call.
    const Case cases[] = {
        {"looking north",
         800,
         {0.0f, -5.0f, 0.0f},
         North(),
         {"setup 0 0 800 600 1.000000"},
         {"first 50 from y -5", "second 50 from y -5"}},
        {"looking south",
         800,
         {0.0f, -5.0f, 0.0f},
         south,
         {"setup 0 0 800 600 1.000000"},
         {"first off from y -5", "second off from y -5"}},
        {"no pixels", 0, {0.0f, -5.0f, 0.0f}, North(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        RecordingCanvas canvas;
        overlay.DrawFrom(canvas, c.width, 600, 1.0f, kPi / 2, c.camera, c.orientation);
        EXPECT_EQ(canvas.calls, c.calls);
        EXPECT_EQ(log, c.log);
    }

    auto world = worldtest::StartedWorld("IOwnLabels");
    ASSERT_NE(world->GetLabelOverlay(), nullptr);
    EXPECT_EQ(world->GetLabelOverlay()->CountProviders(), 0u);
}

} // namespace LabelOverlayTestsLocal
