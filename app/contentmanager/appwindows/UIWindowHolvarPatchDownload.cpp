/*
 * Offers a patch, then either downloads the patcher and hands it to the launcher or stores a
 * reminder. The continue button or the sheet's retry enters StartDownload, which attaches the
 * window to the main task host so that Step can poll the fetch until it is done. Failures go
 * through ShowError, which detaches the task and leaves the window open for a retry; success and
 * cancelling go through Cancel, which requests the close. m_downloading records whether a fetch is
 * held, and ReleaseDownload is the one place that lets it go.
 */
#include "UIWindowHolvarPatchDownload.h"

#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXTaskHost.h"

#include <cmath>

namespace {

CXString PatchText(const char* key)
{
    return CXString(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

template <class Control>
Control* AddControl(UIWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t horizontal)
{
    auto* control = new Control();
    control->Open();
    window->AddChild(control);
    control->SetAnchors(left, top, right, bottom, horizontal, 0);
    return control;
}

} // namespace

// Both references are kept, not owned; fetch must outlive the window because the destructor may
// still release it.
UIWindowHolvarPatchDownload::UIWindowHolvarPatchDownload(PatchFetch& fetch, PatchDownload::PatchLauncher& launcher,
                                                         PatchWindowSetup setup)
    : CXTask("UIWindowHolvarPatchDownload"), m_fetch(fetch), m_launcher(launcher), m_setup(std::move(setup))
{
}

UIWindowHolvarPatchDownload::~UIWindowHolvarPatchDownload()
{
    ReleaseDownload();
    if (Host())
        CXMainTaskHost().Detach(this);
}

void UIWindowHolvarPatchDownload::Open()
{
    UIWindow::Open();
    SetAnchors(50, 50, 500, 150, 0, 0);
    const int32_t width = 450;
    m_message = AddControl<UICageStaticText>(this, 13, 6, -13, 50, 2);
    m_message->SetText(PatchText("$holvarpatchdownload_patch_available"));
    m_progress = AddControl<UIProgressBar>(this, 13, 40, -13, 60, 2);
    m_progress->SetMinimum(0);
    m_progress->SetMaximum(1000);
    m_progress->SetVisible(false);
    m_options = AddControl<UIPopupMenuButton>(this, width - 280, 60, width - 125, 80, 0);
    // The item order is the option number HandleMessage reads: 0 patches now and 1 to 3 are passed
    // to ReminderTime, so reordering the keys changes what each choice does.
    for (const char* key : {"$holvarpatchdownload_patch_now", "$holvarpatchdownload_patch_tomorrow",
                            "$holvarpatchdownload_patch_saturday", "$holvarpatchdownload_patch_next_week"})
        m_options->GetMenu().AddItem(PatchText(key), CXString());
    m_options->SetSelection(0);
    m_continue = AddControl<UIPushButton>(this, -113, 60, -13, 80, 1);
    m_continue->SetText(PatchText("$cm_general_continue"));
    SetText(PatchText("$holvarpatchdownload_apptitle"));
}

// Releases the fetch only while m_downloading is set and then clears it, so ShowError, Cancel,
// Close and the destructor can follow one another without a second Release.
void UIWindowHolvarPatchDownload::ReleaseDownload()
{
    if (m_downloading)
        m_fetch.Release();
    m_downloading = false;
}

void UIWindowHolvarPatchDownload::StartDownload()
{
    m_errorKey.clear();
    if (m_message)
        m_message->SetText(PatchText("$holvarpatchdownload_downloading"));
    if (m_progress)
        m_progress->SetVisible(true);
    if (m_options)
        m_options->SetVisible(false);
    if (m_continue) {
        m_continue->SetText(PatchText("$cm_general_cancel"));
        m_continue->SetAnchors(-113, 70, -13, 90, 1, 0);
    }
    ReleaseDownload();
    // Without a freeBytes callback the drive counts as having 0 bytes free.
    const uint64_t free = m_setup.freeBytes ? m_setup.freeBytes() : 0;
    if (!PatchDownload::HasRoomForPatch(free)) {
        const std::string text = std::string(PatchText("$lnch_patch_insuffient_space").View());
        std::string filled = text;
        const std::string marker = "$(SPACE)";
        // Only the first marker is replaced; a text without it is shown as it stands.
        if (const size_t at = filled.find(marker); at != std::string::npos)
            filled.replace(at, marker.size(), "2GB");
        ShowError("$lnch_patch_insuffient_space", filled);
        return;
    }
    // The pin is taken as the download starts: a notice adopted later does not change what this one runs.
    m_digest = m_setup.pinnedDigestSource ? m_setup.pinnedDigestSource() : m_setup.pinnedDigest;
    // Attached before the fetch starts; if Start refuses, ShowError detaches again, and no Release
    // is sent because m_downloading is still false.
    CXMainTaskHost().Attach(this);
    const std::string url = PatchDownload::DownloadURL(m_setup.host);
    if (url.empty() || !m_fetch.Start(url)) {
        ShowError("$holvarpatchdownload_download_failed",
                  std::string(PatchText("$holvarpatchdownload_download_failed").View()));
        return;
    }
    m_downloading = true;
    if (m_progress)
        m_progress->SetValue(0);
}

void UIWindowHolvarPatchDownload::Step()
{
    if (!m_downloading || m_closing)
        return;
    if (m_fetch.IsDone()) {
        if (m_fetch.GetError() != 0) {
            ShowError("$holvarpatchdownload_download_failed",
                      std::string(PatchText("$holvarpatchdownload_download_failed").View()));
            return;
        }
        // The result path is used before Cancel releases the download, since LaunchPatcher reads
        // that file.
        const PatchDownload::LaunchResult launched =
            PatchDownload::LaunchPatcher(m_launcher, m_fetch.GetResultPath(), m_setup.cacheFolder,
                                         m_digest, m_setup.host, m_setup.executable, m_setup.resources);
        // The error is a string-table key, so it serves both as the stored key and to look up the
        // sheet's text.
        if (!launched.launched) {
            ShowError(launched.error, std::string(PatchText(launched.error.c_str()).View()));
            return;
        }
        Cancel();
        return;
    }
    const float progress = m_fetch.GetProgress();
    if (!m_progress)
        return;
    if (progress < 0.0f) {
        m_progress->SetDeterminate(false);
    } else {
        m_progress->SetDeterminate(true);
        // The bar runs from 0 to 1000: progress 0.256 shows as 256, and a value above 1 is held at
        // 1000.
        m_progress->SetValue(int32_t(std::lround(1000.0f * std::fmin(progress, 1.0f))));
    }
}

void UIWindowHolvarPatchDownload::ShowError(const std::string& key, const std::string& text)
{
    ReleaseDownload();
    if (Host())
        CXMainTaskHost().Detach(this);
    m_errorKey = key;
    // The sheet answers with messages: confirming sends "retry-download" and cancelling sends
    // "cancel-download", both taken up in HandleMessage.
    TextPromptSheet* sheet = ShowConfirmSheet(this, CXString(text.c_str()), CXString("retry-download"));
    if (sheet)
        sheet->SetCancelMessage(CXString("cancel-download"));
    m_sheet = sheet;
}

void UIWindowHolvarPatchDownload::Cancel()
{
    ReleaseDownload();
    if (Host())
        CXMainTaskHost().Detach(this);
    // Close has already begun, so a second RequestClose is skipped; the release and detach above
    // are still done.
    if (m_closing)
        return;
    RequestClose();
}

void UIWindowHolvarPatchDownload::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("retry-download")) {
        StartDownload();
        result = CXResultOK;
        return;
    }
    if (message.Is("cancel-download")) {
        Cancel();
        result = CXResultOK;
        return;
    }
    if (message.Is("click") && m_continue && message.Subject() == m_continue) {
        result = CXResultOK;
        // During a download the same button reads as cancel, so the click must not reach the
        // option check, where selection 0 would start the download again.
        if (m_downloading) {
            Cancel();
            return;
        }
        const int32_t option = m_options ? m_options->GetSelection() : -1;
        if (option == 0) {
            StartDownload();
            return;
        }
        // A reminder needs both callbacks; without them, or without a selection, the window just
        // closes.
        if (option >= 1 && option <= 3 && m_setup.storeReminder && m_setup.now)
            m_setup.storeReminder(PatchDownload::ReminderTime(option, m_setup.now()));
        Cancel();
        return;
    }
    UIWindow::HandleMessage(result, message);
}

void UIWindowHolvarPatchDownload::Close()
{
    // Set first, so that a Step during the teardown returns at once and a Cancel does not request
    // another close.
    m_closing = true;
    if (Host())
        CXMainTaskHost().Detach(this);
    ReleaseDownload();
    // A retry sheet left open would offer a retry of a window that is gone.
    if (TextPromptSheet* sheet = m_sheet.Get())
        sheet->Close();
    // StartDownload and Step test these pointers before use, so clearing them keeps later calls
    // off the controls.
    m_message = nullptr;
    m_progress = nullptr;
    m_options = nullptr;
    m_continue = nullptr;
    UIWindow::Close();
}
