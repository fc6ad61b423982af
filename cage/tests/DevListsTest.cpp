#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CageTestSupport.h"
#include "LogCapture.h"
#include "devlists/DevWorldSeam.h"
#include "devlists/UIWindowHolvarProfiler.h"
#include "devlists/UIWindowStitchedMeshBufferDebug.h"
#include "shell/CXMenu.h"
#include "shell/CageShellServices.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTestClock.h"
#include "time/CXTime.h"
#include "time/CXTimingStats.h"
#include "views/UITreeView.h"

using cagetest::CageTest;
using win32test::Pump;

namespace {

// 0.02 seconds a frame is what the profiler's first row shows as 50.0fps.
class FixedFrameTimes : public DevFrameTimes
{
public:
    double GetRenderFrameSeconds() override { return 0.02; }
};

class DevLists : public CageTest
{
protected:
    void SetUp() override
    {
        CageTest::SetUp();
        clock.Install();
        // The elapsed clock starts at its first reading: take it before the records.
        (void)CXTimeNanoseconds();
        CXTimingStats::Clear();
    }
    // Runs after the test body, whose local frame-time source is gone by then, so that source is
    // taken out before the base class closes windows and pumps messages. The clock goes last, so
    // the closing still happens in test time.
    void TearDown() override
    {
        CXTimingStats::Clear();
        DevFrameTimes::Install(nullptr);
        CageTest::TearDown();
        clock.Uninstall();
    }
    static std::vector<std::string> Rows(UITreeView* view)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < view->GetRowCount(); ++i)
            out.push_back(view->GetRowText(i).Text());
        return out;
    }
    CXTestClock clock;
};

// A record's share is its duration over the time since it began. The refresh comes 1000 ms after
// the records: 500 ms gives 500 / 1500 = 33.3%, and 30 ms gives 30 / 1030 = 2.9%. With one record
// to an entry, the three figures in brackets are the same duration in milliseconds.
TEST_F(DevLists, TheProfilerRefreshesAtMostOnceASecond)
{
    FixedFrameTimes times;
    DevFrameTimes::Install(&times);
    clock.AdvanceMillis(5000);
    CXTimingStats::Record(CXString("E2 | Render"), 500000000);
    CXTimingStats::Record(CXString("Main | Sleep"), 500000000);
    CXTimingStats::Record(CXString("Small"), 30000000);
    clock.AdvanceMillis(1000);
    // Began in the very nanosecond of the refresh: no row.
    CXTimingStats::Record(CXString("Just now"), 0);
    auto* profiler = new UIWindowHolvarProfiler();
    profiler->Open();
    profiler->SetVisible(true);
    // The window does its refreshing as a task of the main host, so the Pump calls below are what
    // fill and update its rows.
    ASSERT_EQ(profiler->Host(), &CXMainTaskHost());
    CXMainTaskHost().Pump();
    UITreeView* view = profiler->GetTreeView();
    EXPECT_EQ(Rows(view), std::vector<std::string>(
                              {"Render: 50.0fps", "GameMainThread: 0.0fps", "E2 | Render --- 33.3% (500<500<500)",
                               "Main | Sleep --- 33.3% (500<500<500)", "Small --- 2.9% (30<30<30)"}));
    // Red is three times the share: a third gives 1, and 0.03 / 1.03 gives about 0.087. The sleep
    // entry has the same share as the render entry but stays at 0.
    EXPECT_FLOAT_EQ(view->GetRow(2)->colour.r, 1.0f);
    EXPECT_FLOAT_EQ(view->GetRow(3)->colour.r, 0.0f);
    EXPECT_NEAR(view->GetRow(4)->colour.r, 3.0 * 0.03 / 1.03, 1e-4);
    // Within the second nothing is redrawn, however often the task runs.
    CXTimingStats::Record(CXString("Later"), 1000000);
    clock.AdvanceMillis(999);
    for (int i = 0; i < 5; ++i)
        CXMainTaskHost().Pump();
    EXPECT_EQ(view->GetRowCount(), 5);
    // Completes the second since the last refresh, so the next turn of the task rebuilds the rows.
    clock.AdvanceMillis(1);
    CXMainTaskHost().Pump();
    // The five rows from before, "Later", and "Just now", which has some time behind it by now and
    // so gets a row.
    EXPECT_EQ(view->GetRowCount(), 7);
    // Closing the last visible window ends the program and leaves the task host.
    profiler->Close();
    EXPECT_TRUE(UIWindow::IsQuitRequested());
}

class FakeBuffer : public DevStitchedMeshBuffer
{
public:
    FakeBuffer(const char* material, int32_t used, bool node) : m_material(material), m_used(used), m_node(node) {}
    // The object's own address, which lets a test build the expected "%p" texts from the shared
    // pointer.
    const void* GetAddress() const override { return this; }
    CXString GetMaterialName() const override { return CXString(m_material.c_str()); }
    CXString GetFirstTextureName() const override { return CXString("tex.bmp"); }
    int32_t GetUsedVertexCount() const override { return m_used; }
    bool HasClientNode() const override { return m_node; }
    // Without a client node nothing is copied and the output is left as it was. With one, the
    // vertices are handed over as the test set them, even when their count does not fit the bytes.
    bool ReadVertices(DevMeshVertices& out) const override
    {
        if (!m_node)
            return false;
        out = vertices;
        return true;
    }
    DevMeshVertices vertices;

private:
    std::string m_material;
    int32_t m_used;
    bool m_node;
};

class FakeWorld : public DevGameWorld
{
public:
    void CollectStitchedMeshBuffers(std::vector<std::shared_ptr<DevStitchedMeshBuffer>>& out) override
    {
        for (const auto& b : buffers)
            out.push_back(b);
    }
    // Notes the request and changes no buffer, so the test sees what was asked of the world and in
    // which order.
    void PostSetBufferEnabled(const std::shared_ptr<DevStitchedMeshBuffer>& buffer, bool enabled) override
    {
        posts.push_back(std::string(enabled ? "show " : "hide ") + std::string(buffer->GetMaterialName().View()));
    }
    // Held by the fake type so that tests can reach the vertices; collecting converts each pointer
    // to the interface.
    std::vector<std::shared_ptr<FakeBuffer>> buffers;
    std::vector<std::string> posts;
};

// A picker for a menu without submenus. It goes on after a match, so the titles are complete
// whatever was picked. The result is read from the chosen menu, which the caller has to pass in as
// null.
class MenuPicker : public CageShellServices
{
public:
    bool TrackPopupMenu(CXMenu& menu, int32_t, int32_t, CXMenu*& chosen, int32_t& index) override
    {
        titles.clear();
        for (int32_t i = 0; i < menu.GetItemCount(); ++i) {
            titles.push_back(menu.GetItemText(i).Text());
            if (titles.back() == pick) {
                chosen = &menu;
                index = i;
            }
        }
        return chosen != nullptr;
    }
    std::string pick;
    std::vector<std::string> titles;
};

TEST_F(DevLists, TheBufferListHidesShowsAndLogsTheSelectedBuffers)
{
    auto world = std::make_shared<FakeWorld>();
    // The count of 3 appears in the list row, while the log goes by the count in the vertex data
    // set below, which is 2.
    world->buffers.push_back(std::make_shared<FakeBuffer>("rails", 3, true));
    // Has no client node: it gets a row like the others, but the commands pass over it.
    world->buffers.push_back(std::make_shared<FakeBuffer>("ballast", 0, false));
    world->buffers.push_back(std::make_shared<FakeBuffer>("sleepers", 2, true));
    DevMeshVertices& v = world->buffers[0]->vertices;
    v.count = 2;
    // Three floats of position take bytes 0 to 11 and the colour bytes 12 to 15, so two vertices
    // fill the 32 bytes exactly.
    v.stride = 16;
    v.positionOffset = 0;
    v.colourOffset = 12;
    v.bytes.resize(32);
    const float p[2][3] = {{1.0f, 2.0f, 3.0f}, {-1.5f, 0.0f, 8.0f}};
    const uint32_t c[2] = {0xff00ff00u, 0x12345678u};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(v.bytes.data() + i * 16, p[i], 12);
        std::memcpy(v.bytes.data() + i * 16 + 12, &c[i], 4);
    }
    // Stated vertices that do not fit the data are refused, not read.
    world->buffers[2]->vertices = v;
    // Three vertices of 16 bytes would need 48, but the copied data has 32.
    world->buffers[2]->vertices.count = 3;
    DevGameWorldRegistry::Register(world);
    auto* window = new UIWindowStitchedMeshBufferDebug();
    window->Open();
    window->SetVisible(true);
    Pump();
    UITreeView* view = window->GetTreeView();
    ASSERT_EQ(view->GetRowCount(), 3);
    const std::string first = CXString::Format("%p rails tex.bmp (3)", world->buffers[0].get()).Text();
    EXPECT_EQ(std::string(view->GetRowText(0).Text()), first);
    EXPECT_EQ(view->GetRow(0)->level, 0);
    MenuPicker picker;
    CageShellServices::Install(&picker);
    // Nothing selected: the menu gets no items and is not shown.
    picker.pick = "Hide Buffer";
    view->ShowContextMenu(CagePoint{0, 0});
    EXPECT_TRUE(picker.titles.empty());
    // Selects the three rows, including the buffer without a node, so that the commands have
    // something to skip.
    view->SetAllSelected(true);
    // The pick is still "Hide Buffer", so this call checks the titles and also posts the two hide
    // requests expected below.
    view->ShowContextMenu(CagePoint{0, 0});
    EXPECT_EQ(picker.titles, std::vector<std::string>({"Hide Buffer", "Show Buffer", "Log Buffer Vertices"}));
    picker.pick = "Show Buffer";
    view->ShowContextMenu(CagePoint{0, 0});
    // The buffer without a client node is skipped; the changes go to the world's queue.
    EXPECT_EQ(world->posts, std::vector<std::string>({"hide rails", "hide sleepers", "show rails", "show sleepers"}));
    {
        // The capture lives in its own block and is started just before the command, so it holds
        // that command's lines.
        LogCapture log;
        picker.pick = "Log Buffer Vertices";
        view->ShowContextMenu(CagePoint{0, 0});
        std::vector<std::string> lines;
        for (const auto& line : log.Take())
            lines.push_back((line.level == 1 ? "" : "! ") + line.text);
        const void* a = world->buffers[0].get();
        const void* s = world->buffers[2].get();
        // One heading and two vertices for "rails", one heading and a refusal for "sleepers",
        // nothing for "ballast". It is an assertion because the lines are indexed next.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], CXString::Format("BUFFER %p", a).Text());
        EXPECT_EQ(lines[1], CXString::Format("%p | x1.000000 y2.000000 z3.000000 cff00ff00", a).Text());
        EXPECT_EQ(lines[2], CXString::Format("%p | x-1.500000 y0.000000 z8.000000 c12345678", a).Text());
        EXPECT_EQ(lines[3], CXString::Format("BUFFER %p", s).Text());
        // Compares the start of the line; the leading "! " marks a level other than 1. The rest of
        // the wording is left open.
        EXPECT_EQ(lines[4].rfind("! UIWindowStitchedMeshBufferDebug::LogSelected> ", 0), 0u) << lines[4];
    }
    // The window keeps its buffers when the world goes; its commands then do nothing.
    std::weak_ptr<FakeBuffer> kept = world->buffers[0];
    // Drops the last owner of the world. The registry then reports none, so it does not keep a
    // world alive, while the first buffer lives on through the window.
    world.reset();
    EXPECT_EQ(DevGameWorldRegistry::GetCurrentGameWorld(), nullptr);
    EXPECT_FALSE(kept.expired());
    picker.pick = "Hide Buffer";
    view->ShowContextMenu(CagePoint{0, 0});
    CageShellServices::Install(nullptr);
    window->Close();
    // The weak pointer shows that the window held the last reference and gave it up on closing.
    EXPECT_TRUE(kept.expired());
    EXPECT_TRUE(UIWindow::IsQuitRequested());
}

// No world is registered here, so the window has to open with an empty list and still lay out its
// frame.
TEST_F(DevLists, WithoutAWorldTheBufferListIsEmpty)
{
    auto* window = new UIWindowStitchedMeshBufferDebug();
    window->Open();
    EXPECT_EQ(window->GetTreeView()->GetRowCount(), 0);
    EXPECT_EQ(window->GetBufferCount(), 0u);
    const CageRect frame = window->GetTreeView()->GetParent()->GetParent()->GetFrame();
    EXPECT_EQ(frame.top, 37);
    EXPECT_EQ(frame.left, 0);
    // The frame stretches with the window, whose client area is 450 by 250.
    EXPECT_EQ(frame.right, 450);
    EXPECT_EQ(frame.bottom, 250);
    window->Close();
}

} // namespace
