#pragma once

#include "dialogwindows/DialogWindows.h"
#include "dialogwindows/LayoutDialogWindow.h"

#include <string>

// What a test-track dialog asks of the window it shows in, the same for each
// of them: its texts, a notice as a warning over the window system (the
// window system owns it), and closing the window. Base is the dialog's
// services interface; what else it asks is the window's own.
template <class Base>
class TestTrackWindowServices : public Base
{
public:
    TestTrackWindowServices(LayoutDialogWindow& window, UIWindowSystem* system) : m_window(window), m_system(system) {}
    std::string Localise(const char* key) override { return m_window.Localise(key); }
    void ShowNotice(const std::string& text) override
    {
        new DlgWarningWindow(m_system, text, nullptr, true, "", false);
    }
    void CloseDialog() override { m_window.CloseWindow(); }

protected:
    LayoutDialogWindow& m_window;
    UIWindowSystem* const m_system;
};
