#pragma once

#include "Win32.h"
#include "math/CXColor.h"
#include "text/CXString.h"

#include <cstdint>
#include <unordered_map>

// How the desktop interface names a font, and the measuring of UTF-8 text in
// it: widths, word-wrapped heights, the longest prefix that fits a width and a
// shortened form with an ellipsis. A spec is a value its owner fills in; the
// GDI font and the screen context it measures with are made on first use and
// dropped by every change, so a measurement always uses the spec as it stands.
//
// Widths add up code point by code point (no kerning), as the controls that
// draw the text place it; each code point is asked of GDI once per font.
// Measuring does not change the description, so it is const. Specs belong to
// the main thread; nothing here locks.
class CXFontSpec
{
public:
    enum Style : uint8_t
    {
        kBold = 1,
        kItalic = 2,
        kUnderline = 4,
        kStrikeOut = 8,
    };
    enum Alignment : int32_t
    {
        kAlignLeft = 0,
        kAlignCentre = 1,
        kAlignRight = 2,
        // Left, but a text that does not fit keeps its end in view.
        kAlignLeftKeepEnd = 3,
    };
    // A line of text advances by the sum of the three.
    struct LineMetrics
    {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t leading = 0;
    };

    // No face (GDI's default), size 0, plain, black, left-aligned.
    CXFontSpec() { m_colour.SetRGBA(0, 0, 0, 1); }
    CXFontSpec(int32_t points, uint8_t style, const CXString& face) : CXFontSpec()
    {
        m_size = points;
        m_style = style;
        m_face = face;
    }
    ~CXFontSpec() { ReleaseGDI(); }
    // Copies are of the described fields; each copy makes its own GDI objects.
    CXFontSpec(const CXFontSpec& other) { CopyFrom(other); }
    CXFontSpec& operator=(const CXFontSpec& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    int32_t GetSize() const { return m_size; }
    uint8_t GetStyle() const { return m_style; }
    const CXString& GetFace() const { return m_face; }
    const CXColor& GetColour() const { return m_colour; }
    int32_t GetAlignment() const { return m_alignment; }

    void SetSize(int32_t points);
    void SetStyle(uint8_t style);
    void SetFace(const CXString& face);
    void SetColour(const CXColor& colour);
    void SetAlignment(int32_t alignment);

    // Size, style, face, colour and alignment.
    void CopyFrom(const CXFontSpec& other);
    // The other's face when it has one, its size when not 0; style, colour
    // and alignment always.
    void MergeFrom(const CXFontSpec& other);

    // The screen context and the font: the size in points at the screen's
    // vertical resolution, made 2 pixels smaller than nominal.
    void CreateGDIFont() const;
    void ReleaseGDI() const;
    // The font to draw with, owned by the spec (made if needed); null if GDI
    // could not make it.
    HFONT GetGDIFont() const;
    // The font handed to the caller, who deletes it; the next use makes another.
    HFONT TakeGDIFont();

    // Always true: a code point the font lacks measures as GDI draws it.
    bool MeasureCodePoint(uint32_t codePoint, int32_t& width, int32_t& height) const;
    // {height of "W" - 5, 3, 0}.
    bool GetLineMetrics(LineMetrics& metrics) const;
    LineMetrics GetLineMetrics() const;
    // The sum of the code points' widths, up to the first invalid sequence.
    double MeasureWidth(const CXString& text) const;
    double MeasureWidthOf(const char* text, uint64_t bytes) const;
    // The height of the text wrapped at spaces and tabs to maxWidth (a word
    // wider than that is never split) and broken at CR and LF.
    double MeasureWrappedHeight(const CXString& text, double maxWidth) const;
    // The most bytes of text[0, bytes) that fit width, never cutting a UTF-8
    // character; once cut, measured with append after it (0 for nothing).
    uint64_t FitLength(const char* text, uint64_t bytes, double width, uint32_t append) const;
    // The text itself when it fits; else its beginning and "…" (or "…" and
    // its end, for the right and keep-end alignments); empty when less than
    // 2 bytes of it fit beside the ellipsis.
    CXString Shorten(const CXString& text, double width) const;

private:
    struct Extent
    {
        int32_t width;
        int32_t height;
    };

    mutable HDC m_dc = nullptr;
    mutable HFONT m_font = nullptr;
    int32_t m_size = 0;
    uint8_t m_style = 0;
    CXString m_face;
    CXColor m_colour;
    int32_t m_alignment = kAlignLeft;
    // Widths asked of GDI for this font; dropped with it.
    mutable std::unordered_map<uint32_t, Extent> m_extents;
};

struct CXPoint2F
{
    float x = 0;
    float y = 0;
};
// A segment from start along direction (t in [0, 1]); a line through point
// along direction.
struct CXSegment2F
{
    CXPoint2F start;
    CXPoint2F direction;
};
struct CXLine2F
{
    CXPoint2F point;
    CXPoint2F direction;
};

// Where the segment crosses the line: false when they are parallel or the
// crossing lies outside the segment.
bool CXSegmentLineIntersection(const CXSegment2F& segment, const CXLine2F& line, CXPoint2F& point);
