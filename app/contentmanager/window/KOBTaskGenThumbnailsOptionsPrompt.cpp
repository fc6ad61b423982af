/*
 * Builds a fixed-size sheet of three checkboxes and two buttons, and reports the outcome to the
 * owner by a direct call. The controls exist only from Open on, so the choice getters answer false
 * before it. On OK the owner is told first and the close is raised afterwards, so the owner can
 * read the boxes and the asset set from the message's sender.
 */
#include "window/KOBTaskGenThumbnailsOptionsPrompt.h"
#include "window/ContentWindowParts.h"

#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"

namespace {

using ContentWindowParts::Localised;

constexpr int32_t kWidth = 500;
constexpr int32_t kHeight = 180;

} // namespace

KOBTaskGenThumbnailsOptionsPrompt::KOBTaskGenThumbnailsOptionsPrompt(const KUIDSet& assets, UIElement* owner)
    : UIWindowSheet(owner), m_assets(assets), m_ownerElement(owner)
{
}

void KOBTaskGenThumbnailsOptionsPrompt::Open()
{
    UIWindowSheet::Open();
    SetAnchors(0, 0, kWidth, kHeight, 0, 0);
    // The four numbers are edges within the sheet, not a position and a size. Each control is
    // opened before it becomes a child and gets its anchors last.
    auto place = [&](UIElement* element, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        element->Open();
        AddChild(element);
        element->SetAnchors(left, top, right, bottom, 0, 0);
    };
    auto* prompt = new UICageStaticText();
    place(prompt, 12, 12, kWidth - 12, 72);
    prompt->SetText(Localised("$kob_gen_thumbnails_prompt"));
    m_main = new UICheckbox();
    place(m_main, 24, 72, kWidth - 12, 90);
    m_main->SetText(Localised("$kob_gen_thumbnails_chk_main_thumb"));
    m_main->SetChecked(true);
    m_icon = new UICheckbox();
    place(m_icon, 24, 96, kWidth - 12, 114);
    m_icon->SetText(Localised("$kob_gen_thumbnails_chk_train_icon"));
    m_missing = new UICheckbox();
    place(m_missing, 24, 120, kWidth - 12, 138);
    m_missing->SetText(Localised("$kob_gen_thumbnails_chk_missing"));
    m_cancel = new UIPushButton();
    // With a width of 500 Cancel spans 419 to 488 and OK 338 to 407: both are 69 wide, with a gap
    // of 12.
    place(m_cancel, kWidth - 81, 150, kWidth - 12, 170);
    m_cancel->SetText(Localised("$dlg_msgbox_cancel"));
    m_ok = new UIPushButton();
    place(m_ok, kWidth - 162, 150, kWidth - 93, 170);
    m_ok->SetText(Localised("$dlg_msgbox_okay"));
}

bool KOBTaskGenThumbnailsOptionsPrompt::MainThumbnail() const
{
    return m_main && m_main->IsChecked();
}

bool KOBTaskGenThumbnailsOptionsPrompt::TrainIcon() const
{
    return m_icon && m_icon->IsChecked();
}

bool KOBTaskGenThumbnailsOptionsPrompt::OnlyMissing() const
{
    return m_missing && m_missing->IsChecked();
}

void KOBTaskGenThumbnailsOptionsPrompt::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && (message.Subject() == m_ok || message.Subject() == m_cancel)) {
        if (message.Subject() == m_ok && m_ownerElement) {
            // The owner's result is dropped: the click counts as handled whatever the owner
            // answers.
            CXResult ignored = CXResultNotHandled;
            m_ownerElement->HandleMessage(ignored, CXMessage(kConfirmMessage, this));
        }
        RaiseMessage("Close");
        result = CXResultOK;
        return;
    }
    UIWindowSheet::HandleMessage(result, message);
}
