/*
 * Shows one icon cell of a picture, chosen by a kind number that also sets visibility and the
 * disabled state. SetKind has to be called first, since Draw shows nothing for the initial kind 0.
 */
#include "controls/OverlayButton.h"

#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"

#include "ui/TextureGroup.h"

OverlayButton::OverlayButton()
    : m_icons(std::make_unique<TextureGroup>(CXString("OverlayButton::m_icons"), nullptr))
{
    IElement::LoadAssetImage(IElement::kStandardDialogTextures, *m_icons);
}

OverlayButton::~OverlayButton() = default;

void OverlayButton::SetKind(int32_t kind)
{
    // An unknown kind becomes 0 and so hides the button.
    m_kind = kind >= 0 && kind <= 7 ? kind : 0;
    SetVisible(m_kind != 0);
    SetDisabled(m_kind == 2 || m_kind == 4 || m_kind == 6);
}

void OverlayButton::IconSource(int32_t kind, bool lit, int32_t& x, int32_t& y)
{
    x = lit ? kIconSize : 0;
    // Integer division puts each odd kind and its even partner on one row: 5 and 6 both give 2, so
    // y is 64.
    y = kind > 0 ? ((kind - 1) / 2) * kIconSize : 0;
}

void OverlayButton::Draw(DisplayInterface& display)
{
    if (m_kind == 0 || !m_icons->IsTextureLoaded(kIconEntry))
        return;
    const bool enabled = IsEnabled();
    JUITexture icon;
    icon.group = m_icons.get();
    icon.textureIndex = kIconEntry;
    // A disabled button never lights up, even under the pointer.
    IconSource(m_kind, enabled && (GetFlags() & (kHovered | kPressed)) != 0, icon.sourceX, icon.sourceY);
    icon.sourceWidth = icon.sourceHeight = kIconSize;
    if (!enabled)
        for (int32_t i = 0; i < 3; ++i)
            icon.colour[i] = 0.45f;
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(icon, UIClipRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, enabled ? 1.0f : 0.7f);
    JUITexture::SetDrawContext(nullptr);
}
