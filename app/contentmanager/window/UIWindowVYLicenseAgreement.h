#pragma once

#include "kuid/KUID.h"
#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

#include <string>
#include <vector>

class DownloadTask;
class UICageStaticText;
class UIEditTextControl;
class UIPushButton;

// Asks the user to accept the content service's terms before the listed
// assets are uploaded. The terms text is fetched from the account web site
// in the user's language and shown read-only; Accept, enabled once the text
// is in, starts the upload as a content task and closes the window; Cancel
// only closes it. Nothing records an acceptance: every upload asks again.
//
// While open the window is a task of the main thread's host, whose step
// watches the download. The owner window is disabled from construction until
// the window closes. Main thread only.
class UIWindowVYLicenseAgreement : public UIWindow, public CXTask
{
public:
    static constexpr const char* kTermsPath = "/games/gamefiles/holvar/scripts/VY_License_Text.php";
    // The kind of text asked for: the upload terms.
    static constexpr int32_t kTermsType = 1;
    // Posted to the window once the fetch has ended.
    static constexpr UINT kTermsArrivedMessage = WM_APP + 0x561;

    UIWindowVYLicenseAgreement(UIElement* owner, const std::vector<KUID>& assets);
    ~UIWindowVYLicenseAgreement() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Step() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The query of the terms page for a language.
    static std::string TermsQuery(const std::string& language);

    UIPushButton* AcceptButton() const { return m_accept; }
    UIPushButton* CancelButton() const { return m_cancel; }
    std::string TermsText() const;
    const std::vector<KUID>& Assets() const { return m_assets; }

private:
    void ShowTerms(const std::string& text, bool accepted);
    void ShowPendingTerms();

    UICageStaticText* m_prompt = nullptr;
    UIEditTextControl* m_terms = nullptr;
    UIPushButton* m_cancel = nullptr;
    UIPushButton* m_accept = nullptr;
    DownloadTask* m_download = nullptr;
    bool m_settled = false;
    // The answer, shown from the window's own message: the task host's
    // step runs under the host's lock, which drawing must not nest in.
    std::string m_pendingText;
    bool m_pendingAccepted = false;
    bool m_pending = false;
    std::vector<KUID> m_assets;
};
