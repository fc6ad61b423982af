/*
 * Exercises the client window manager with real windows and messages of the window layer, and the
 * platform's last-error line. A recording handler is stored in a window's extra bytes and usually
 * also added to the manager; the tests then send or post messages and compare what it recorded
 * with what the manager returned. The fixture removes the process-wide manager and empties the
 * message queue after each test, so that one test's leftovers cannot reach the next.
 */
#include "ClientWindowManager.h"
#include "RenderPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace E2;

namespace {

// Notes each message and answers 42, a value the default procedure does not give for the probe
// message. The result is written even when take is false, which lets a test see that a declined
// answer is dropped.
struct RecordingHandler : ClientWindowHandler
{
    std::vector<UINT> messages;
    // A list shared by several handlers, so that their order shows; null records nothing. Not
    // owned.
    std::vector<std::string>* steps = nullptr;
    std::string name;
    bool take = true;
    bool HandleMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT* result) override
    {
        messages.push_back(message);
        *result = 42;
        return take;
    }
    void OnUpdate(float) override
    {
        if (steps)
            steps->push_back(name);
    }
};

HWND MakeRenderWindow(ClientWindowHandler* handler)
{
    HWND window = CreateWindowExW(0, ClientWindowManagerWin32::kClassName, u"render", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                  64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set after creation, so the handler does not see the messages sent while the window is being
    // made. Offset 0 is the start of the class's 8 extra bytes, room for one 64-bit pointer.
    if (window)
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(handler));
    return window;
}

// From the range for an application's own messages, to which DefWindowProcW answers 0.
constexpr UINT kProbe = WM_USER + 7;

class WindowManagerTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends the test early. Where the test has already destroyed the
    // manager, this is a second call with nothing left to destroy.
    void TearDown() override
    {
        DestroyClientWindowManager();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

} // namespace

TEST_F(WindowManagerTest, RegistersTheRenderWindowClassAndUnregistersIt)
{
    ASSERT_TRUE(CreateClientWindowManager());
    ClientWindowManagerWin32* manager = ClientWindowManagerWin32::Get();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsClassRegistered());
    EXPECT_STREQ(manager->GetName().Text(), "MainMessagePump");
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), ClientWindowManagerWin32::kClassName, &wc));
    EXPECT_EQ(wc.style, CS_OWNDC);
    // The space that holds the handler's pointer.
    EXPECT_EQ(wc.cbWndExtra, 8);
    EXPECT_EQ(wc.lpfnWndProc, &ClientWindowManagerWin32::WindowProc);
    DestroyClientWindowManager();
    EXPECT_EQ(ClientWindowManagerWin32::Get(), nullptr);
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), ClientWindowManagerWin32::kClassName, &wc));
}

TEST_F(WindowManagerTest, AFailedRegistrationLeavesTheOtherClassInPlace)
{
    // Someone else holds the name: registration fails, the flag stays clear,
    // and the manager's end does not take the other's class away.
    WNDCLASSEXW other = {};
    other.cbSize = sizeof(other);
    other.lpfnWndProc = &DefWindowProcW;
    other.hInstance = GetModuleHandleW(nullptr);
    other.lpszClassName = ClientWindowManagerWin32::kClassName;
    ASSERT_TRUE(RegisterClassExW(&other));
    // The line expected below comes from E2PlatformWin32, so a platform has to exist before the
    // registration fails.
    ASSERT_TRUE(E2PlatformCreate(nullptr));
    {
        // A local manager, so that its destructor has run by the time the class is looked up again
        // below.
        ClientWindowManagerWin32 manager;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.Init());
        const std::string reported = ::testing::internal::GetCapturedStderr();
        // Searches instead of comparing, so other output on stderr does not matter.
        EXPECT_NE(reported.find("GetLastError(1410) returned: Class already exists.\n"), std::string::npos)
            << reported;
        EXPECT_FALSE(manager.IsClassRegistered());
    }
    // The process-wide path meets the same taken name: it returns false and leaves no instance
    // behind.
    EXPECT_FALSE(CreateClientWindowManager());
    EXPECT_EQ(ClientWindowManagerWin32::Get(), nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), ClientWindowManagerWin32::kClassName, &wc));
    // Frees the name again; otherwise later tests could not register their class.
    EXPECT_TRUE(UnregisterClassW(ClientWindowManagerWin32::kClassName, GetModuleHandleW(nullptr)));
    E2PlatformDestroy();
}

TEST(E2PlatformTest, TheLastErrorLineIsBoundedAndLeavesTheContextOut)
{
    E2PlatformWin32 platform(nullptr);
    ASSERT_TRUE(platform.Init());
    ASSERT_NE(platform.GetPlatformData(), nullptr);
    // A zero code, a known one and one without a text of its own.
    const struct
    {
        DWORD code;
        const char* line;
    } cases[] = {
        {0, "GetLastError(0) returned: The operation completed successfully.\n"},
        {1411, "GetLastError(1411) returned: Class does not exist.\n"},
        {99999, "GetLastError(99999) returned: Unknown error.\n"},
    };
    for (const auto& c : cases) {
        SetLastError(c.code);
        ::testing::internal::CaptureStderr();
        platform.ReportLastError("the context");
        // An exact comparison, so the context text would fail the test if it appeared in the line.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST_F(WindowManagerTest, MessagesGoToTheWindowsOwnHandlerElseToTheDefault)
{
    ASSERT_TRUE(CreateClientWindowManager());
    ClientWindowManagerWin32* manager = ClientWindowManagerWin32::Get();
    RecordingHandler listed;
    RecordingHandler unlisted;
    // Only the first handler is added. The second one's pointer sits in its window all the same,
    // which shows that the pointer alone is not enough to receive messages.
    manager->AddHandler(&listed);
    HWND mine = MakeRenderWindow(&listed);
    HWND stranger = MakeRenderWindow(&unlisted);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(stranger, nullptr);

    EXPECT_EQ(SendMessageW(mine, kProbe, 0, 0), 42);
    EXPECT_EQ(SendMessageW(stranger, kProbe, 0, 0), 0); // DefWindowProcW
    EXPECT_TRUE(unlisted.messages.empty());
    listed.take = false;
    EXPECT_EQ(SendMessageW(mine, kProbe, 0, 0), 0); // declined: the default answers

    // Posted messages reach it through the pump, which goes on.
    listed.messages.clear();
    // The list was emptied as well, because the messages sent directly above were recorded too and
    // would spoil the count of one.
    listed.take = true;
    ASSERT_TRUE(PostMessageW(mine, kProbe, 1, 2));
    EXPECT_EQ(manager->Update(0.1f), 0);
    EXPECT_EQ(std::count(listed.messages.begin(), listed.messages.end(), kProbe), 1);
    // The handler is a local and the manager lives until TearDown, so it is taken out before it
    // goes out of scope.
    manager->RemoveHandler(&listed);
    DestroyWindow(mine);
    DestroyWindow(stranger);
}

TEST_F(WindowManagerTest, SystemCommandsAndQuitStopThePump)
{
    ASSERT_TRUE(CreateClientWindowManager());
    ClientWindowManagerWin32* manager = ClientWindowManagerWin32::Get();
    RecordingHandler handler;
    manager->AddHandler(&handler);
    HWND window = MakeRenderWindow(&handler);
    ASSERT_NE(window, nullptr);

    // Each row gives a posted message, what Update must return, whether the handler then sees
    // WM_CLOSE and whether it sees the message itself. The four stopping commands return 2 and are
    // not dispatched; only SC_CLOSE turns into a WM_CLOSE.
    const struct
    {
        UINT message;
        WPARAM wParam;
        int32_t result;
        bool closes;
        bool dispatched;
    } cases[] = {
        {WM_SYSCOMMAND, SC_CLOSE, 2, true, false},
        {WM_SYSCOMMAND, SC_KEYMENU, 2, false, false},
        {WM_SYSCOMMAND, 0xF140, 2, false, false},
        {WM_SYSCOMMAND, 0xF170, 2, false, false},
        {WM_SYSCOMMAND, SC_CLOSE + 1, 0, false, true}, // only exact values stop it
        {kProbe, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        handler.messages.clear();
        ASSERT_TRUE(PostMessageW(window, c.message, c.wParam, 0));
        EXPECT_EQ(manager->Update(0.0f), c.result) << std::hex << c.wParam;
        // The handler takes WM_CLOSE, so the default procedure does not destroy the window and the
        // remaining rows can still use it.
        const bool closed = std::count(handler.messages.begin(), handler.messages.end(), WM_CLOSE) == 1;
        EXPECT_EQ(closed, c.closes) << std::hex << c.wParam;
        const bool dispatched = std::count(handler.messages.begin(), handler.messages.end(), c.message) == 1;
        EXPECT_EQ(dispatched, c.dispatched) << std::hex << c.wParam;
    }
    PostQuitMessage(0);
    // The quit message is consumed by this call, which is why the next Update returns 0.
    EXPECT_EQ(manager->Update(0.0f), ClientWindowManager::kStop);
    EXPECT_EQ(manager->Update(0.0f), 0); // nothing left
    manager->RemoveHandler(&handler);
    DestroyWindow(window);
}

TEST_F(WindowManagerTest, HandlersStepInListOrder)
{
    ASSERT_TRUE(CreateClientWindowManager());
    ClientWindowManagerWin32* manager = ClientWindowManagerWin32::Get();
    std::vector<std::string> steps;
    RecordingHandler a;
    RecordingHandler b;
    a.name = "a";
    b.name = "b";
    a.steps = b.steps = &steps;
    // Added in the order b, a, so that a list sorted by name would fail the comparison.
    manager->AddHandler(&b);
    manager->AddHandler(&a);
    manager->AddHandler(&b); // once only
    EXPECT_EQ(manager->Step(0.016f), 0);
    // The repeated add of b left a single entry in its first place; two entries would give b, a,
    // b.
    EXPECT_EQ(steps, (std::vector<std::string>{"b", "a"}));
    manager->RemoveHandler(&b);
    EXPECT_FALSE(manager->HasHandler(&b));
    EXPECT_EQ(manager->Step(0.016f), 0);
    // The list still holds the first step's b and a; the second step added only a.
    EXPECT_EQ(steps, (std::vector<std::string>{"b", "a", "a"}));
    // Both handlers are out of the manager before they and the steps list are destroyed.
    manager->RemoveHandler(&a);
}
