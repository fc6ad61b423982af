#pragma once

#include "draw/DisplayInterface.h"

#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

class TTFont;
struct TTGlyph;

// Draws, measures, wraps, truncates and hit-tests UTF-8 text with one font
// through a DisplayInterface: one textured quad a glyph, showing its cell of
// the glyph atlas, flushed in batches of at most 1024 quads.
//
// Positions and widths are in text units of a third of a font pixel (every
// metric of the font times 3); an element that wants text at the font's size
// scales its draw state by 1/3 first. A small value an element keeps beside
// its font; the display and the font are not owned. Without a font or a
// display every operation returns zero, false or an empty result. Glyphs are
// drawn textured whatever mode the display is in; its mode is given back
// after the text (BeginChars ... EndChars for single characters).
class TTFontPath
{
public:
    static constexpr int32_t kBatchQuads = 1024;

    TTFontPath(DisplayInterface* display, TTFont* font, float r = 1.0f, float g = 1.0f, float b = 1.0f,
               float a = 1.0f);

    void SetDisplay(DisplayInterface* display) { m_display = display; }
    void SetFont(TTFont* font) { m_font = font; }
    TTFont* GetFont() const { return m_font; }
    void SetColour(float r, float g, float b, float a);
    void SetHighlightColour(float r, float g, float b, float a);
    const float* GetColour() const { return m_colour; }

    // One line; "\|" underlines the character after it. Returns the width up
    // to the last glyph's cell (a trailing blank not counted).
    float DrawString(float x, float y, const char* text, bool baseline);
    // The wrapped text of an edit box: "^" and three digits set the colour,
    // newlines and soft breaks start lines, the selection [start, end) is
    // highlighted, the caret blinks by the global clock. With hitTest the caret
    // receives the index under the hit point. Returns the last line's y offset.
    float DrawStringColClip(float x, float y, const char* text, double wrapWidth, int32_t* caret, UIPoint* hitPoint,
                            bool hitTest, int32_t selectionStart, int32_t selectionEnd, bool showCaret,
                            bool password);
    double MeasureString(const char* text, int32_t byteLimit) const;
    static int32_t CountLines(const char* text);
    // Lines no wider than maxWidth font pixels where the text allows.
    std::vector<std::string> WrapText(const char* text, double maxWidth) const;
    bool HitTestString(float x, const char* text, UIPoint point, bool baseline) const;
    Zel::PString TruncateToWidth(const char* text, double maxWidth) const;
    Zel::PString TruncateLeftToWidth(const char* text, double maxWidth) const;

    bool BeginChars();
    double AddChar(float x, float y, uint32_t codePoint, bool baseline);
    void FlushChars(bool clearCache);
    void EndChars();

    static bool CanBreakBetween(uint32_t previous, uint32_t next);

private:
    void QueueQuad(float x0, float top, const TTGlyph& glyph);
    void FlushBatch(const char* label);

    DisplayInterface* m_display;
    TTFont* m_font;
    float m_colour[4];
    float m_highlight[4] = {0.2f, 0.4f, 0.8f, 0.5f};
    int32_t m_glyphCount = 0;
    bool m_charsSolid = false; // BeginChars found the display in solid mode
};
