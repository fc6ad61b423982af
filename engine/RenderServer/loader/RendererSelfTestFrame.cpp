/*
 * Draws one small frame through the running server's client interface and checks the pixels that
 * come back. Draw prepares the text and the quad's picture in memory, loads them as textures with
 * two quads, waits for the loads, shows both in a view of its own and reads that view back. The
 * work happens asynchronously, so each stage is waited for before the next relies on it. A single
 * flag carries success from step to step, and the first failure sets the message. Once server
 * objects exist, success and failure both run through the same release code at the end.
 */
#include "RendererSelfTestFrame.h"

#include "Win32.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderServerManager.h"
#include "resources/RenderUIComponent.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderDrawStage.h"
#include "stages/RenderWorkStageManager.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/SharedTextureManager.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace E2 {

namespace {

constexpr float kSelfTestClear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
constexpr int32_t kSelfTestTextWidth = 224;
constexpr int32_t kSelfTestTextHeight = 20;
constexpr int32_t kSelfTestQuadX = 8;
constexpr int32_t kSelfTestQuadY = 16;
constexpr int32_t kSelfTestTextX = 24;
constexpr int32_t kSelfTestTextY = 22;

// Allows two steps of 255 either way, for rounding in the conversion between float and 8-bit
// colour.
bool SelfTestClose(int a, int b)
{
    return std::abs(a - b) <= 2;
}

// The line of text in white on a transparent ground: the alpha is the
// glyphs' coverage. Set with the window layer's fonts into a memory bitmap.
bool RenderSelfTestText(std::vector<uint32_t>& texels)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSelfTestTextWidth;
    info.bmiHeader.biHeight = -kSelfTestTextHeight; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap owns the memory behind bits, so the pixels have to be copied out before
    // DeleteObject.
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return false;
    }
    // The previous objects are kept and selected back at the end, because a bitmap or font should
    // not be deleted while a device context still uses it.
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontW(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    // Without the font the context's default one draws the text, and the test goes on.
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    RECT all{0, 0, kSelfTestTextWidth, kSelfTestTextHeight};
    // White text on black makes a pixel's brightness equal to the glyph's coverage of it.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Keeps TextOutW from filling the character cells with a background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    std::u16string text;
    // Widening char by char is right only for ASCII, which kText is.
    for (const char* c = RendererSelfTestFrame::kText; *c; ++c)
        text.push_back(char16_t(*c));
    const bool drawn = TextOutW(dc, 2, 1, text.c_str(), int(text.size())) != 0;
    // GDI may batch its drawing; this completes it before the memory is read directly.
    GdiFlush();
    texels.assign(size_t(kSelfTestTextWidth) * kSelfTestTextHeight, 0);
    const auto* rows = static_cast<const uint32_t*>(bits);
    // Row 0 of a texture is the bottom of the picture.
    for (int32_t y = 0; y < kSelfTestTextHeight; ++y)
        for (int32_t x = 0; x < kSelfTestTextWidth; ++x) {
            // Flips the rows: y 0 reads bitmap row 19, the lowest of the 20.
            const uint32_t p = rows[size_t(kSelfTestTextHeight - 1 - y) * kSelfTestTextWidth + size_t(x)];
            // The brightest channel counts, so glyph edges smoothed per colour channel still give
            // one coverage value.
            const uint32_t coverage = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            // Coverage becomes alpha over white: a pixel 0x00808080 turns into 0x80FFFFFF, and
            // black into the fully transparent 0x00FFFFFF.
            texels[size_t(y) * kSelfTestTextWidth + size_t(x)] = (coverage << 24) | 0x00FFFFFFu;
        }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
}

// A texture buffer of the server's loaded from 32-bit texels (0xAARRGGBB).
uint64_t LoadSelfTestTexture(ServerInterfaceMain& iface, const std::vector<uint32_t>& texels, int32_t width,
                             int32_t height)
{
    // Zero means no object could be registered; the caller tests for it.
    const uint64_t texture = iface.RegisterClientObject(KindTextureBuffer, Zel::String());
    if (!texture)
        return 0;
    TextureDesc desc;
    MipSource* images = MipSource::FromTexels32(texels.data(), width, height, desc);
    SamplerDesc sampler; // point sampling: one texel a pixel
    // A refused load shows in the texture's load state.
    iface.LoadTextureData(texture, images, desc, sampler, true, true);
    return texture;
}

// A quad over the pixels [x0, x1) x [y0, y1), two triangles.
bool LoadSelfTestQuad(ServerInterfaceMain& iface, float x0, float y0, float x1, float y1, uint64_t& vertices,
                      uint64_t& indices)
{
    // Texture v runs from 0 at y0 to 1 at y1. Row 0 of the texels is the bottom of the picture, so
    // it lands on the quad's lower edge and the picture stands upright.
    const VertexP3fC01CT02f corners[4] = {{x0, y0, 0, 0xFFFFFFFFu, 0, 0},
                                          {x1, y0, 0, 0xFFFFFFFFu, 1, 0},
                                          {x1, y1, 0, 0xFFFFFFFFu, 1, 1},
                                          {x0, y1, 0, 0xFFFFFFFFu, 0, 1}};
    // Two triangles share the diagonal from corner 0 to corner 2.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    vertices = iface.RegisterClientObject(KindVertexBuffer, Zel::String());
    indices = iface.RegisterClientObject(KindIndexBuffer, Zel::String());
    iface.SetVertexBufferDecl(vertices, GetVertexDeclP3fC01CT02f());
    // Heap copies, because the caller waits for the loads after this function has returned and its
    // local arrays are gone.
    auto* vertexBytes = new uint8_t[sizeof corners];
    std::memcpy(vertexBytes, corners, sizeof corners);
    auto* indexBytes = new uint8_t[sizeof order];
    std::memcpy(indexBytes, order, sizeof order);
    // Four vertices, then six indices of two bytes. Both loads are requested even if the first is
    // refused.
    const bool a = iface.LoadBufferData(vertices, vertexBytes, 4, sizeof(VertexP3fC01CT02f), true, true, nullptr);
    const bool b = iface.LoadBufferData(indices, indexBytes, 6, 2, true, true, nullptr);
    return a && b;
}

// Polls every 2 ms, at most 5000 times for the 10000 ms limit. Only the sleeps are counted, so a
// slow check makes the real wait longer. The last call catches a result that arrived during the
// final sleep.
template <typename F>
bool SelfTestWait(F ready)
{
    for (int32_t waited = 0; waited < RendererSelfTestFrame::kWaitMs; waited += 2) {
        if (ready())
            return true;
        Zel::Sleep(2);
    }
    return ready();
}

// Null when the server has no work stage manager; the caller treats a null stage as a failed
// timing.
RenderDrawStage* SelfTestDrawStage(RenderServerManager& server)
{
    RenderWorkStageManager* stages = server.GetWorkStageManager();
    return stages ? stages->FindDrawStage() : nullptr;
}

} // namespace

bool RendererSelfTestFrame::Draw(Result& out)
{
    // Clears an earlier run's result; the pixel counts below are only ever incremented.
    out = Result();
    ServerInterfaceMain* iface = m_server.GetInterface();
    if (!iface) {
        out.failure = "the server has no client interface";
        return false;
    }
    std::vector<uint32_t> textTexels;
    if (!RenderSelfTestText(textTexels)) {
        out.failure = "the line of text could not be set";
        return false;
    }
    SharedTextureManager::Image picture;
    // Made at the quad's own size, and kept until the end because its texels are also the expected
    // values of the check.
    if (!SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, kQuadSize, kQuadSize, picture)) {
        out.failure = "the quad's texture could not be made";
        return false;
    }

    // From here on there is no early return: a failure clears ok, so that the release code at the
    // end is reached.
    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    uint64_t target = iface->RegisterClientObject(KindTextureBuffer, Zel::String());
    uint64_t quadTexture = LoadSelfTestTexture(*iface, picture.texels32, kQuadSize, kQuadSize);
    uint64_t textTexture = LoadSelfTestTexture(*iface, textTexels, kSelfTestTextWidth, kSelfTestTextHeight);
    // Zero marks a handle that was never made, which the release loop skips.
    uint64_t quadVertices = 0, quadIndices = 0, textVertices = 0, textIndices = 0;
    const float qx = float(kSelfTestQuadX), qy = float(kSelfTestQuadY);
    // The text starts at x 24 + 32 = 56, leaving 16 pixels free after the quad, which covers x 8
    // to 39.
    const float tx = float(kSelfTestTextX + kQuadSize), ty = float(kSelfTestTextY);
    // Evaluation stops at the first failure, so later quads may not be attempted and keep their
    // zero handles.
    bool ok =
        view && target && quadTexture && textTexture &&
        LoadSelfTestQuad(*iface, qx, qy, qx + kQuadSize, qy + kQuadSize, quadVertices, quadIndices) &&
        LoadSelfTestQuad(*iface, tx, ty, tx + kSelfTestTextWidth, ty + kSelfTestTextHeight, textVertices, textIndices);
    if (!ok)
        out.failure = "the frame's objects could not be made";
    ok = ok && iface->InitView(view, 8, 0, kWidth, kHeight, 0) == ServerInterfaceMain::kResultQueued &&
         iface->CreateViewTarget(view, target, RenderView::kUpdateOnDemand, kWidth, kHeight) ==
             ServerInterfaceMain::kResultQueued;
    if (!ok && out.failure.empty())
        out.failure = "the view could not be made";
    RenderUIComponent* quad = nullptr;
    RenderUIComponent* text = nullptr;
    // True once the load status has left 2, whether it went well or not; this only ends the wait.
    // A handle without a buffer object counts as not ready.
    auto loaded = [&](uint64_t handle) {
        auto* buffer = dynamic_cast<RenderBuffer*>(iface->GetServerObject(&handle));
        return buffer && buffer->GetLoadStatus() != 2;
    };
    // Status 1 is the one accepted as a successful load.
    auto good = [&](uint64_t handle) {
        auto* buffer = dynamic_cast<RenderBuffer*>(iface->GetServerObject(&handle));
        return buffer && buffer->GetLoadStatus() == 1;
    };
    if (ok) {
        // The wait's own result is not needed: after a timeout the check below fails just as it
        // does after a failed load.
        SelfTestWait([&] {
            return loaded(quadVertices) && loaded(quadIndices) && loaded(textVertices) && loaded(textIndices) &&
                   loaded(quadTexture) && loaded(textTexture);
        });
        ok = good(quadVertices) && good(quadIndices) && good(textVertices) && good(textIndices) && good(quadTexture) &&
             good(textTexture);
        if (!ok)
            out.failure = "the frame's buffers and textures did not load";
    }
    if (ok) {
        // The colour is set before the view is enabled, so that its frames start with the colour
        // the check expects.
        iface->SetViewClearColour(view, kSelfTestClear);
        iface->SetViewEnabled(view, 1);
        quad = iface->AddUIComponent(view, 0, quadVertices, quadIndices, quadTexture, 0, 0, 0);
        text = iface->AddUIComponent(view, 1, textVertices, textIndices, textTexture, 0, 0, 0);
        ok = quad && text;
        if (!ok)
            out.failure = "the interface components could not be made";
    }

    ExtractionWait heard;
    TextureExtractorMain* extractor = ok ? iface->CreateTextureExtractor() : nullptr;
    if (extractor) {
        // The completion is handed over before the extraction is asked for, so the answer cannot
        // arrive without a listener.
        ok = extractor->Request(1, heard.Completion());
        if (ok)
            iface->ExtractViewTexture(view, extractor);
        // The status is read only when the wait succeeded; 1 means the texture was read back.
        ok = ok && heard.Wait(std::chrono::milliseconds(kWaitMs)) && heard.Status() == 1;
        // The tag is used below as the number of the frame that served the read-back.
        out.frame = heard.Tag();
        if (!ok && out.failure.empty())
            out.failure = "the view was not read back";
    }
    if (ok) {
        // The read-back is served inside its frame, before the draw stage
        // has timed it: wait for that frame's end.
        RenderDrawStage* draw = SelfTestDrawStage(m_server);
        uint32_t timedFrame = 0;
        uint64_t microseconds = 0;
        // Waits until the stage has timed that frame or a later one. The signed difference
        // survives the counter's wrap: timed frame 2 against read-back frame 0xFFFFFFFF gives 3,
        // which counts as later.
        ok = draw && SelfTestWait([&] {
                 return draw->GetLastViewFrame(timedFrame, microseconds) &&
                        int32_t(timedFrame - out.frame) >= 0;
             });
        if (ok)
            out.frameMilliseconds = double(microseconds) / 1000.0;
        else
            out.failure = "the frame was not timed";
    }
    if (ok) {
        const std::vector<uint8_t>* level = extractor->GetLevelData(0);
        uint32_t width = 0, height = 0;
        extractor->GetSize(width, height);
        // Expects 256 x 64 texels of 4 bytes, 65536 in all. The lambda below has no bounds check
        // of its own and depends on this.
        ok = level && width == uint32_t(kWidth) && height == uint32_t(kHeight) &&
             level->size() == size_t(kWidth) * kHeight * 4;
        if (!ok) {
            out.failure = "the read-back has the wrong size";
        } else {
            // 0xAARRGGBB texels, row 0 at the bottom.
            auto at = [&](int32_t x, int32_t y, uint8_t rgba[4]) {
                uint32_t t = 0;
                // Copied bytewise, since a byte vector cannot simply be read as 32-bit values.
                std::memcpy(&t, level->data() + (size_t(y) * kWidth + size_t(x)) * 4, 4);
                // Reorders to red, green, blue, alpha: 0xFF004080 becomes 0, 64, 128, 255.
                rgba[0] = uint8_t(t >> 16);
                rgba[1] = uint8_t(t >> 8);
                rgba[2] = uint8_t(t);
                rgba[3] = uint8_t(t >> 24);
            };
            at(0, 0, out.corner);
            // The quad's centre is pixel (24, 32).
            at(kSelfTestQuadX + kQuadSize / 2, kSelfTestQuadY + kQuadSize / 2, out.quadCentre);
            // The texel for that pixel is (16, 16), at index 16 * 32 + 16 = 528. The quad shows
            // one texel a pixel, so no filtering has to be allowed for.
            const uint32_t texel = picture.texels32[size_t(kQuadSize / 2) * kQuadSize + kQuadSize / 2];
            const uint8_t wantQuad[4] = {uint8_t(texel >> 16), uint8_t(texel >> 8), uint8_t(texel),
                                         uint8_t(texel >> 24)};
            // kSelfTestClear in 8 bits: 0.25 * 255 = 63.75 gives 64, and 0.5 * 255 = 127.5 gives
            // 128. The two must be changed together.
            const int want[4] = {0, 64, 128, 255};
            bool cornerOk = true, quadOk = true;
            for (int i = 0; i < 4; ++i) {
                cornerOk = cornerOk && SelfTestClose(out.corner[i], want[i]);
                quadOk = quadOk && SelfTestClose(out.quadCentre[i], wantQuad[i]);
            }
            const int32_t textLeft = kSelfTestTextX + kQuadSize, textBottom = kSelfTestTextY;
            // Scans from x 40, just right of the quad, so that bright texels of its picture are
            // not taken for text. The text's own area is x 56 onwards in rows 22 to 41.
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = kSelfTestQuadX + kQuadSize; x < kWidth; ++x) {
                    uint8_t p[4];
                    at(x, y, p);
                    // The clear colour's channels, 0, 64 and 128, stay below 160, so the bare
                    // background is never lit.
                    const bool lit = p[0] > 160 && p[1] > 160 && p[2] > 160;
                    const bool onLine = x >= textLeft && x < textLeft + kSelfTestTextWidth && y >= textBottom &&
                                        y < textBottom + kSelfTestTextHeight;
                    if (lit && onLine)
                        ++out.textPixels;
                    else if (lit)
                        ++out.strayPixels;
                }
            // The first check to fail gives the message. At least 100 lit pixels are asked for,
            // not an exact count, which would depend on the font.
            if (!cornerOk)
                out.failure = "the corner is not the clear colour";
            else if (!quadOk)
                out.failure = "the quad does not show its texture";
            else if (out.textPixels < 100 || out.strayPixels > 0)
                out.failure = "the line of text is not where it was drawn";
            ok = cornerOk && quadOk && out.textPixels >= 100 && out.strayPixels == 0;
        }
    }
    out.drawn = ok;

    // The components leave the view before its resources are released, and the handles go after
    // that.
    if (quad)
        iface->RemoveUIComponent(view, quad);
    if (text)
        iface->RemoveUIComponent(view, text);
    if (view)
        iface->ReleaseViewResources(view);
    for (uint64_t* handle :
         {&view, &target, &quadTexture, &textTexture, &quadVertices, &quadIndices, &textVertices, &textIndices})
        if (*handle)
            iface->ReleaseServerObject(handle);
    // Gives up this function's references, last of all, when the view no longer holds the
    // components.
    if (quad)
        quad->Release();
    if (text)
        text->Release();
    if (extractor)
        extractor->Release();
    return ok;
}

} // namespace E2
