#pragma once

#include "dialogs/DialogHost.h"

#include <functional>
#include <string>

// A warning or notice with an accept button and, unless a plain notice, a
// cancel button. A warning with a suppress id offers "don't show again":
// once accepted with it ticked, later warnings of that id are answered at
// once, unseen, for the rest of the run. The callback runs when the user
// accepts (or the warning was suppressed), and also otherwise with
// alwaysReport.
class DlgWarning
{
public:
    using Callback = std::function<void(DlgWarning&)>;
    static constexpr int32_t kAccept = 5, kCancel = 7, kNone = 0;

    DlgWarning(DialogHost& host, const std::string& text, Callback callback, bool noticeOnly,
               const std::string& suppressId, bool alwaysReport);

    void OnChildEvent(const std::string& id, int32_t code);
    void Answer(bool cancelled);
    void Close();
    // True when the warning is to be shown.
    bool CloseIfSuppressed();
    void SetDontShowTicked(bool ticked) { m_dontShow = ticked; }

    bool IsAccepted() const { return m_accepted; }
    bool IsShown() const { return m_shown; }
    bool IsClosed() const { return m_closed; }
    bool IsDontShowVisible() const { return m_dontShowVisible; }
    int32_t GetLeftOverlay() const { return m_left; }
    int32_t GetRightOverlay() const { return m_right; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }

    // The reset of the help pop-ups ("reset-help-popups/"): every warning shows again.
    static void ResetSuppressed();
    static bool IsSuppressed(const std::string& id);

private:
    DialogHost& m_host;
    Callback m_callback;
    bool m_notice;
    std::string m_text;
    std::string m_suppressId;
    bool m_alwaysReport;
    bool m_accepted = false;
    bool m_shown = false;
    bool m_closed = false;
    bool m_dontShow = false;
    bool m_dontShowVisible = false;
    int32_t m_left = kAccept, m_right = kCancel;
    float m_width = 0.0f, m_height = 0.0f;
};
