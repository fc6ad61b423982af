/*
 * Builds a small borderless window around one flashing button and hands that button's events to an
 * owner callback. The constructor assembles the layer and the button, attaches them and returns
 * the keyboard focus to its former holder. After that the owner drives the window through Place
 * and FlashUntil, until Close cuts the callback.
 */
#include "exceptions/DlgExceptionNotify.h"

#include "controls/IRadio.h"
#include "dialog/IDialog.h"
#include "element/UIWindowSystem.h"
#include "strings/InterfaceTextDB.h"

namespace {
constexpr int32_t kEscape = 27;
}

DlgExceptionNotify::DlgExceptionNotify(UIWindowSystem* system, Owner owner, DialogRect** ownerSlot)
    : DialogRect(system, ownerSlot, nullptr), m_owner(std::move(owner))
{
    SetFrame(false);
    auto* layer = new IDialog();
    layer->hasBorder = false;
    layer->dialogWidth = int32_t(kSide);
    layer->dialogHeight = int32_t(kSide);
    m_button = new IRadio();
    m_button->SetIdFromText(kButtonId);
    m_button->left = 0.0f;
    m_button->top = 0.0f;
    m_button->right = kSide;
    m_button->bottom = kSide;
    m_button->SetAssetImage(kIcon);
    m_button->SetToolTip(InterfaceTextDB::GetString(kToolTip, true));
    m_button->SetRadioTap(true);
    m_button->SetFlash(kFlashPeriod);
    IElement::AttachChild(layer, m_button);
    m_button->SetFocusable(false, true);
    // A notice over the picture: the keys stay where they were, though the
    // dialog takes the focus as it is attached.
    IElement* focused = system && system->GetFocusChild() ? system->GetDeepestFocus() : nullptr;
    AttachDialog(layer);
    IElement::DropFocus(this);
    if (focused)
        focused->TakeFocus();
}

void DlgExceptionNotify::Place(float x, float y, float requestWidth, float requestHeight)
{
    // Taken before the edges change, so the move keeps the size that the request is then applied
    // to.
    const float width = Width(), height = Height();
    left = x;
    top = y;
    right = x + width;
    bottom = y + height;
    ResizeWithinLimits(requestWidth, requestHeight);
}

void DlgExceptionNotify::FlashUntil(double until)
{
    if (m_button)
        m_button->SetFlashUntil(until);
}

void DlgExceptionNotify::OnChildEvent(IElement* source, int32_t code)
{
    if (!source || !m_owner)
        return;
    std::string id;
    const uint32_t value = source->GetId();
    // The id packs up to four characters with the first in the highest byte: 0x45584350 gives
    // "EXCP". Zero bytes are skipped, so a shorter id comes out without padding.
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        if (const char c = char((value >> shift) & 0xFF))
            id += c;
    m_owner(id, code);
}

bool DlgExceptionNotify::OnKey(const UIKeyEvent& key)
{
    // Answered as not handled before the base sees the key.
    if (key.keyCode == kEscape)
        return false;
    return DialogRect::OnKey(key);
}

void DlgExceptionNotify::Close()
{
    // The callback goes first, so an event raised while the base closes finds no owner and is
    // dropped.
    m_owner = nullptr;
    DialogRect::Close();
}
