#pragma once

#include "controls/IButton.h"

#include <cstdint>
#include <memory>

class TextureGroup;

// One of a dialog window's two overlay buttons ("VW_L", "VW_R"). Its kind
// picks the icon row of the standard button picture (entry 0 of the
// standard dialog textures, <kuid:30501:12021>): 1 and 2 left at y 0, 3 and
// 4 right at 32, 5 and 6 accept at 64, 7 close at 96; the even kinds are the
// odd ones disabled, drawn greyed and ignoring clicks. The 32 by 32 icon is
// the picture's left column, its right column while the pointer is over the
// button or presses it. Without the picture (no image resolver, tests) the
// button draws nothing and still takes its clicks.
class OverlayButton : public IButton
{
public:
    static constexpr int32_t kIconEntry = 0;
    static constexpr int32_t kIconSize = 32;

    OverlayButton();
    ~OverlayButton() override;

    // 0 hides the button; the even kinds disable it.
    void SetKind(int32_t kind);
    int32_t GetKind() const { return m_kind; }
    // The icon's top-left corner in the picture for the kind and look.
    static void IconSource(int32_t kind, bool lit, int32_t& x, int32_t& y);

    void Draw(DisplayInterface& display) override;
    TextureGroup& GetIcons() { return *m_icons; }

private:
    int32_t m_kind = 0;
    std::unique_ptr<TextureGroup> m_icons;
};
