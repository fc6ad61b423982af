#include "screenshots/DlgScreenshotReviewWindow.h"

#include "assetdetails/AssetDetailsRules.h"
#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "screenshot/IScreenshotList.h"
#include "static/IStatic.h"

DlgScreenshotReviewWindow::DlgScreenshotReviewWindow(UIWindowSystem* system, ScreenshotReviewServices& services,
                                                     const std::string& captureKey, OpenLogin openLogin,
                                                     Clock clock)
    : LayoutDialogWindow(system, "lyrScreenshotReview"), m_system(system), m_openLogin(std::move(openLogin)),
      m_clock(std::move(clock)), m_alive(std::make_shared<DlgScreenshotReviewWindow*>(this))
{
    ReadLayout("Interface/DlgScreenshotReview.txt");
    m_list = dynamic_cast<IScreenshotList*>(Find("LIST"));
    if (IElement* none = Find("NOSC")) {
        const std::string text = captureKey.empty()
                                     ? Localise("$dlg_screenshot_no_screenshots2")
                                     : AssetDetails::Fill(Localise("$dlg_screenshot_no_screenshots"),
                                                          "$(BOUND_KEY)", captureKey);
        none->SetText(Zel::PString(text.c_str()));
        none->SetVisible(false);
    }
    if (auto* caption = dynamic_cast<IEditBox*>(Find("CAPT")))
        caption->maxChars = int32_t(ScreenshotReview::kCaptionLimit);
    if (auto* tags = dynamic_cast<IEditBox*>(Find("TAGS")))
        tags->maxChars = int32_t(ScreenshotReview::kTagsLimit);
    m_review = std::make_unique<ScreenshotReview>(services);
    FillTiles();
    Show(0, kCloseButton);
    Apply();
}

DlgScreenshotReviewWindow::~DlgScreenshotReviewWindow()
{
    *m_alive = nullptr;
    Finish();
}

void DlgScreenshotReviewWindow::FillTiles()
{
    if (!m_list)
        return;
    m_applying = true;
    while (m_list->RowCount() > 0)
        m_list->RemoveAt(m_list->RowCount() - 1);
    for (const ScreenshotReview::Entry& entry : m_review->GetEntries()) {
        auto* tile = new ScreenshotListEntry(entry.fileName, 0, 0, nullptr);
        tile->result = entry.uploadResult;
        m_list->InsertAt(tile, -1);
    }
    m_applying = false;
}

void DlgScreenshotReviewWindow::ReadEdits()
{
    if (auto* caption = dynamic_cast<IEditBox*>(Find("CAPT")))
        m_review->SetCaption(caption->GetText());
    if (auto* tags = dynamic_cast<IEditBox*>(Find("TAGS")))
        m_review->SetTags(tags->GetText());
}

void DlgScreenshotReviewWindow::Apply()
{
    m_applying = true;
    const ScreenshotReview& review = *m_review;
    if (IElement* none = Find("NOSC"))
        none->SetVisible(review.IsEmpty());
    auto* caption = dynamic_cast<IEditBox*>(Find("CAPT"));
    auto* tags = dynamic_cast<IEditBox*>(Find("TAGS"));
    if (caption && caption->GetText() != review.GetCaption())
        caption->SetText(review.GetCaption(), true);
    if (tags && tags->GetText() != review.GetTags())
        tags->SetText(review.GetTags(), true);
    for (IElement* edit : {static_cast<IElement*>(caption), static_cast<IElement*>(tags), Find("DELT")})
        if (edit)
            edit->SetDisabled(!review.AreEditsEnabled());
    if (IElement* upload = Find("UPLD")) {
        upload->SetDisabled(!review.IsUploadEnabled());
        upload->SetText(Zel::PString(Localise(review.UploadLabel()).c_str()));
        upload->SetToolTip(Zel::PString(Localise(review.UploadTooltip()).c_str()));
    }
    const float shade = review.IsBusy() ? 0.8f : 1.0f;
    const auto placeholder = [&](const char* id, const IEditBox* box) {
        auto* text = dynamic_cast<IStatic*>(Find(id));
        if (!text)
            return;
        text->SetVisible(box && box->GetText().empty() && !box->IsFocused() && !review.GetCurrentFile().empty());
        text->SetTextColour(shade, shade, shade, shade);
    };
    placeholder("NOCP", caption);
    placeholder("NOTG", tags);
    if (m_list) {
        const std::vector<ScreenshotReview::Entry>& entries = review.GetEntries();
        for (int32_t row = 0; row < m_list->RowCount() && size_t(row) < entries.size(); ++row)
            m_list->RowAt(row)->result = entries[size_t(row)].uploadResult;
        if (review.GetSelected() >= 0 && !m_list->IsSelected(review.GetSelected()))
            m_list->SetSelected(review.GetSelected(), true);
    }
    if (review.GetLogin() != ScreenshotReviewServices::Login::kPending)
        m_loginPoll = -1.0;
    else if (m_loginPoll < 0.0)
        m_loginPoll = Now() + 0.5;
    m_applying = false;
}

void DlgScreenshotReviewWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    if (IsWindowClosed())
        return;
    m_review->TakePendingResults();
    if (m_loginPoll >= 0.0 && Now() >= m_loginPoll) {
        ReadEdits();
        m_loginPoll = -1.0;
        m_review->RefreshState();
    }
    Apply();
}

void DlgScreenshotReviewWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_applying)
        return; // the window setting its own controls
    if (id == "LIST" && code == 111) {
        const int32_t row = m_list ? m_list->GetFirstSelected() : -1;
        if (row >= 0 && row != m_review->GetSelected()) {
            ReadEdits();
            m_review->Select(row);
        }
    } else if ((id == "CAPT" || id == "TAGS") && code == IEditBox::kTextChanged) {
        ReadEdits();
    } else if (id == "DELT" && code == 1) {
        if (!m_review->AreEditsEnabled())
            return;
        std::weak_ptr<DlgScreenshotReviewWindow*> alive = m_alive;
        new DlgWarningWindow(
            m_system, Localise("$dlg_screenshot_delete_prompt"),
            [alive](DlgWarning& warning) {
                if (const std::shared_ptr<DlgScreenshotReviewWindow*> window = alive.lock(); window && *window)
                    (*window)->OnDeleteAnswered(warning.IsAccepted());
            },
            false, "$dlg_screenshot_delete_prompt", true);
        return;
    } else if (id == "UPLD" && code == 1) {
        ReadEdits();
        if (!m_review->Upload() && m_openLogin) {
            std::weak_ptr<DlgScreenshotReviewWindow*> alive = m_alive;
            m_openLogin([alive] {
                if (const std::shared_ptr<DlgScreenshotReviewWindow*> window = alive.lock(); window && *window) {
                    (*window)->m_review->RefreshState();
                    (*window)->Apply();
                }
            });
        }
    } else if (id == "VW_R" && code == 1) {
        Close();
        return;
    } else {
        return;
    }
    if (!IsWindowClosed())
        Apply();
}

void DlgScreenshotReviewWindow::OnDeleteAnswered(bool accepted)
{
    if (IsWindowClosed())
        return;
    const int32_t row = m_review->GetSelected();
    const size_t before = m_review->GetEntries().size();
    if (!m_review->DeleteSelected(accepted)) {
        new DlgWarningWindow(m_system, Localise("$dlg_screenshot_delete_failed"), nullptr, true, std::string(),
                             false);
    } else if (m_list && m_review->GetEntries().size() < before && row >= 0) {
        m_applying = true;
        m_list->RemoveAt(row);
        m_list->ClearSelection();
        m_applying = false;
    }
    Apply();
}

void DlgScreenshotReviewWindow::OnOutsideClose()
{
    Finish();
}

void DlgScreenshotReviewWindow::Finish()
{
    if (m_finished || !m_review)
        return;
    m_finished = true;
    ReadEdits();
    m_review->Save();
}
