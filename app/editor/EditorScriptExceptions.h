#pragma once

#include "exceptions/DlgException.h"

#include <string>
#include <vector>

class DialogRect;
class DlgExceptionNotify;
class DlgExceptionWindow;
class EditorRouteSession;
class UIWindowSystem;

// The edited world's script exceptions in the editor's window, as the
// drive's HUD shows a drive's: each step hands over the log as the step's
// job read it. A log that changed and is not empty shows the notice's icon
// (DlgExceptionNotify) near the window's lower right, flashing for a second
// at most once a second; an emptied log hides it. A click on the icon hides
// it and opens the exception dialog (DlgExceptionWindow) over the log, one
// at a time; the log holds its notices back while the dialog is open.
//
// Threads: the game world's thread, which owns the windows; the log is read
// and its dialog flag set in the session's jobs (EditorRouteSession::Run).
class EditorScriptExceptions final : public ScriptExceptionSource
{
public:
    // The notice's place from the window's lower right corner.
    static constexpr float kRightInset = 38.0f, kBottomInset = 220.0f;

    EditorScriptExceptions(EditorRouteSession& session, UIWindowSystem* system);
    // Closes its windows; the window system deletes them at its next update,
    // which must come while the session is there.
    ~EditorScriptExceptions() override;
    EditorScriptExceptions(const EditorScriptExceptions&) = delete;
    EditorScriptExceptions& operator=(const EditorScriptExceptions&) = delete;

    // The log as this step read it; now is the interface clock (seconds).
    void Follow(std::vector<ScriptExceptionRecord> records, double now);
    // The window's size changed.
    void Place(float width, float height);
    // The icon's click: opens the dialog over a log with entries.
    bool OpenDialog();
    void CloseWindows();

    bool IsNoticeVisible() const;
    DlgExceptionNotify* GetNotice() const;
    DlgExceptionWindow* GetWindow() const { return m_window; }

    std::vector<ScriptExceptionRecord> GetExceptionRecords() override;
    void SetExceptionDialogOpen(bool open) override;

private:
    void OnNoticeEvent(const std::string& id, int32_t code);

    EditorRouteSession& m_session;
    UIWindowSystem* m_system;
    std::vector<ScriptExceptionRecord> m_records;
    DialogRect* m_notice = nullptr; // a DlgExceptionNotify; its close clears this
    DlgExceptionWindow* m_window = nullptr; // deleted by the window system; its dialog's end clears this
    double m_nextFlash = -1.0;
};
