/*
 * Runs a small terms dialog around one download. Open builds the controls, requests the page and
 * then attaches the window to the main task host, whose Step waits for the download to end. Step
 * settles the outcome once, stores it in the pending fields and posts a message; the window
 * procedure then shows the text and, on success, enables Accept. Without a download manager or a
 * request, the same path ends in the failure text with Accept still disabled. Close and the
 * destructor both detach the task and release the download.
 */
#include "window/UIWindowVYLicenseAgreement.h"
#include "window/ContentWindowParts.h"

#include "tasks/ContentDownloadServices.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "dbtasks/KOBSaveTasks.h"
#include "download/DownloadManager.h"
#include "index/AssetIndex.h"
#include "labels/UICageStaticText.h"
#include "net/CXURL.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXTaskHost.h"
#include "io/ZelURL.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using ContentWindowParts::Localised;
using ContentWindowParts::Add;

// Terms pages are small; anything larger is not a terms page.
constexpr std::streamoff kMaxTermsBytes = 1 << 20;

// The size is taken by seeking to the end before anything is read, so an oversized file never
// reaches memory. Exactly 1048576 bytes still passes; one more is refused.
bool ReadTerms(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxTermsBytes)
        return false;
    in.seekg(0, std::ios::beg);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

// For "en" this gives "?lang=en&type=1".
std::string UIWindowVYLicenseAgreement::TermsQuery(const std::string& language)
{
    // The language comes from the settings: escaped, so it cannot add fields.
    return std::string("?lang=") + std::string(Zel::URLEscape(language.c_str()).View()) +
           "&type=" + std::to_string(kTermsType);
}

UIWindowVYLicenseAgreement::UIWindowVYLicenseAgreement(UIElement* owner, const std::vector<KUID>& assets)
    : CXTask("UIWindowVYLicenseAgreement"), m_assets(assets)
{
    SetHasMenuBar(false);
    const CageRect frame = GetFrame();
    SetAnchors(frame.left, frame.top, frame.left + 400, frame.top + 400, 0, 0);
    SetText(Localised("$cm_dlg_vylicense_title"));
    if (owner) {
        if (auto* window = dynamic_cast<UIWindow*>(owner))
            CenterOver(window);
        owner->AddChild(this);
        if (auto* window = dynamic_cast<UIWindow*>(owner))
            window->SetEnabled(false);
    }
    SetResizable(false);
}

// Covers a window destroyed without Close. After Close the download pointer is already null, so it
// is not released twice.
UIWindowVYLicenseAgreement::~UIWindowVYLicenseAgreement()
{
    if (m_download) {
        if (DownloadManager* manager = ContentDownloadServices::Manager())
            manager->ReleaseDownload(m_download, true);
        m_download = nullptr;
    }
    if (Host())
        CXMainTaskHost().Detach(this);
}

void UIWindowVYLicenseAgreement::Open()
{
    UIWindow::Open();
    auto* parent = dynamic_cast<UIWindow*>(GetParent());
    if (parent)
        CenterOver(parent);
    // With a width of 400 Cancel spans 310 to 390 and Accept 218 to 298, which leaves a gap of 12.
    const int32_t w = GetFrame().right - GetFrame().left;
    m_prompt = Add<UICageStaticText>(this, 10, 8, 390, 50);
    m_prompt->SetWrapping(true);
    m_prompt->SetText(Localised("$eula_prompt_tsy"));
    m_terms = new UIEditTextControl();
    m_terms->SetMultiLine(true);
    m_terms->Open();
    AddChild(m_terms);
    m_terms->SetAnchors(10, 65, 390, 340, 0, 0);
    m_terms->SetText(Localised("$eula_downloading"));
    m_terms->SetEditable(false);
    m_cancel = Add<UIPushButton>(this, w - 90, 360, w - 10, 380);
    m_cancel->SetText(Localised("$eula_cancel"));
    m_accept = Add<UIPushButton>(this, w - 182, 360, w - 102, 380);
    m_accept->SetText(Localised("$eula_accept"));
    m_accept->SetEnabled(false);

    const std::string language(KOBGetSettingString("internet", "language").TextOrEmpty());
    if (DownloadManager* manager = ContentDownloadServices::Manager()) {
        CXURL url = manager->GetWebHost();
        url.SetPath(kTermsPath);
        const std::string query = TermsQuery(language);
        // A query that does not fit the URL's fixed buffer with its terminator is not sent at all,
        // rather than cut short. m_download then stays null and the first step shows the failure
        // text.
        if (query.size() < sizeof url.query) {
            std::snprintf(url.query, sizeof url.query, "%s", query.c_str());
            m_download = manager->RequestDownload(url, 0, -1);
        }
    }
    // Attached last, so that Step finds the controls and the download already set up.
    CXMainTaskHost().Attach(this);
}

void UIWindowVYLicenseAgreement::Close()
{
    // Detached first, so the host no longer steps the window while its download and controls are
    // given up.
    if (Host())
        CXMainTaskHost().Detach(this);
    if (m_download) {
        if (DownloadManager* manager = ContentDownloadServices::Manager())
            manager->ReleaseDownload(m_download, true);
        m_download = nullptr;
    }
    // Step, HandleMessage and ShowPendingTerms test these pointers, so a click or a terms message
    // that arrives after the close does nothing.
    m_prompt = nullptr;
    m_terms = nullptr;
    m_cancel = nullptr;
    m_accept = nullptr;
    if (auto* owner = dynamic_cast<UIWindow*>(GetParent()))
        owner->SetEnabled(true);
    UIWindow::Close();
}

void UIWindowVYLicenseAgreement::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && m_cancel && message.Subject() == m_cancel) {
        result = CXResultOK;
        RequestClose();
        return;
    }
    if (message.Is("click") && m_accept && message.Subject() == m_accept) {
        result = CXResultOK;
        // The button is enabled only once the terms are shown.
        if (!m_accept->IsEnabled())
            return;
        KOBUploadDescription description;
        description.assets = m_assets;
        KOBTaskHolvarContent::StartWithWindow(Localised("$cm_downloads_uploading"), new KOBTaskUpload(description),
                                              false);
        RequestClose();
        return;
    }
    UIWindow::HandleMessage(result, message);
}

void UIWindowVYLicenseAgreement::Step()
{
    // The outcome is settled once per window; later steps return here.
    if (m_settled || !m_terms)
        return;
    // Only a running download is waited for. A null one falls through and is treated as a failure.
    if (m_download && !m_download->IsDone())
        return;
    m_settled = true;
    std::string path, text;
    // The checks run in order and stop at the first failure: no download, an error code, no result
    // path, or a file that cannot be read or is too large. On success the download is kept until
    // Close or the destructor releases it.
    if (m_download && m_download->GetError() == 0 && m_download->GetResult(path) && ReadTerms(path, text)) {
        m_pendingText = text;
        m_pendingAccepted = true;
    } else {
        m_pendingText = std::string(Localised("$eula_download_failed").View());
        m_pendingAccepted = false;
        // A failed download has nothing more to give, so it is released now; clearing the pointer
        // keeps Close from releasing it again.
        if (m_download) {
            if (DownloadManager* manager = ContentDownloadServices::Manager())
                manager->ReleaseDownload(m_download, true);
            m_download = nullptr;
        }
    }
    // Set after the text and the verdict, so whoever sees the flag finds both complete.
    m_pending = true;
    // Without a window handle, or when posting fails, no message would ever arrive, so the text is
    // shown directly.
    if (!GetHWND() || !PostMessageW(GetHWND(), kTermsArrivedMessage, 0, 0))
        ShowPendingTerms();
}

LRESULT UIWindowVYLicenseAgreement::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kTermsArrivedMessage) {
        ShowPendingTerms();
        return 0;
    }
    return UIWindow::WndProc(msg, wParam, lParam);
}

void UIWindowVYLicenseAgreement::ShowPendingTerms()
{
    if (!m_pending || !m_terms)
        return;
    // Cleared before showing, so a further terms message does not set the text a second time.
    m_pending = false;
    ShowTerms(m_pendingText, m_pendingAccepted);
}

void UIWindowVYLicenseAgreement::ShowTerms(const std::string& text, bool accepted)
{
    // The length is passed along, so the text does not depend on a terminator.
    m_terms->SetText(CXString(text.data(), text.size()));
    if (accepted)
        m_accept->SetEnabled(true);
}

// Gives whatever the field shows, including the downloading or failure notice, and an empty string
// while the window is not open.
std::string UIWindowVYLicenseAgreement::TermsText() const
{
    return m_terms ? std::string(m_terms->GetText().View()) : std::string();
}
