#pragma once

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "element/IElement.h"
#include "draw/UIVertex.h"
#include "fonts/TTFontFace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// A draw target that keeps every call: the geometry of each DrawIndexed and
// the atlas bindings with their labels.
class RecordingDrawTarget : public DrawTarget2D
{
public:
    struct Call
    {
        const E2::VertexDecl* decl;
        std::vector<UIVertex> vertices;
        std::vector<uint16_t> indices;
        bool atlasBound;
    };

    RecordingDrawTarget(int32_t width = 800, int32_t height = 600) : m_width(width), m_height(height) {}

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    void DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount) override
    {
        if (indexCount == 0)
            return;
        calls.push_back(Call{decl, std::vector<UIVertex>(vertices, vertices + vertexCount),
                             std::vector<uint16_t>(indices, indices + indexCount), bound});
    }
    void BindAtlas(const char* label) override
    {
        bound = true;
        binds.push_back(label ? label : "");
    }
    void UnbindAtlas() override
    {
        bound = false;
        ++unbinds;
    }
    // Skins bind when a size is set (their textures are never loaded in tests).
    bool BindSkin(TextureGroup&, int32_t, int32_t* width, int32_t* height) override
    {
        if (width)
            *width = skinWidth;
        if (height)
            *height = skinHeight;
        if (skinWidth <= 0 || skinHeight <= 0)
            return false;
        ++skinBinds;
        return true;
    }

    // Triangles over all calls.
    size_t TriangleCount() const
    {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.indices.size() / 3;
        return n;
    }

    std::vector<Call> calls;
    std::vector<std::string> binds;
    int32_t unbinds = 0;
    bool bound = false;
    int32_t skinWidth = 0;
    int32_t skinHeight = 0;
    int32_t skinBinds = 0;

private:
    int32_t m_width;
    int32_t m_height;
};

// One draw of the element into the target, over the target's whole size.
inline void DrawOnce(IElement& element, RecordingDrawTarget& target)
{
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, target.GetWidth(), target.GetHeight(), &target);
    element.Draw(*display);
    display->End();
}

// A face of fixed metrics: every printable character advances `advance`
// pixels, the line is `height` tall with the baseline at `ascent`, and a
// glyph's coverage is a solid block. Faces record what they were asked for.
struct FixedFaceRequest
{
    std::string face;
    int32_t height;
    uint32_t flags;
    int32_t spacing;
    int32_t charset;
};

class FixedFontFace : public TTFontFace
{
public:
    FixedFontFace(int32_t height, int32_t ascent, double advance) : m_height(height), m_ascent(ascent), m_advance(advance)
    {
    }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetAscent() const override { return m_ascent; }
    double GetAdvance(uint32_t) override { return m_advance; }
    bool Render(uint32_t, int32_t penX, int32_t cellWidth, int32_t cellHeight, std::vector<uint8_t>& coverage) override
    {
        coverage.assign(size_t(cellWidth) * size_t(cellHeight), 0);
        for (int32_t y = 1; y < m_ascent && y < cellHeight; ++y)
            for (int32_t x = penX; x < penX + int32_t(m_advance) && x < cellWidth; ++x)
                coverage[size_t(y) * size_t(cellWidth) + size_t(x)] = 255;
        return true;
    }

private:
    int32_t m_height;
    int32_t m_ascent;
    double m_advance;
};

// Installs fixed faces for every TTFont created while it lives (advance 5,
// the requested height, ascent three quarters of it) and records the requests.
class FixedFaces
{
public:
    explicit FixedFaces(double advance = 5.0)
    {
        auto requests = m_requests;
        SetTTFontFaceFactory([requests, advance](const std::string& face, int32_t height, uint32_t flags,
                                                 int32_t spacing, int32_t charset) -> std::unique_ptr<TTFontFace> {
            requests->push_back(FixedFaceRequest{face, height, flags, spacing, charset});
            if (face == "unmakeable")
                return nullptr;
            return std::make_unique<FixedFontFace>(height, height * 3 / 4, advance);
        });
    }
    ~FixedFaces() { SetTTFontFaceFactory(nullptr); }
    FixedFaces(const FixedFaces&) = delete;
    FixedFaces& operator=(const FixedFaces&) = delete;

    const std::vector<FixedFaceRequest>& Requests() const { return *m_requests; }

private:
    std::shared_ptr<std::vector<FixedFaceRequest>> m_requests = std::make_shared<std::vector<FixedFaceRequest>>();
};

} // namespace uitest
