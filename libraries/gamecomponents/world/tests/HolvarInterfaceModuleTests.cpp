/*
 * Feeds raw input events to an interface module and compares what reaches its window system with
 * an expected list of text lines. Windows installs itself as the service that creates the window
 * system, so it has to exist before the module; the recorder it hands out appends to a log that
 * Windows owns and that outlives the module. Pointer tests alternate OnPointer with a latch, which
 * stands for the end of a frame. The remaining tests cover resizing, close requests posted to the
 * owner window, and windows handed from one system to another.
 */
#include "modules/HolvarInterfaceModule.h"
#include "modules/W2WindowSystem.h"
#include "state/W2OwnerWindow.h"
#include "state/W2WorldServices.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXMessageTarget.h"

#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moduletest {

// A window system that writes down every event it is sent.
struct RecordingWindows : W2WindowSystem
{
    using W2WindowSystem::W2WindowSystem;
    // Borrowed from Windows and set after construction; until then Say drops its lines.
    std::vector<std::string>* log = nullptr;
    void Say(const std::string& line)
    {
        if (log)
            log->push_back(line);
    }
    // One line holds the key, the down flag, the zero field and four modifier digits: "key 65 1 0
    // 1010" is key 65 pressed with the first and third modifiers set.
    void OnKey(const W2KeyEvent& e) override
    {
        Say("key " + std::to_string(e.key) + " " + std::to_string(e.down) + " " + std::to_string(e.zero) + " " +
            std::to_string(e.modifiers[0]) + std::to_string(e.modifiers[1]) + std::to_string(e.modifiers[2]) +
            std::to_string(e.modifiers[3]));
    }
    void OnChar(uint32_t c) override { Say("char " + std::to_string(c)); }
    void OnMouseButton(int32_t p, float x, float y, uint32_t b) override
    {
        // Coordinates are cut to whole numbers to keep the expected lines exact; the last number
        // is the button state.
        Say("button " + std::to_string(p) + " " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
            std::to_string(b));
    }
    void OnPointerMotion(int32_t p, float dx, float dy, uint32_t b) override
    {
        Say("motion " + std::to_string(p) + " " + std::to_string(int(dx)) + "," + std::to_string(int(dy)) + " " +
            std::to_string(b));
    }
    // Scaled by 100 before the cut to an integer, since a wheel amount of 0.25 would otherwise be
    // logged as 0.
    void OnWheel(float amount) override { Say("wheel " + std::to_string(int(amount * 100.0f))); }
    void OnScreenResize(float w, float h) override { Say("resize " + std::to_string(int(w)) + "x" + std::to_string(int(h))); }
    void CloseContextMenus() override { Say("close menus"); }
    void TearDown() override
    {
        Say("tear down");
        // The base class still does its own teardown; the override only adds a line before it.
        W2WindowSystem::TearDown();
    }
};

// Installed for the lifetime of the object and replaced by null at its end, so one test's services
// do not reach into the next.
struct Windows : W2WindowSystemServices
{
    std::vector<std::string> log;
    Windows() { W2WindowSystemServices::Install(this); }
    ~Windows() override { W2WindowSystemServices::Install(nullptr); }
    std::unique_ptr<W2WindowSystem> Create(HolvarInterfaceModule& module, W2WorldState* world) override
    {
        auto windows = std::make_unique<RecordingWindows>(&module, world);
        windows->log = &log;
        return windows;
    }
};

struct Scripts : W2WorldScriptServices
{
    std::vector<std::string> messages;
    Scripts() { W2WorldScriptServices::Install(this); }
    ~Scripts() override { W2WorldScriptServices::Install(nullptr); }
    void PostInterfaceMessage(W2WorldState&, const char* major, const char* minor) override
    {
        // Major and minor are joined by a comma, as in "Interface,LayoutChanged".
        messages.push_back(std::string(major) + "," + minor);
    }
};

TEST(HolvarInterfaceModule, KeysTextAndWheelReachTheWindowSystem)
{
    Windows windows;
    HolvarInterfaceModule module(nullptr);
    ASSERT_NE(module.GetWindowSystem(), nullptr);
    // The flags 0x12 show as 1010 and 0x41 as 0101, so the two calls together cover all four
    // modifiers. The module keeps the flags of the latest key event.
    module.OnKey(65, true, 0x10 | 0x02);
    module.OnKey(66, false, 0x40 | 0x01);
    EXPECT_EQ(module.GetModifierFlags(), 0x41u);
    // Two bytes, three bytes, four bytes; a stray continuation byte ends it.
    module.OnText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x82\x80z");
    // Only the call with 1 leaves a line: 2.5 arrives as 0.25 and is logged as 25. The calls with
    // 0 and 2 leave none.
    module.OnWheel(1, 2.5);
    module.OnWheel(0, 2.5);
    module.OnWheel(2, 2.5);
    // C3 A9 decodes to 233, E2 82 AC to 8364 and F0 9F 9A 82 to 128642. The z after the stray 80
    // is missing, because decoding stops there and does not resume.
    EXPECT_EQ(windows.log, (std::vector<std::string>{"key 65 1 0 1010", "key 66 0 0 0101", "char 97", "char 233",
                                                     "char 8364", "char 128642", "wheel 25"}));
    // Overlong forms and surrogates do not decode.
    windows.log.clear();
    // C0 AF is a two-byte spelling of the slash, which fits in one byte. The valid x after it is
    // dropped as well.
    module.OnText("\xC0\xAFx");
    // ED A0 80 would be D800, the first surrogate.
    module.OnText("\xED\xA0\x80x");
    // A three-byte sequence that ends after its second byte.
    module.OnText("\xE2\x82");
    EXPECT_TRUE(windows.log.empty());
}

TEST(HolvarInterfaceModule, APressAndReleaseInOneFrameShowForExactlyOneFrame)
{
    Windows windows;
    HolvarInterfaceModule module(nullptr);
    module.OnPointer(10, 20, 0, 0);
    module.OnPointer(30, 50, 0, 4);
    // The state is 1 on the press and 2 on the release. The 20,30 covered between the two calls is
    // not reported as a motion.
    EXPECT_EQ(windows.log, (std::vector<std::string>{"button 0 10,20 1", "motion 0 10,20 1", "button 0 30,50 2"}));
    windows.log.clear();
    // The latch turns the released state 2 into 0 and reports it, so the release was visible until
    // the end of the frame.
    module.UpdateInFence(0.02f); // latches
    EXPECT_EQ(module.GetPointers().at(0).buttons, 0u);
    EXPECT_EQ(windows.log, (std::vector<std::string>{"button 0 30,50 0"}));
    EXPECT_FALSE(module.IsPointerDown(0));
}

TEST(HolvarInterfaceModule, DragsReportTheDistanceFromThePressUnlessCaptured)
{
    Windows windows;
    HolvarInterfaceModule module(nullptr);
    module.OnPointer(100, 100, 0, 5); // moved, nothing down
    module.OnPointer(100, 100, 0, 1); // press
    module.OnPointer(110, 105, 0, 1); // drag: still down, no change of buttons
    module.LatchPointerButtons();
    module.OnPointer(120, 110, 0, 1);
    module.LatchPointerButtons();
    // Measured from the press at 100,100 to 120,110; the step since the previous event would have
    // been 10,5. State 3 is a button held down.
    EXPECT_EQ(windows.log.back(), "motion 0 20,10 3");
}

TEST(HolvarInterfaceModule, CapturedPointersReportMotionFrameByFrame)
{
    Windows windows;
    HolvarInterfaceModule module(nullptr);
    module.OnPointer(100, 100, 0, 5);
    module.OnPointer(100, 100, 0, 1);
    module.SetPointerCaptured(0, true);
    EXPECT_TRUE(module.IsPointerCaptured(0));
    module.OnPointer(110, 100, 0, 1);
    EXPECT_EQ(windows.log.back(), "motion 0 10,0 3");
    module.LatchPointerButtons();
    // The latch makes the current position the new starting point, so a pointer at rest reports
    // 0,0.
    EXPECT_EQ(windows.log.back(), "motion 0 0,0 3");
    module.OnPointer(115, 100, 0, 1);
    module.LatchPointerButtons();
    // 115 less the latched 110 gives 5; without capture it would be 15, the distance from the
    // press.
    EXPECT_EQ(windows.log.back(), "motion 0 5,0 3");
    module.SetPointerCaptured(0, false);
    EXPECT_FALSE(module.IsPointerCaptured(0));
    // Pointer 7 has had no event; asking about it answers false.
    EXPECT_FALSE(module.IsPointerCaptured(7));
}

TEST(HolvarInterfaceModule, SecondaryButtonAndStoredPositions)
{
    Windows windows;
    HolvarInterfaceModule module(nullptr);
    // Before any pointer event: the centre of the window system.
    module.OnResize(800, 600);
    // Neither value is a possible result here, so a call that left them untouched would fail the
    // checks.
    float x = -1, y = -1;
    module.GetStoredPosition(0, x, y);
    EXPECT_EQ(x, 400.0f);
    EXPECT_EQ(y, 300.0f);
    windows.log.clear();
    module.OnSecondaryButton(0, true);
    EXPECT_TRUE(windows.log.empty()) << "button 0 is not the secondary button";
    module.OnSecondaryButton(1, true);
    EXPECT_TRUE(module.IsPointerDown(0));
    // The secondary button has states of its own, 4 on the press and 8 on the release. No position
    // was reported yet, so the event carries 0,0 and not the centre.
    EXPECT_EQ(windows.log.front(), "button 0 0,0 4");
    module.OnSecondaryButton(1, false);
    EXPECT_EQ(module.GetPointers().at(0).buttons, 8u);
    module.GetStoredPosition(0, x, y);
    // The button event created pointer 0, so its own stored 0 now replaces the fallback of 800 / 2
    // = 400.
    EXPECT_EQ(x, 0.0f);
    module.GetStoredPosition(9, x, y);
    EXPECT_EQ(x, 400.0f) << "no pointer 9: the centre";
}

TEST(HolvarInterfaceModule, ResizeRefitsAndTellsTheScriptsAndDestructionTearsDown)
{
    Windows windows;
    Scripts scripts;
    auto world = worldtest::StartedWorld("IView3D");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        auto module = std::make_unique<HolvarInterfaceModule>(world.get());
        module->OnResize(640, 480);
        EXPECT_EQ(module->GetWindowSystem()->GetWidth(), 640.0f);
        EXPECT_EQ(module->GetWindowSystem()->GetHeight(), 480.0f);
        // Destroyed here, on the world's thread, so that the closing of menus and the teardown are
        // logged before the list is compared.
        module.reset();
    }));
    EXPECT_EQ(windows.log, (std::vector<std::string>{"resize 640x480", "close menus", "tear down"}));
    EXPECT_EQ(scripts.messages, (std::vector<std::string>{"Interface,LayoutChanged"}));
}

struct Owner : W2OwnerWindow, CXMessageTarget
{
    CXMessageTarget* GetMessageTarget() override { return this; }
};

TEST(HolvarInterfaceModule, ACloseRequestIsPostedOnceAndNeverWithoutAnOwnerWindow)
{
    Windows windows;
    // Declared before the world that keeps a pointer to it, so it is destroyed after the world.
    Owner owner;
    W2WorldState world(nullptr, nullptr, &owner, CXString("UIWindowHolvarGame"));
    // The queue is shared by the whole process, so the test compares with the count before it and
    // does not expect zero.
    const uint64_t before = CXMessagePostTask::Get().PendingCount();
    ASSERT_TRUE(worldtest::OnWorldThread(world, [&] {
        HolvarInterfaceModule module(&world);
        module.OnCloseWindow();
        // The first request is still pending, so this one adds no second message.
        module.OnCloseWindow();
        EXPECT_TRUE(module.IsCloseRequested());
    }));
    EXPECT_EQ(CXMessagePostTask::Get().PendingCount(), before + 1);
    // Without an owner window nothing is posted.
    auto headless = worldtest::StartedWorld("IView3D");
    ASSERT_TRUE(worldtest::OnWorldThread(*headless, [&] {
        HolvarInterfaceModule module(headless.get());
        module.RequestClose(CXString("close-window"));
        EXPECT_FALSE(module.IsCloseRequested());
    }));
    EXPECT_EQ(CXMessagePostTask::Get().PendingCount(), before + 1);
    world.RequestStop();
}

TEST(W2WindowSystem, SurvivingWindowsAreTakenInTheirOrder)
{
    W2WindowSystem from(nullptr, nullptr), to(nullptr, nullptr);
    // Plain pointers remain valid as identities, since moving a unique_ptr does not move the
    // window.
    std::vector<W2Window*> made;
    for (bool survives : {true, false, true}) {
        auto window = std::make_unique<W2Window>();
        window->SetSurvivesModuleChange(survives);
        made.push_back(window.get());
        from.AddWindow(std::move(window));
    }
    to.AttachWindows(from.TakeSurvivingWindows());
    ASSERT_EQ(to.GetWindows().size(), 2u);
    EXPECT_EQ(to.GetWindows()[0].get(), made[0]);
    EXPECT_EQ(to.GetWindows()[1].get(), made[2]);
    // Taking the survivors leaves the others with their old owner: the second window stays behind.
    ASSERT_EQ(from.GetWindows().size(), 1u);
    EXPECT_EQ(from.GetWindows()[0].get(), made[1]);
}

} // namespace moduletest
