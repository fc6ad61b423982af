#pragma once

#include "document/HTMLStyle.h"
#include "kuid/KUID.h"
#include "text/TTFontPath.h"

#include <array>
#include <cstdint>
#include <string>

class DisplayInterface;
class HTMLToken;
class IHTMLBox;
class TTFont;

// Where pages' inline images come from: their size and their drawing. The
// program installs one; without it every image is 16 by 16 and draws as
// not loaded (a black rectangle with the image colour's alpha).
class HTMLImageSource
{
public:
    virtual ~HTMLImageSource() = default;
    // The natural size for a requested size; false when not known.
    virtual bool GetImageSize(const std::string& path, float requested, float& width, float& height) = 0;
    // False when the image cannot be drawn (not loaded).
    virtual bool DrawImage(DisplayInterface& display, const std::string& path, float x0, float y0, float x1, float y1,
                           const float* colour, uint32_t flip) = 0;
    // The file of entry `index` of a texture-group asset, and the file of an
    // asset's own texture; empty when the asset, its spec or the entry is
    // missing (the image then shows nothing).
    virtual std::string GetTextureGroupImage(const KUID& group, int32_t index)
    {
        (void)group;
        (void)index;
        return {};
    }
    virtual std::string GetAssetImage(const KUID& asset)
    {
        (void)asset;
        return {};
    }

    static void Install(HTMLImageSource* source);
    static HTMLImageSource* Get();
};

// The layout cursor shared by all layout code; copied for table cells and
// positioned blocks.
struct HTMLLayoutContext
{
    bool measureOnly = true;
    bool visiblePass = false;
    bool placeElements = false;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float minWidth = 0.0f;
    float layoutWidth = 0.0f;
    float height = 0.0f;
    float refHeight = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    IHTMLBox* box = nullptr;
    float pointerX = -10000.0f;
    float pointerY = -10000.0f;
};

// The glyphs of one line of a page being laid out: characters, inline
// images and embedded elements. When the line is full or ended it measures
// itself, moves the cursor, draws what lies in view and hit-tests the
// pointer. Measuring and drawing run the same code, so a page measures as it
// draws. The arrays are inline: a pass allocates nothing per glyph.
class GlyphLine
{
public:
    static constexpr uint32_t kMaxGlyphs = 4096;
    static constexpr uint32_t kMaxImages = 128;
    static constexpr uint32_t kMaxElements = 64;
    static constexpr uint32_t kMaxStyles = 32;
    static constexpr uint32_t kImageBase = 65536;
    static constexpr uint32_t kElementBase = 131072;

    GlyphLine();

    void Reset();
    uint8_t FindStyle(HTMLStyle& style);
    float GlyphWidth(uint8_t styleIndex, uint32_t code);
    float GlyphHeight(uint8_t styleIndex, uint32_t code);
    bool Fits(HTMLStyle& style, uint32_t code, float space);
    void Add(HTMLLayoutContext& context, HTMLStyle& style, uint32_t code);
    void AddImage(const std::string& path, float width, float height, const float* colour, uint32_t flip);
    void AddElement(const HTMLToken* token, float width, float height, bool fixedWidth);
    float BreakLine(HTMLLayoutContext& context);
    float EndLine(HTMLLayoutContext& context);
    void DrawGlyph(HTMLLayoutContext& context, uint8_t styleIndex, uint32_t code, const HTMLToken* link, float bottom);

    uint32_t GlyphCount() const { return m_count; }
    uint32_t GlyphCode(uint32_t i) const { return m_glyphs[i].code; }
    float LineWidth() const { return m_lineWidth; }
    uint32_t StyleCount() const { return m_styleCount; }

    TTFontPath& Path() { return m_path; }
    void SetDisplay(DisplayInterface* display)
    {
        m_display = display;
        m_path.SetDisplay(display);
    }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    void SetLink(const HTMLToken* link) { m_link = link; }
    const HTMLToken* GetLink() const { return m_link; }
    void RaiseMinLineHeight(float h)
    {
        if (h > m_minLineHeight)
            m_minLineHeight = h;
    }
    void SetDefaultColour(const float* rgba);

private:
    struct Glyph
    {
        uint32_t code;
        const HTMLToken* link;
        uint8_t style;
    };
    struct Image
    {
        float width, height;
        std::string path;
        float colour[4];
        uint32_t flip;
    };
    struct Element
    {
        float width, height;
        const HTMLToken* token;
        bool fixedWidth;
    };
    struct StyleEntry
    {
        HTMLStyle style;
        TTFont* font;
        double lastUsed;
    };

    float Flush(HTMLLayoutContext& context, uint32_t end, bool dropSpaces);
    void Select(uint8_t styleIndex, bool drawing);

    TTFontPath m_path;
    DisplayInterface* m_display = nullptr;
    uint8_t m_current = 255;
    float m_minLineHeight = 0.0f;
    float m_scale = 1.0f / 3.0f;
    uint32_t m_count = 0;
    std::array<Glyph, kMaxGlyphs> m_glyphs;
    float m_lineWidth = 0.0f;
    uint32_t m_imageCount = 0;
    std::array<Image, kMaxImages> m_images;
    uint32_t m_elementCount = 0;
    std::array<Element, kMaxElements> m_elements;
    uint32_t m_styleCount = 0;
    std::array<StyleEntry, kMaxStyles> m_styles;
    const HTMLToken* m_link = nullptr;
    bool m_inRun = false;
};
