#pragma once

#include "dialogs/DialogHost.h"

#include "image/ZelBitmap.h"
#include "kuid/KUID.h"
#include "math/ZelRect.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The thumbnail of a saved session: the view cropped to 4:3 around its
// centre and scaled down to at most 512 pixels wide.
namespace SessionThumbnail {
static constexpr float kAspect = 1.3333334f;
static constexpr int32_t kMaxWidth = 512;
Zel::Rect CropRect(int32_t width, int32_t height);
Zel::Size ScaledSize(int32_t cropWidth, int32_t cropHeight);
// Null for an image without pixels.
std::unique_ptr<Zel::Bitmap> Make(const Zel::Bitmap& view);
} // namespace SessionThumbnail

// The driver's session save dialog ("DlgSession.txt": "NAME", "LIST"; the
// frame's "VW_L" accept, "VW_R" cancel): a name, the installed sessions to
// replace, a replace prompt, and a thumbnail captured while it is hidden.
// It saves nothing; the opener's callback reads GetResult.
//
// The capture may never answer (a loader busy with another ignores the
// request): after kCaptureTimeout seconds the dialog shows without one, and
// a capture that arrives later is dropped (it could show the dialog).
//
// Threads: the world-state thread.
class DlgSession
{
public:
    using Callback = std::function<void(DlgSession&)>;
    // Opens the replace warning; the answer comes to OnReplaceAnswered.
    using WarningOpener = std::function<void(const std::string& text)>;
    struct Session
    {
        std::string name;
        KUID kuid;
    };
    struct Result
    {
        std::string name;
        KUID replace;
        const Zel::Bitmap* thumbnail;
    };
    static constexpr double kCaptureTimeout = 5.0;
    // Overlay kinds of the frame's buttons.
    static constexpr int32_t kAccept = 5, kAcceptDisabled = 6, kCancel = 7;

    DlgSession(DialogHost& host, const std::string& initialName, Callback callback, WarningOpener warning,
               double now);

    // The installed sessions (sorted by name here); the name re-selects.
    void FillSessions(std::vector<Session> sessions);
    // Element events: 1/2 from "VW_L" and "VW_R", 108 from "LIST" or "NAME".
    void OnChildEvent(const std::string& id, int32_t code);
    void SetName(const std::string& name) { m_name = name; }
    void SelectSession(int32_t index);
    void OnThumbnailCaptured(const Zel::Bitmap* image);
    void OnReplaceAnswered(bool accepted);
    // Once a frame: the capture's timeout.
    void Tick(double now);
    void Close();

    Result GetResult();
    const std::string& GetName() const { return m_name; }
    int32_t GetSelected() const { return m_selected; }
    const std::vector<Session>& GetSessions() const { return m_sessions; }
    bool IsShown() const { return m_shown; }
    bool IsAccepted() const { return m_accepted; }
    bool IsClosed() const { return m_closed; }
    int32_t GetAcceptKind() const { return m_name.empty() ? kAcceptDisabled : kAccept; }
    const Zel::Bitmap* GetThumbnail() const { return m_thumbnail.get(); }

private:
    // The list takes the name: selects the session of that name, or none.
    void MatchName();

    DialogHost& m_host;
    Callback m_callback;
    WarningOpener m_warning;
    std::string m_name;
    std::vector<Session> m_sessions;
    int32_t m_selected = -1;
    std::unique_ptr<Zel::Bitmap> m_thumbnail;
    bool m_capturing = true;
    double m_captureDeadline;
    bool m_shown = false;
    bool m_accepted = false;
    bool m_closed = false;
};
