/*
 * Drives a graph through its public calls and checks what it pins, shows and draws. The fixture
 * places a graph of known size over a flat curve, so each pixel position follows from the ranges
 * by simple arithmetic. Presses and hovers go straight to the mouse handler, while drawing goes to
 * a recording target whose quads are then measured. Text, fonts and sounds come from replacements,
 * which keeps labels and events predictable. The last test runs a producer thread against the
 * drawing thread to exercise the locking.
 */
#include "display/IGraphDisplay.h"

#include "dialog/LayoutElements.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "services/TrainsText.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers text keys with short unit names, so labels can be compared exactly. A key it does not
// know comes back unchanged, and so would show up in a failing comparison.
std::string UnitNames(const char* key)
{
    const std::string k = key ? key : "";
    if (k == "$generic_units_kilometres_per_hour")
        return "km/h";
    if (k == "$generic_units_miles_per_hour")
        return "mph";
    if (k == "$generic_units_metres")
        return "m";
    if (k == "$generic_units_feet")
        return "ft";
    return k;
}

// A window system that keeps the sound events it was asked for.
class SoundRecordingSystem : public UIWindowSystem
{
public:
    // Keeps the name where a test can read it; a null name is stored as an empty one, since a
    // string can't be built from null.
    void TriggerSoundEvent(const char* name) override { sounds.push_back(name ? name : ""); }
    std::vector<std::string> sounds;
};

// A 200 x 125 graph at the origin showing one buffer of 40 over 10 s: with
// no titles xStep is 0.05 s a pixel, yScale 0.8 a pixel, and the curve lies at
// y = 75.
class GraphFixture : public ::testing::Test
{
protected:
    // The fonts are reset and the unit names installed before the graph is made, so it never sees
    // text or fonts left by an earlier test.
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        previousText = TrainsText::Install(UnitNames);
        graph = std::make_unique<IGraphDisplay>();
        graph->left = 0;
        graph->top = 0;
        graph->right = 200;
        graph->bottom = 125;
        IElement::AttachChild(&system, graph.get());
        // 10 s over 200 pixels is 0.05 s a pixel, and 100 over 125 pixels is 0.8 a pixel. The
        // value 40 therefore lies 50 pixels above the bottom edge, at y = 75.
        buffer.SetRange({10, 100}, false, false);
        for (int i = 0; i <= 100; ++i)
            buffer.AddSample(float(i) * 0.1f, 40.0f);
        display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
    }
    // The graph leaves its parent before it is destroyed. The text source is process-wide, so the
    // earlier one is put back for the tests that follow.
    void TearDown() override
    {
        display->End();
        graph->DetachFromParent();
        graph.reset();
        TrainsText::Install(previousText);
        FontManager::Get().ResetForTests();
    }
    // Sends a press with the left button down, which pins or unpins; Hover sends the same call
    // without flags, which only moves the hovered marker.
    bool Press(float x, float y) { return graph->OnMouseButton(0, UIPoint{x, y}, UIMouse::kLeftDown); }
    void Hover(float x, float y) { graph->OnMouseButton(0, UIPoint{x, y}, 0); }

    uitest::FixedFaces faces;
    TrainsText::Source previousText = nullptr;
    SoundRecordingSystem system;
    GraphSampleBuffer buffer{0.1f};
    std::unique_ptr<IGraphDisplay> graph;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display;
};

TEST(IGraphDisplayPalette, ColoursMoveHalfwayAfterTheFirstSix)
{
    float c[4];
    IGraphDisplay::PaletteColour(0, c);
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 1, 0, 1}));
    IGraphDisplay::PaletteColour(6, c); // the seventh: halfway from red toward yellow
    // Red is (1, 0, 0) and yellow (1, 1, 0), so only green changes: 0.5 after one halving and 0.75
    // after the next.
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 0.5f, 0, 1}));
    IGraphDisplay::PaletteColour(12, c); // the thirteenth
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{1, 0.75f, 0, 1}));
}

TEST_F(GraphFixture, AttachingColoursBuffersAndDetachAllStartsThePaletteAgain)
{
    std::vector<std::unique_ptr<GraphSampleBuffer>> more;
    ASSERT_TRUE(graph->Attach(&buffer));
    // A refused second attach must not use up a colour, which the count of 7 further down
    // confirms.
    EXPECT_FALSE(graph->Attach(&buffer));
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<GraphSampleBuffer>(0.1f));
        ASSERT_TRUE(graph->Attach(more.back().get()));
    }
    // The green channel is enough to tell these apart: 1 in yellow, 0 in red and 0.5 in the
    // seventh colour.
    EXPECT_FLOAT_EQ(buffer.GetColour().rgba[1], 1.0f);
    EXPECT_FLOAT_EQ(more[0]->GetColour().rgba[1], 0.0f);   // red
    EXPECT_FLOAT_EQ(more[5]->GetColour().rgba[1], 0.5f);   // the seventh
    EXPECT_EQ(graph->GetColourCount(), 7u);
    graph->DetachAll();
    EXPECT_EQ(graph->GetColourCount(), 0u);
    // Declared in the test body, so it dies while the graph still lives, and its destructor takes
    // it off the graph.
    GraphSampleBuffer next(0.1f);
    ASSERT_TRUE(graph->Attach(&next));
    const GraphSampleBuffer::Colour yellow = next.GetColour();
    EXPECT_EQ(std::vector<float>(yellow.rgba, yellow.rgba + 4), (std::vector<float>{1, 1, 0, 1}));
}

TEST_F(GraphFixture, TitlesTakeRoomAndShowTheirUnits)
{
    // The titles and units to set, the texts they should give and the plot edges that result.
    struct Case
    {
        const char* x;
        uint8_t xUnit;
        const char* y;
        uint8_t yUnit;
        const char* xShown;
        const char* yShown;
        float plotLeft;
        float plotBottom;
    };
    // An x title moves the plot's left edge from 0 to 25, and a y title lifts its bottom from 125
    // to 100. In the third row the title is empty, but its unit is shown and takes the same room.
    const Case cases[] = {
        {"Time", 0, "", 0, "Time", "", 25, 125},
        {"", 0, "Speed", 9, "", "Speed (km/h)", 0, 100},
        {"", 3, "", 0, "m", "", 25, 125},
        {"", 0, "", 0, "", "", 0, 125},
    };
    for (const Case& c : cases) {
        graph->SetAxisTitles(Zel::PString(c.x), c.xUnit, Zel::PString(c.y), c.yUnit);
        EXPECT_STREQ(graph->GetXTitleText().TextOrEmpty(), c.xShown);
        EXPECT_STREQ(graph->GetYTitleText().TextOrEmpty(), c.yShown);
        const IGraphDisplay::Plot p = graph->GetPlot();
        EXPECT_FLOAT_EQ(p.left, c.plotLeft) << c.x << "/" << c.y;
        EXPECT_FLOAT_EQ(p.bottom, c.plotBottom) << c.x << "/" << c.y;
        // Whatever the left edge gives up comes off the width, so the plot still ends at x = 200.
        EXPECT_FLOAT_EQ(p.width, 200 - c.plotLeft);
    }
}

TEST(IGraphDisplayTicks, StepsAreChosenBetween25And100Pixels)
{
    // 200 pixels over 10 units make 20 pixels a unit. A step of 1 falls short of the lower bound
    // of 25, so 2 is taken, with 40 pixels.
    IGraphDisplay::Ticks t = IGraphDisplay::ChooseTicks(10, 200); // step 1: 20 px; step 2: 40 px
    ASSERT_TRUE(t.found);
    EXPECT_FLOAT_EQ(t.step, 2.0f);
    EXPECT_FLOAT_EQ(t.spacing, 40.0f);
    // Here a unit is only 0.1 pixel wide, so a step has to exceed 250 before its spacing passes 25
    // pixels.
    t = IGraphDisplay::ChooseTicks(1000, 100); // 25 is not inside: 50 gives 5, 100 gives 10 ... 500 gives 50
    ASSERT_TRUE(t.found);
    EXPECT_FLOAT_EQ(t.step, 500.0f);
    // Even 50 000 000 units would cover just 0.005 pixel.
    EXPECT_FALSE(IGraphDisplay::ChooseTicks(1e12f, 100).found); // no step up to 50 000 000 fits
    // An empty span or a zero length has no spacing to work out, so no step is reported.
    EXPECT_FALSE(IGraphDisplay::ChooseTicks(0, 100).found);
    EXPECT_FALSE(IGraphDisplay::ChooseTicks(10, 0).found);
}

TEST_F(GraphFixture, ClickingTheCurvePinsAMarkerAndTheTwentyFirstIsRefused)
{
    ASSERT_TRUE(graph->Attach(&buffer));
    // Exactly on the curve, 2 s in. Hovering fills the hover marker and its label but pins
    // nothing.
    Hover(40, 75);
    EXPECT_NEAR(graph->GetHover().x, 40.0f, 1e-3);
    EXPECT_NEAR(graph->GetHover().y, 75.0f, 1e-3);
    EXPECT_EQ(graph->GetHover().label, "40.00");
    EXPECT_TRUE(graph->CopyMarkers().empty());
    // A negative x is how a marker says that it is not shown.
    Hover(40, 90); // 15 pixels off the curve: more than H / 35
    EXPECT_LT(graph->GetHover().x, 0.0f);

    // The presses are 8 pixels apart, far enough that each pins a new marker instead of taking off
    // its neighbour.
    for (int k = 1; k <= 20; ++k)
        Press(float(8 * k), 75);
    EXPECT_EQ(graph->CopyMarkers().size(), 20u);
    EXPECT_TRUE(system.sounds.empty());
    // With twenty pinned, the press changes nothing except that the "cancel" sound is asked for.
    Press(190, 75);
    EXPECT_EQ(graph->CopyMarkers().size(), 20u);
    EXPECT_EQ(system.sounds, (std::vector<std::string>{"cancel"}));

    // A press on a pinned marker takes it off and leaves it hovered.
    const GraphMarker first = graph->CopyMarkers()[0];
    // Two pixels off in both directions still counts as hitting the marker.
    Press(first.x + 2, first.y - 2);
    EXPECT_EQ(graph->CopyMarkers().size(), 19u);
    // The hover takes over the time of the removed marker and not the slightly later time under
    // the pointer.
    EXPECT_FLOAT_EQ(graph->GetHover().time, first.time);
    EXPECT_GE(graph->GetHover().x, 0.0f);
    graph->ReleasePointer(0);
    EXPECT_LT(graph->GetHover().x, 0.0f);
    graph->ClearMarkers();
    EXPECT_TRUE(graph->CopyMarkers().empty());
}

TEST_F(GraphFixture, HoverNearAPinnedTimeSnapsAndShowsTheCursor)
{
    // The same ranges as the upper curve, so 20 lies 25 pixels above the bottom and both curves
    // share one time scale.
    GraphSampleBuffer lower(0.1f);
    lower.SetRange({10, 100}, false, false);
    for (int i = 0; i <= 100; ++i)
        lower.AddSample(float(i) * 0.1f, 20.0f); // its curve lies at y = 100
    ASSERT_TRUE(graph->Attach(&buffer));
    ASSERT_TRUE(graph->Attach(&lower));
    Press(100, 75); // t = 5.0 on the upper curve
    ASSERT_EQ(graph->CopyMarkers().size(), 1u);
    // On the lower curve 1 pixel later: within the tolerance of W / 100 pixels.
    Hover(101, 100);
    // The tolerance is 200 / 100 = 2 pixels, so the hover at 101 is pulled back to the pinned time
    // of 5.0 at x = 100. It stays on its own curve, as the buffer and y below show.
    EXPECT_NEAR(graph->GetCursorX(), 100.0f, 1e-3);
    EXPECT_EQ(graph->GetCursorText(), "5.0");
    EXPECT_EQ(graph->GetHover().buffer, &lower);
    EXPECT_NEAR(graph->GetHover().y, 100.0f, 1e-3);
    // 6 pixels later: too far to snap.
    Hover(106, 100);
    // Without a snap the vertical cursor disappears, but the point on the curve is still hovered.
    EXPECT_LT(graph->GetCursorX(), 0.0f);
    EXPECT_GE(graph->GetHover().x, 0.0f);
    graph->snapToMarkers = false;
    // The position that snapped before, so the switch alone makes the difference.
    Hover(101, 100);
    EXPECT_LT(graph->GetCursorX(), 0.0f);
}

TEST_F(GraphFixture, TruncationDimsTheMarkersBeyondTheCutAndKeepsTheirPlace)
{
    ASSERT_TRUE(graph->Attach(&buffer));
    Press(40, 75);  // 2 s
    Press(160, 75); // 8 s
    // Kept from before the cut, to compare the position of the stale marker with later.
    std::vector<GraphMarker> markers = graph->CopyMarkers();
    ASSERT_EQ(markers.size(), 2u);
    buffer.Truncate(5.0f);
    buffer.SetRange({20, 100}, false, false); // settings changed: positions are recomputed at the draw
    // Buffer callbacks only record what changed, so the new scale reaches the markers in this
    // draw.
    graph->Draw(*display);
    const std::vector<GraphMarker> after = graph->CopyMarkers();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(after[0].stale);
    // The span of 20 s over 200 pixels makes 0.1 s a pixel, which moves the marker at 2 s from x =
    // 40 to x = 20.
    EXPECT_NEAR(after[0].x, 20.0f, 1e-3); // 2 s at 0.1 s a pixel
    EXPECT_FLOAT_EQ(after[0].colour[1], 1.0f);
    EXPECT_TRUE(after[1].stale);
    // Its time of 8 s lies past the cut, so there is no curve left to place it on and it stays at
    // its old x.
    EXPECT_FLOAT_EQ(after[1].x, markers[1].x);
    // The marker was yellow; its red and green fall from 1 to 0.75.
    EXPECT_FLOAT_EQ(after[1].colour[0], 0.75f);
    EXPECT_FLOAT_EQ(after[1].colour[1], 0.75f);
}

TEST_F(GraphFixture, UnitSystemsRewriteLabelsAndTitlesOnlyWhenChanged)
{
    // Set before the marker is pinned, so that its first label already carries the unit.
    buffer.SetUnit(9);
    ASSERT_TRUE(graph->Attach(&buffer));
    graph->SetAxisTitles(Zel::PString("Time"), 0, Zel::PString("Speed"), 9);
    // The y title takes 25 pixels: B = 100, yScale = 1, the curve at y = 60.
    Press(40, 60);
    ASSERT_EQ(graph->CopyMarkers().size(), 1u);
    EXPECT_EQ(graph->CopyMarkers()[0].label, "40.00 km/h");
    // The graph starts in system 0, so this changes nothing and the label has to stay as it was.
    graph->SetUnitSystem(0);
    EXPECT_EQ(graph->CopyMarkers()[0].label, "40.00 km/h");
    graph->SetUnitSystem(1);
    // 40 km/h times 0.6214 is 24.85 mph.
    EXPECT_EQ(graph->CopyMarkers()[0].label, "24.85 mph");
    EXPECT_STREQ(graph->GetYTitleText().TextOrEmpty(), "Speed (mph)");
    EXPECT_STREQ(graph->GetXTitleText().TextOrEmpty(), "Time");
    // Unit 0 is not converted, even while the imperial system is active.
    IGraphDisplay::Formatted f = graph->FormatValue(10, 0);
    EXPECT_EQ(f.text, "10.00");
}

TEST_F(GraphFixture, ABufferWithoutRangesIsNeitherDrawnNorHit)
{
    GraphSampleBuffer bare(0.1f);
    for (int i = 0; i < 20; ++i)
        bare.AddSample(float(i) * 0.1f, 5);
    // Attaching gives the buffer a colour but no ranges; both spans stay 0, so no scale can be
    // formed.
    ASSERT_TRUE(graph->Attach(&bare));
    graph->Draw(*display);
    EXPECT_EQ(target.TriangleCount(), 0u);
    Press(10, 120);
    EXPECT_TRUE(graph->CopyMarkers().empty());
    // A zero value span too.
    bare.SetRange({2, 0}, false, false);
    graph->Draw(*display);
    EXPECT_EQ(target.TriangleCount(), 0u);
}

TEST_F(GraphFixture, TheCurveFillsColumnsAlongTheValue)
{
    ASSERT_TRUE(graph->Attach(&buffer));
    graph->Draw(*display);
    // One column quad a pixel from column 2 on; the last second is left out.
    // Up to 9.1 s at 0.05 s a pixel: columns 2 .. 181.
    size_t tops = 0;
    // Each column quad puts two vertices on its top edge, 2 pixels above the curve at y = 75.
    // Counting those vertices and halving the sum gives the columns, however the quads are split
    // into calls.
    for (const auto& call : target.calls)
        for (const UIVertex& v : call.vertices)
            if (std::abs(v.y - 73.0f) < 0.6f)
                ++tops;
    const size_t columns = tops / 2;
    // The margin of 2 allows for rounding at both ends of the curve.
    EXPECT_NEAR(double(columns), 180.0, 2.0);
}

// Tick quads are 2 x 4 pixels just below the horizontal axis line.
size_t CountTicks(const uitest::RecordingDrawTarget& target, float axisY)
{
    size_t ticks = 0;
    for (const auto& call : target.calls) {
        // Ticks are drawn as single quads, so calls with another vertex count, such as batched
        // curves or text, are passed over.
        if (call.vertices.size() != 4)
            continue;
        // Vertices 0 and 2 are opposite corners, so the smaller and larger y give the top and
        // bottom whichever corner comes first.
        const float top = std::min(call.vertices[0].y, call.vertices[2].y);
        const float bottom = std::max(call.vertices[0].y, call.vertices[2].y);
        const float width = std::fabs(call.vertices[1].x - call.vertices[0].x);
        if (std::abs(top - (axisY + 2)) < 0.6f && std::abs(bottom - (axisY + 6)) < 0.6f && std::abs(width - 2) < 0.6f)
            ++ticks;
    }
    return ticks;
}

TEST_F(GraphFixture, AxesGetTicksOnlyWhenAStepFits)
{
    ASSERT_TRUE(graph->Attach(&buffer));
    // Only the x title is set: the plot shrinks to 175 pixels in width, and its axis stays at y =
    // 125.
    graph->SetAxisTitles(Zel::PString("Time"), 0, Zel::PString(""), 0);
    // 10 s over 175 pixels: a step of 2 is 35 pixels, ticks at 25, 60, ... 200.
    graph->Draw(*display);
    // 175 / 10 is 17.5 pixels a second, too tight for a step of 1. A step of 2 gives ticks at 25,
    // 60, 95, 130, 165 and 200.
    EXPECT_EQ(CountTicks(target, 125), 6u);
    // A span no step up to 50 000 000 divides into 25..100 pixels: the line
    // and the title stay, the ticks go.
    buffer.SetRange({1e12f, 100}, false, false);
    // Drops the first frame, whose six ticks would otherwise be counted again.
    target.calls.clear();
    graph->Draw(*display);
    EXPECT_EQ(CountTicks(target, 125), 0u);
    // Looks for the axis line itself: a quad 2 pixels high from y = 125 that reaches the right
    // edge at 200.
    bool line = false;
    for (const auto& call : target.calls)
        if (call.vertices.size() == 4 && std::abs(call.vertices[0].y - 125) < 0.6f &&
            std::abs(call.vertices[2].y - 127) < 0.6f && std::abs(call.vertices[1].x - 200) < 0.6f)
            line = true;
    EXPECT_TRUE(line);
}

TEST_F(GraphFixture, DestroyingABufferTakesItAndItsMarkersOffEveryGraph)
{
    // A second graph shows that the buffer's destructor reaches every attachment and not just the
    // first.
    IGraphDisplay second;
    auto shown = std::make_unique<GraphSampleBuffer>(0.1f);
    shown->SetRange({10, 100}, false, false);
    for (int i = 0; i <= 100; ++i)
        shown->AddSample(float(i) * 0.1f, 40.0f);
    ASSERT_TRUE(graph->Attach(shown.get()));
    ASSERT_TRUE(second.Attach(shown.get()));
    Press(40, 75);
    ASSERT_EQ(graph->CopyMarkers().size(), 1u);
    shown.reset();
    EXPECT_TRUE(graph->GetBuffers().empty());
    EXPECT_TRUE(second.GetBuffers().empty());
    EXPECT_TRUE(graph->CopyMarkers().empty());
    // Draws once more after the buffer is gone, so a pointer to it left among the graph's changed
    // buffers would be used here.
    graph->Draw(*display);
}

TEST(IGraphDisplayLayout, TheGraphKeywordMakesAGraph)
{
    RegisterGraphLayoutElements();
    LayoutElementMaker maker = FindLayoutElement("graph");
    // Stops here when nothing is registered, because the next line calls through the pointer.
    ASSERT_NE(maker, nullptr);
    // The maker hands over a raw pointer, which the test now owns.
    std::unique_ptr<IElement> made(maker(LayoutElementRequest{}));
    EXPECT_NE(dynamic_cast<IGraphDisplay*>(made.get()), nullptr);
    // The keyword table outlives the test, so its entry is cleared again.
    RegisterLayoutElement("graph", nullptr);
}

// A producer adds, grows and truncates while the interface thread draws,
// hovers and attaches: the locks are the only synchronisation.
TEST_F(GraphFixture, AProducerAndADisplayThreadShareBuffers)
{
    auto series = std::make_unique<GraphSampleBuffer>(0.01f);
    series->SetRange({1, 10}, false, true);
    // The samples reach about 4 s and a value of 59, so the first round pushes both spans out
    // several times, and each growth calls into the graph from the producer's thread.
    series->SetGrowth(1.5f, 1.5f);
    ASSERT_TRUE(graph->Attach(series.get()));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 400; ++i)
                series->AddSample(float(i) * 0.01f, float(i % 60));
            // The first round cuts at 0 and clears the buffer; the later ones keep 1, 2 and 3
            // seconds.
            series->Truncate(float(round));
        }
        done = true;
    });
    int frames = 0;
    // Runs for at least three frames, even if the producer finishes before the first one.
    while (!done || frames < 3) {
        graph->Draw(*display);
        Press(float(frames % 200), 60);
        // Detaching and attaching again changes the attachment set while the producer may be
        // notifying from it.
        if (frames % 5 == 0) {
            graph->Detach(series.get());
            graph->Attach(series.get());
        }
        ++frames;
        target.calls.clear();
    }
    // The producer uses the series until it ends, so it has to be joined before the series is
    // destroyed.
    producer.join();
    series.reset();
    EXPECT_TRUE(graph->GetBuffers().empty());
}

} // namespace
