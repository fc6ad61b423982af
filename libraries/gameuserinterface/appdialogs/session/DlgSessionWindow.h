#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "session/DlgSession.h"

#include <functional>
#include <memory>

// The session save dialog's window over "Interface/DlgSession.txt": "NAME"
// (an edit box) and "LIST" (the installed sessions, filled when the window
// opens), accept and cancel on the frame (accept disabled while the name is
// empty), hidden while the view is captured and behind the replace warning,
// which it opens itself (accept and cancel, no "don't ask again").
class DlgSessionWindow : public LayoutDialogWindow
{
public:
    using Clock = std::function<double()>;

    DlgSessionWindow(UIWindowSystem* system, const std::string& initialName, DlgSession::Callback callback,
                     std::vector<DlgSession::Session> sessions, Clock clock);
    ~DlgSessionWindow() override;
    DlgSession& GetDialog() { return *m_dialog; }
    // The world's loader hands the capture here (null: none).
    void OnThumbnailCaptured(const Zel::Bitmap* image);
    void UpdateFrame() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    void Apply();
    void OpenReplaceWarning(const std::string& text);

    Clock m_clock;
    UIWindowSystem* m_system;
    std::unique_ptr<DlgSession> m_dialog;
    // Expires with the window, so a warning answered later finds it gone.
    std::shared_ptr<DlgSessionWindow*> m_alive;
    bool m_ready = false;
};
