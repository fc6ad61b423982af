#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "dialogs/DlgMsgBox.h"
#include "dialogs/DlgResults.h"
#include "dialogs/DlgWantSave.h"
#include "dialogs/DlgWarning.h"

#include <memory>

// The windows of the first in-game dialogs: each reads its layout, builds its
// dialog's logic over the window (the window is its DialogHost), applies what
// the logic computed to the layout's elements and shows itself. All of them
// are on screen when the constructor returns, except a warning the user has
// silenced, which answers from its constructor and closes unseen. The window
// system owns and deletes them after they close.

// "Interface/DlgMsgBox.txt": "ICON", "MESG", "BTN0", "BTN1".
class DlgMsgBoxWindow : public LayoutDialogWindow
{
public:
    DlgMsgBoxWindow(UIWindowSystem* system, const std::string& message, DlgMsgBox::Callback callback, uint32_t flags);
    DlgMsgBox& GetBox() { return *m_box; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    std::unique_ptr<DlgMsgBox> m_box;
};

// "Interface/planner/Warning.txt": "MESS", "ICON", "DONT"; accept and (not
// for a notice) cancel on the frame.
class DlgWarningWindow : public LayoutDialogWindow
{
public:
    DlgWarningWindow(UIWindowSystem* system, const std::string& text, DlgWarning::Callback callback, bool noticeOnly,
                     const std::string& suppressId, bool alwaysReport);
    DlgWarning& GetWarning() { return *m_warning; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    std::unique_ptr<DlgWarning> m_warning;
};

// "Interface/DlgWantSave.txt", or "Interface/DlgNoSave.txt" when saving is
// not offered: "MESS", "SAVE", "DONT", "CNCL". While it is open its world
// stays paused; the window system may close it only after "don't save".
class DlgWantSaveWindow : public LayoutDialogWindow
{
public:
    DlgWantSaveWindow(UIWindowSystem* system, WorldClock* world, const std::string& message,
                      DlgWantSave::Callback callback, bool offerSave);
    DlgWantSave& GetPrompt() { return *m_prompt; }
    void SetDontSaveVisible(bool visible);
    bool QueryClose() override { return m_prompt->QueryClose(); }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    std::unique_ptr<DlgWantSave> m_prompt;
};

// "Interface/DlgResults.txt": "TEXT" (the title, wrapped; each line past
// the first moves the list down by 14) and "LIST" (the log's lines in order).
class DlgResultsWindow : public LayoutDialogWindow
{
public:
    DlgResultsWindow(UIWindowSystem* system, const std::string& title, ResultsLog& log, DlgResults::Callback callback,
                     bool mayAccept);
    DlgResults& GetResults() { return *m_results; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    std::unique_ptr<DlgResults> m_results;
};
