#pragma once
// The toolkit tests' fixture and the small elements they drive: a recording
// owner-drawn control, a push button over the system "Button" class and a
// window that counts what it hears.

#include <string>
#include <vector>

#include "Win32Controls.h"
#include "Win32TestSupport.h"
#include "native/NativeUIElement.h"
#include "native/UIControl.h"
#include "owner/UIActionEvent.h"
#include "owner/UICustomControl.h"
#include "toplevel/UIWindow.h"
#include "tree/UIElement.h"

namespace cagetest {

// Heard messages, shared by the recording elements of one test.
struct Journal
{
    std::vector<std::string> lines;
    void Add(const std::string& line) { lines.push_back(line); }
};

class RecordingControl : public UICustomControl
{
public:
    explicit RecordingControl(Journal* journal, int32_t mode = kBuffered) : m_journal(journal) { SetDrawingMode(mode); }
    void MouseEvent(CagePoint p, int32_t modifiers, int32_t kind) override
    {
        m_journal->Add("mouse " + std::to_string(kind) + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " m" +
                       std::to_string(modifiers));
        UICustomControl::MouseEvent(p, modifiers, kind);
    }
    bool TextInput(const char16_t* text, int32_t bytes, int32_t) override
    {
        m_journal->Add("text " + std::to_string(static_cast<int>(text[0])) + " " + std::to_string(bytes));
        return true;
    }
    void Scroll(CagePoint lines) override
    {
        m_journal->Add("scroll " + std::to_string(lines.x) + "," + std::to_string(lines.y));
    }
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        if (message.Is("action-event")) {
            const auto& e = static_cast<const UIActionEvent&>(message);
            m_journal->Add("action " + std::to_string(e.kind) + " code " + std::to_string(e.code) + " wheel " +
                           std::to_string(e.wheel));
        }
        UICustomControl::HandleMessage(result, message);
    }

private:
    Journal* m_journal;
};

// A native push button: BN_CLICKED becomes "click".
class TestPushButton : public UIControl
{
public:
    void CreateControlWindow() override { CreateSystemWindow(WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, u"Push"); }
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == m_hwnd && HIWORD(wParam) == BN_CLICKED) {
            RaiseMessage("click");
            return 0;
        }
        return UIControl::WndProc(msg, wParam, lParam);
    }
};

class RecordingWindow : public UIWindow
{
public:
    explicit RecordingWindow(Journal* journal) : m_journal(journal) {}
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        m_journal->Add(std::string("window ") + message.Name().Text() +
                       (message.Subject() == this ? "" : " from child"));
        if (message.Is("click")) {
            result = CXResultOK;
            return;
        }
        UIWindow::HandleMessage(result, message);
    }

private:
    Journal* m_journal;
};

class CageTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
    }
    void TearDown() override
    {
        // Windows close through the toolkit before the layer's clean-up.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        Win32Test::TearDown();
    }
    // An open, shown window with the client rectangle at (x, y), w by h.
    template <class Window = UIWindow, class... Args>
    Window* OpenWindow(int x, int y, int w, int h, Args... args)
    {
        auto* window = new Window(args...);
        window->SetTitled(false);
        window->SetHasMenuBar(false);
        window->Open();
        window->SetAnchors(x, y, x + w, y + h, 0, 0);
        window->SetVisible(true);
        win32test::Pump();
        return window;
    }
    // Outlives the windows of the test, which TearDown closes.
    Journal journal;

    POINT ScreenOf(UIElement* element, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(GetNativeWindow(element), &p);
        return p;
    }
};

} // namespace cagetest
