/*
 * Connects the controls of the screenshot window to a ScreenshotReview, which holds the entries,
 * the selection, the texts and the upload state. Control events and the per-frame polls change the
 * review, and Apply then copies its state back to the controls. Text typed by the user goes the
 * other way through ReadEdits, which runs ahead of steps that switch, refresh or save the review.
 * m_applying marks the changes the window makes itself, so that OnElement ignores them. Draw
 * paints the selected picture and the upload state over the finished dialog.
 */
#include "screenshots/DlgScreenshotReviewWindow.h"

#include "assetdetails/AssetDetailsRules.h"
#include "dialogwindows/DialogWindows.h"

#include "controls/IEditBox.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "listdraw/ListDrawing.h"
#include "screenshot/IScreenshotList.h"
#include "static/IStatic.h"
#include "text/TTFontPath.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/HolvarTextureResource.h"
#include "ui/TextureGroup.h"

#include <cmath>

namespace {

constexpr float kBandColour[4] = {0.098f, 0.165f, 0.2f, 0.75f};
constexpr float kCoverColour[4] = {0.0f, 0.0f, 0.0f, 0.75f};

// A line laid out at three times the size and drawn at a third, centred on x.
void DrawCentred(DisplayInterface& display, TTFont* font, const std::string& text, float x, float y,
                 const float colour[4])
{
    // A missing font or an empty text draws nothing.
    if (!font || text.empty())
        return;
    TTFontPath path(&display, font, colour[0], colour[1], colour[2], colour[3]);
    display.PushState();
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    // The width is measured in the enlarged space, so x is enlarged too: for x 100 and a width of
    // 90 the line starts at 300 - 45 = 255, which appears at 85 and ends at 115.
    const float width = float(path.MeasureString(text.c_str(), -1));
    path.DrawString(x * 3.0f - width / 2.0f, y * 3.0f, text.c_str(), false);
    display.PopState();
}

} // namespace

// The order matters: the layout is read before the first Find, and m_review exists before
// FillTiles and Apply, which use it without a check. Controls the layout lacks are tolerated,
// since each lookup is tested for null.
DlgScreenshotReviewWindow::DlgScreenshotReviewWindow(UIWindowSystem* system, ScreenshotReviewServices& services,
                                                     const std::string& captureKey, OpenLogin openLogin,
                                                     Clock clock)
    : LayoutDialogWindow(system, "lyrScreenshotReview"), m_system(system), m_openLogin(std::move(openLogin)),
      m_clock(std::move(clock)), m_services(services), m_alive(std::make_shared<DlgScreenshotReviewWindow*>(this))
{
    ReadLayout("Interface/DlgScreenshotReview.txt");
    m_list = dynamic_cast<IScreenshotList*>(Find("LIST"));
    if (IElement* none = Find("NOSC")) {
        // With no key bound, a separate text without the key's placeholder is used.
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

// The shared pointer is nulled first, so a prompt or login callback that still holds it finds no
// window. Finish can still read the controls, because the base class is destroyed after this body.
DlgScreenshotReviewWindow::~DlgScreenshotReviewWindow()
{
    *m_alive = nullptr;
    Finish();
}

// Rebuilds the rows in the order of the review's entries; Apply and the selection use one index
// for both.
void DlgScreenshotReviewWindow::FillTiles()
{
    if (!m_list)
        return;
    m_applying = true;
    while (m_list->RowCount() > 0)
        m_list->RemoveAt(m_list->RowCount() - 1);
    // Cleared after the rows are gone, because the tiles point to these textures.
    m_tilePictures.clear();
    for (const ScreenshotReview::Entry& entry : m_review->GetEntries()) {
        // Each tile shows its screenshot's small copy; without one, its frame only.
        ScreenshotTile picture;
        TextureGroup* texture = nullptr;
        if (m_services.MakeTile(entry.fileName, picture)) {
            // The folder accessor is kept while successive tiles come from the same folder and
            // made anew when the path changes.
            if (!m_tileFolder || m_tileFolderPath != picture.folder) {
                m_tileFolder = HolvarAssetAccessorFolder::Make(CXString(picture.folder.c_str()),
                                                               CXString("screenshot-tiles"));
                m_tileFolderPath = picture.folder;
            }
            auto group = std::make_unique<TextureGroup>(CXString("DlgScreenshotReview::m_tilePictures"), nullptr);
            const CXString file(picture.file.c_str());
            group->SetEntryFromFile(0, m_tileFolder.Get(), file);
            // A plain picture loads as it is.
            if (HolvarTextureResource* resource = group->GetEntry(0, false).GetTextureResource())
                resource->SetSource(m_tileFolder.Get(), file, HolvarTextureResource::IsPlainPictureName(file.Text()));
            texture = group.get();
            // This list owns the texture while the tile holds a plain pointer; moving the
            // unique_ptr does not move the texture. Entries without a picture add nothing, so
            // positions here do not match rows.
            m_tilePictures.push_back(std::move(group));
        }
        auto* tile = new ScreenshotListEntry(entry.fileName, picture.width, picture.height, texture);
        tile->result = entry.uploadResult;
        m_list->InsertAt(tile, -1);
    }
    m_applying = false;
}

// Must run before the review changes its selection or state, since the next Apply overwrites the
// boxes with the review's texts.
void DlgScreenshotReviewWindow::ReadEdits()
{
    if (auto* caption = dynamic_cast<IEditBox*>(Find("CAPT")))
        m_review->SetCaption(caption->GetText());
    if (auto* tags = dynamic_cast<IEditBox*>(Find("TAGS")))
        m_review->SetTags(tags->GetText());
}

// Copies the review's state to the controls. It runs every frame and after events, so it has to
// give the same result when repeated.
void DlgScreenshotReviewWindow::Apply()
{
    m_applying = true;
    const ScreenshotReview& review = *m_review;
    if (IElement* none = Find("NOSC"))
        none->SetVisible(review.IsEmpty());
    auto* caption = dynamic_cast<IEditBox*>(Find("CAPT"));
    auto* tags = dynamic_cast<IEditBox*>(Find("TAGS"));
    // Written only when different, so the repeated calls leave a box alone while the user is
    // typing in it.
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
        // The hint shows over an empty box without focus, and only while a screenshot is current.
        text->SetVisible(box && box->GetText().empty() && !box->IsFocused() && !review.GetCurrentFile().empty());
        text->SetTextColour(shade, shade, shade, shade);
    };
    placeholder("NOCP", caption);
    placeholder("NOTG", tags);
    if (m_list) {
        const std::vector<ScreenshotReview::Entry>& entries = review.GetEntries();
        // Bounded by both counts, so a list and a review of different lengths do not index past
        // the end.
        for (int32_t row = 0; row < m_list->RowCount() && size_t(row) < entries.size(); ++row)
            m_list->RowAt(row)->result = entries[size_t(row)].uploadResult;
        if (review.GetSelected() >= 0 && !m_list->IsSelected(review.GetSelected()))
            m_list->SetSelected(review.GetSelected(), true);
    }
    // A negative m_loginPoll means that no poll is planned. While the login is pending, one is set
    // half a second ahead, and an existing one is left alone, or the calls every frame would keep
    // postponing it. Pending at 10.0 gives a poll at 10.5, and if still pending then, the next at
    // 11.0.
    if (review.GetLogin() != ScreenshotReviewServices::Login::kPending)
        m_loginPoll = -1.0;
    else if (m_loginPoll < 0.0)
        m_loginPoll = Now() + 0.5;
    m_applying = false;
}

void DlgScreenshotReviewWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    // Checked after the base update, which may have closed the window.
    if (IsWindowClosed())
        return;
    m_review->TakePendingResults();
    if (Now() >= m_nextProgressPoll) {
        // Counted from the current time, so a long pause leads to one poll and not to a series of
        // them.
        m_nextProgressPoll = Now() + 0.5;
        m_review->PollProgress();
    }
    if (m_loginPoll >= 0.0 && Now() >= m_loginPoll) {
        ReadEdits();
        // Reset before the refresh, so that the Apply below can plan the next poll if the login is
        // still pending.
        m_loginPoll = -1.0;
        m_review->RefreshState();
    }
    // Needed every frame because the hints depend on focus, for which OnElement has no branch.
    Apply();
}

void DlgScreenshotReviewWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_applying)
        return; // the window setting its own controls
    if (id == "LIST" && code == 111) {
        const int32_t row = m_list ? m_list->GetFirstSelected() : -1;
        // Reselecting the current row changes nothing. For another row the typed texts are stored
        // first, while the old screenshot is still the selected one.
        if (row >= 0 && row != m_review->GetSelected()) {
            ReadEdits();
            m_review->Select(row);
        }
    } else if ((id == "CAPT" || id == "TAGS") && code == IEditBox::kTextChanged) {
        ReadEdits();
    } else if (id == "DELT" && code == 1) {
        if (!m_review->AreEditsEnabled())
            return;
        // The prompt may be answered after this window is gone, so it holds a weak reference and
        // tests it before calling back.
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
        // When the upload is not accepted, the login is opened if a callback for it exists. Its
        // completion refreshes the state but does not start the upload again.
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

// Gives the preview area in screen coordinates. The four values count only when it returns true; a
// missing or empty area returns false.
bool DlgScreenshotReviewWindow::GetPreviewRect(float& left, float& top, float& right, float& bottom) const
{
    const IElement* area = Find("INTR");
    if (!area)
        return false;
    const UIPoint topLeft = area->ToScreen(UIPoint{area->left, area->top});
    const UIPoint bottomRight = area->ToScreen(UIPoint{area->right, area->bottom});
    left = topLeft.x;
    top = topLeft.y;
    right = bottomRight.x;
    bottom = bottomRight.y;
    return right > left && bottom > top;
}

void DlgScreenshotReviewWindow::Draw(DisplayInterface& display)
{
    LayoutDialogWindow::Draw(display);
    float left = 0, top = 0, right = 0, bottom = 0;
    if (IsWindowClosed() || !IsVisible() || !GetPreviewRect(left, top, right, bottom))
        return;
    // The window's draw leaves the display in its client space.
    left -= this->left;
    right -= this->left;
    top -= this->top;
    bottom -= this->top;
    // The selection's picture, its shape kept, centred in the area.
    const ScreenshotListEntry* selected = m_list ? m_list->RowAt(m_review->GetSelected()) : nullptr;
    DrawTarget2D* target = display.GetTarget();
    if (selected && selected->texture && target && target->BindSkin(*selected->texture, 0)) {
        const PreviewQuad quad = FitPreview(left, top, right - left, bottom - top, float(selected->textureWidth),
                                            float(selected->textureHeight), selected->uMax, selected->vMax);
        // Texture coordinates end at uMax and vMax instead of 1, so any part of the texture beyond
        // them stays out of the preview.
        display.AddVertex(quad.left, quad.top, 0, 0, 1, 1, 1, 1);
        display.AddVertex(quad.left + quad.width, quad.top, selected->uMax, 0, 1, 1, 1, 1);
        display.AddVertex(quad.left + quad.width, quad.top + quad.height, selected->uMax, selected->vMax, 1, 1, 1, 1);
        display.AddVertex(quad.left, quad.top + quad.height, 0, selected->vMax, 1, 1, 1, 1);
        display.FlushPolygon(true);
        // The quad is flushed before the texture is released, since its vertices need it bound.
        target->ResetSkin(*selected->texture);
    }
    const float centreX = (left + right) / 2.0f, centreY = (top + bottom) / 2.0f;
    const float line = GetLineHeight();
    TTFont* font = GetLayer().GetFont();
    const int32_t result = m_review->GetUploadResult();
    // -1 means no result. A result takes precedence over the progress display, so the two are
    // never drawn together.
    if (result != -1) {
        // With the centre at 200 and a line height of 20 the band starts at 175. It ends at 205
        // for result 0, which has one line, and at 225 for other results, which add a second line.
        const float bandTop = centreY - line - 5.0f;
        ListDrawing::FlatQuad(display, left, bandTop, right, bandTop + (result == 0 ? line : 2.0f * line) + 10.0f,
                              kBandColour);
        const float yellow[4] = {1.0f, 1.0f, 0.4f, 1.0f};
        DrawCentred(display, font, Localise(ScreenshotReview::ResultTextKey(result)), centreX, bandTop + 5.0f + line,
                    yellow);
        if (result != 0)
            DrawCentred(display, font, Localise("$dlg_screenshot_upload_err_extra"), centreX,
                        bandTop + 5.0f + 2.0f * line, yellow);
    } else if (m_review->GetUploadProgress() >= 0.0f) {
        ListDrawing::FlatQuad(display, left, top, right, bottom, kCoverColour);
        TextureGroup* spinner = m_spinner.Group();
        // Negative progress means no upload, 0 a queued one and above 0 a running one; the spinner
        // turns only for the last.
        if (m_review->GetUploadProgress() > 0.0f && target && spinner && target->BindSkin(*spinner, 0)) {
            const int64_t ms = int64_t(std::floor(Now() * 1000.0));
            display.PushState();
            // The quad is built around the origin, so moving the origin first makes it turn about
            // its own centre. It sits 32 to 96 above the middle of the area when upright, clear of
            // the text's starting height.
            display.Translate(centreX, centreY - 64.0f);
            // One turn a second: 250 ms into a second gives a quarter turn. The remainder is taken
            // on integers, so a large clock value costs the float no precision.
            display.Rotate(float(ms % 1000) / 1000.0f * 2.0f * 3.14159265f);
            display.AddVertex(-32, -32, 0, 0, 1, 1, 1, 1);
            display.AddVertex(32, -32, 1, 0, 1, 1, 1, 1);
            display.AddVertex(32, 32, 1, 1, 1, 1, 1, 1);
            display.AddVertex(-32, 32, 0, 1, 1, 1, 1, 1);
            display.FlushPolygon(true);
            display.PopState();
            target->ResetSkin(*spinner);
        }
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        DrawCentred(display, font,
                    Localise(m_review->GetUploadProgress() > 0.0f ? "$dlg_screenshot_uploading"
                                                                  : "$dlg_screenshot_upload_queued"),
                    centreX, centreY, white);
    }
}

bool DlgScreenshotReviewWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!IsWindowClosed() && m_review->GetUploadResult() != -1 && (flags & (UIMouse::kLeftDown | UIMouse::kLeftWasDown)) &&
        GetPreviewRect(left, top, right, bottom)) {
        // One reach serves both band heights: a line height of 20 gives 30 each way, while the
        // band extends 25 above the centre and at most 25 below.
        const float centreY = (top + bottom) / 2.0f, reach = 1.5f * GetLineHeight();
        if (point.x >= left && point.x < right && std::fabs(point.y - centreY) <= reach) {
            // Stored first because the Apply that follows writes the review's texts back into the
            // boxes.
            ReadEdits();
            m_review->ClearUploadResult(m_review->GetCurrentFile());
            Apply();
            return true;
        }
    }
    return LayoutDialogWindow::OnMouseButton(pointer, point, flags);
}

void DlgScreenshotReviewWindow::OnDeleteAnswered(bool accepted)
{
    if (IsWindowClosed())
        return;
    // Row and count are taken before the call, which may change both. The row is removed only if
    // the number of entries really dropped, so an answer that deletes nothing leaves the list as
    // it is.
    const int32_t row = m_review->GetSelected();
    const size_t before = m_review->GetEntries().size();
    if (!m_review->DeleteSelected(accepted)) {
        new DlgWarningWindow(m_system, Localise("$dlg_screenshot_delete_failed"), nullptr, true, std::string(),
                             false);
    } else if (m_list && m_review->GetEntries().size() < before && row >= 0) {
        // Removing the row and clearing the selection must not reach OnElement as a choice by the
        // user; Apply then selects the review's current entry.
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

// Reached from both OnOutsideClose and the destructor; m_finished limits it to one save, and a
// missing review is skipped.
void DlgScreenshotReviewWindow::Finish()
{
    if (m_finished || !m_review)
        return;
    m_finished = true;
    // Takes over the last typed texts, which the save would otherwise miss if no change event had
    // delivered them.
    ReadEdits();
    m_review->Save();
}
