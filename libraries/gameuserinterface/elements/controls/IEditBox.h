#pragma once

#include "element/IElement.h"

#include "text/ZelPString.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

// The in-game text field: single- or multi-line text with a caret, a
// selection, clipboard copy, cut and paste, keyboard navigation, an optional
// password mask and read-only state, and four input modes (free text, lower
// case, decimal number, whole number) with range clamping. Positions are byte
// indices into the UTF-8 text. Child events to itself (they bubble): 108 text
// changed, 109 Enter in a single-line box (or focus lost with
// reportFocusLoss), 1 clicked.
//
// Typed characters go in as UTF-8 whatever their code point, and pastes are
// cut to maxChars like typing, so the limit holds for every way text arrives.
class TextureGroup;

class IEditBox : public IElement
{
public:
    static constexpr int32_t kTextChanged = 108;
    static constexpr int32_t kEnter = 109;

    enum Mode : int32_t
    {
        kFreeText = 0,
        kLowerCase = 1,
        kDecimal = 2,
        kWhole = 3,
    };

    explicit IEditBox(IElement* parent = nullptr);
    // Background images: a custom texture group (image 0) when it has entries,
    // else the standard dialog textures (image 7) that the program fills.
    TextureGroup& GetCustomTexture() { return *m_customTexture; }
    // The "texture" property: the asset's images become the custom textures;
    // a KUID (parsed strictly) of an asset without any becomes the null KUID.
    void SetCustomTexture(const char* text);
    const KUID& GetCustomTextureKUID() const { return m_customTextureKUID; }
    TextureGroup& GetStandardTexture() { return *m_standardTexture; }
    ~IEditBox() override;

    void SetVisible(bool visible) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseWheel(float delta) override;
    void TakeFocus() override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    void SetNumeric(bool, int32_t) override;
    void SetJustify(int32_t mode) override { m_justify = char(mode); }
    void Draw(DisplayInterface& display) override;
    // The base list, then "read-only", "multi-line", "draw-background" (true
    // while the background shows; writing it shows or hides it), "max-chars"
    // and "text", which a write replaces directly (no event, no mode check)
    // but within maxChars, and "texture". A password box's "text" reads
    // empty and ignores writes: typed passwords never leave it.
    void ListProperties(HolvarPropertyList& list) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnChar(uint32_t codePoint) override;
    bool OnKey(const UIKeyEvent& key) override;
    bool IsInputControl(UIPoint) const override { return true; }
    virtual void SetupForDialog(bool flag);

    using IElement::SetText; // the layout reader's caption, which a box has none of
    void SetText(const std::string& text, bool scrollToTop);
    const std::string& GetText() const { return m_text; }
    void SetSelection(int32_t start, int32_t end);
    void MarkWordAt(int32_t index);
    void Normalize();
    bool InsertChar(uint32_t codePoint);
    void CaretLeft();
    void CaretRight();
    void WordLeft();
    void WordRight();

    int32_t GetCaret() const { return m_caret; }
    int32_t GetAnchor() const { return m_anchor; }
    bool IsFocused() const { return m_focused; }

    // Owners set these directly and call Normalize after changing mode or range.
    bool multiLine = true;
    int32_t maxChars = -1;
    bool readOnly = false;
    int32_t mode = kFreeText;
    int32_t intMin = INT32_MIN;
    int32_t intMax = INT32_MAX;
    float floatMin = -3.4028235e38f;
    float floatMax = 3.4028235e38f;
    int32_t decimals = -1;
    bool password = false;
    bool reportFocusLoss = false;
    bool drawBackground = true;
    // Opacity of the background (0 turns it off).
    float background = 1.0f;
    float margin = 5.0f;
    float topInset = 0.0f;
    float textColour[4] = {1, 1, 1, 1};
    float highlightColour[4] = {0.3f, 0.6f, 1.0f, 1.0f};

protected:
    // For boxes that shape their own text (date fields): no event, no mode check.
    void AssignText(const std::string& text)
    {
        m_text = text;
        m_caret = std::min<int32_t>(m_caret, int32_t(m_text.size()));
        m_anchor = std::min<int32_t>(m_anchor, int32_t(m_text.size()));
    }
    void SetCaretAndAnchor(int32_t caret, int32_t anchor)
    {
        const int32_t length = int32_t(m_text.size());
        m_caret = std::clamp(caret, 0, length);
        m_anchor = anchor < 0 ? -1 : std::min(anchor, length);
        m_hScrollPending = true;
    }
    // A click placed the caret and the next draw finds where.
    bool IsHitPending() const { return m_hitPending; }

private:
    void Changed() { OnChildEvent(this, kTextChanged); }
    bool HasSelection() const { return m_anchor >= 0 && m_anchor != m_caret; }
    void RemoveSelection();
    bool AcceptsNumeric(const std::string& text) const;
    // Cuts a text to maxChars bytes at a whole character.
    void CutToLimit(std::string& text) const;
    // The room maxChars leaves (a negative maxChars is no limit).
    size_t Room() const;
    void InsertAtCaret(const std::string& bytes);
    void VerticalMove(float y);
    float PixelHeight() const;

    bool m_focused = false;
    bool m_scrollToCaret = false;
    std::string m_text;
    int32_t m_caret = 0;
    bool m_anchorAtDraw = false;
    int32_t m_anchor = -1;
    float m_lastClickX = -1000.0f;
    float m_lastClickY = -1000.0f;
    double m_lastClickTime = -1000.0;
    bool m_hScrollPending = false;
    float m_hScroll = 0.0f;
    bool m_hitPending = false;
    bool m_hitPointLocal = false;
    float m_column = -1.0f;
    UIPoint m_hitPoint{};
    UIPoint m_lastPointer{};
    char m_justify = 'l';
    std::unique_ptr<TextureGroup> m_customTexture;
    KUID m_customTextureKUID;
    std::unique_ptr<TextureGroup> m_standardTexture;
};
