/*
 * Replaces the drawing target, fonts, image source and parent element with recorders and fixed
 * answers, so that layout and drawing can be checked by plain numbers. FixedFonts and
 * RecordingImages put themselves in process-wide places when constructed and clear those when
 * destroyed, so they must live as long as the code that draws with them. The recorders are read
 * afterwards through their public vectors.
 */
#pragma once

#include "box/IHTMLBox.h"
#include "draw/DrawTarget2D.h"
#include "draw/UIVertex.h"
#include "fonts/FontManager.h"
#include "fonts/TTFontFace.h"
#include "fonts/TTFontTexture.h"
#include "layout/GlyphLine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace htmltest {

inline CXURL URL(const std::string& text)
{
    CXURL url;
    url.Parse(text.c_str());
    return url;
}

// Keeps the geometry of every draw call and whether the glyph atlas was bound.
class RecordingTarget : public DrawTarget2D
{
public:
    struct Call
    {
        std::vector<UIVertex> vertices;
        bool atlas;
    };
    int32_t GetWidth() const override { return 2000; }
    int32_t GetHeight() const override { return 2000; }
    void DrawIndexed(const E2::VertexDecl*, const UIVertex* vertices, uint32_t count, const uint16_t*,
                     uint32_t indexCount) override
    {
        // Draws without indices are not recorded, so the size of calls counts real geometry. The
        // vertices are copied, so a record outlasts the caller's buffer, and they stay in buffer
        // order because the indices are dropped.
        if (indexCount)
            calls.push_back(Call{std::vector<UIVertex>(vertices, vertices + count), bound});
    }
    void BindAtlas(const char*) override { bound = true; }
    void UnbindAtlas() override { bound = false; }

    std::vector<Call> calls;
    // Follows the bind and unbind calls; each recorded draw copies its value at that moment.
    bool bound = false;
};

// Every glyph advances `advance` font pixels; the line is the requested height
// with the baseline at three quarters of it.
class FixedFace : public TTFontFace
{
public:
    FixedFace(int32_t height, double advance) : m_height(height), m_advance(advance) {}
    int32_t GetHeight() const override { return m_height; }
    // Multiplies before dividing to lose less to integer rounding: a height of 18 gives 54 / 4 =
    // 13, where 18 / 4 * 3 would give 12.
    int32_t GetAscent() const override { return m_height * 3 / 4; }
    double GetAdvance(uint32_t) override { return m_advance; }
    bool Render(uint32_t, int32_t, int32_t w, int32_t h, std::vector<uint8_t>& coverage) override
    {
        // Full coverage makes each glyph a solid rectangle, whatever its code. The factors are
        // widened before the product, so it is not computed in 32 bits on a 64-bit build.
        coverage.assign(size_t(w) * size_t(h), 255);
        return true;
    }

private:
    int32_t m_height;
    double m_advance;
};

// Makes FixedFace the source of fonts for as long as the object lives. The font manager is reset
// at both ends, so that fonts set up under one factory do not carry over to the next.
class FixedFonts
{
public:
    explicit FixedFonts(double advance = 5.0)
    {
        TTFontTexture::Get().Reset();
        FontManager::Get().ResetForTests();
        // The advance is captured by value because the factory runs long after the constructor's
        // parameter is gone.
        SetTTFontFaceFactory([advance](const std::string&, int32_t height, uint32_t, int32_t, int32_t) {
            return std::unique_ptr<TTFontFace>(std::make_unique<FixedFace>(height, advance));
        });
    }
    ~FixedFonts()
    {
        FontManager::Get().ResetForTests();
        SetTTFontFaceFactory(nullptr);
    }
    // A copy's destructor would take the factory away while the original was still in use.
    FixedFonts(const FixedFonts&) = delete;
    FixedFonts& operator=(const FixedFonts&) = delete;
};

// Records where images are drawn; every image is 16 by 16 and drawable.
class RecordingImages : public HTMLImageSource
{
public:
    struct Drawn
    {
        std::string path;
        float x0, y0, x1, y1;
    };
    RecordingImages() { HTMLImageSource::Install(this); }
    // Leaves no source installed, whatever was there before, so the lifetimes of two of these must
    // not overlap.
    ~RecordingImages() override { HTMLImageSource::Install(nullptr); }
    bool GetImageSize(const std::string&, float, float& w, float& h) override
    {
        // The path is not looked at, so even an image that does not exist has a size and takes up
        // room in the layout.
        w = h = 16.0f;
        return true;
    }
    bool DrawImage(DisplayInterface&, const std::string& path, float x0, float y0, float x1, float y1, const float*,
                   uint32_t) override
    {
        drawn.push_back(Drawn{path, x0, y0, x1, y1});
        return true;
    }
    // Texture groups and asset textures by KUID text ("group#index" and "asset").
    std::string GetTextureGroupImage(const KUID& group, int32_t index) override
    {
        // The key is the group's KUID text, a "#" and the index, so entry 2 ends in "#2"; a test
        // fills the map with the same text. A miss gives an empty path, meaning no image.
        auto found = files.find(std::string(group.ToString().TextOrEmpty()) + "#" + std::to_string(index));
        return found == files.end() ? std::string() : found->second;
    }
    std::string GetAssetImage(const KUID& asset) override
    {
        auto found = files.find(std::string(asset.ToString().TextOrEmpty()));
        return found == files.end() ? std::string() : found->second;
    }
    std::vector<Drawn> drawn;
    std::map<std::string, std::string> files;
};

// A parent that takes "browser-link" messages.
class LinkRecorder : public IElement, public HTMLLinkRecipient
{
public:
    bool OnBrowserLink(const HTMLBrowserLink& link) override
    {
        // The URL text is copied into a string here, before the temporary that Format returns is
        // destroyed. Both vectors grow together, so entry n of links and of targets belong to the
        // same message.
        links.push_back(link.url.Format().TextOrEmpty());
        targets.push_back(link.target.TextOrEmpty());
        return true;
    }
    std::vector<std::string> links;
    std::vector<std::string> targets;
};

} // namespace htmltest
