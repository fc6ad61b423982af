#pragma once

class CXTimingScope;

namespace Zel {
class PString;
class SpinLock;
} // namespace Zel

// Process-wide objects that exist before the program's entry point because
// threads use them from their first step. The start-up initialiser runs the
// kernel module initialiser, makes sure the timing-statistics table exists
// (so a scope destroyed with an open level can still record), then builds
// the objects in this order: the texture-streaming scope, the interned
// quotation mark, the source-tag lock, the render-buffer wait scope, the
// materials text and the four render pass scopes. They are destroyed in
// reverse order at exit.
class CXStartupObjects
{
public:
    // "AppTextureStreaming": the housekeeping thread's texture-streaming requests.
    static CXTimingScope& AppTextureStreaming();
    // The one-character text of a double quotation mark, interned until exit
    // (the asset validation's tag name).
    static const Zel::PString& QuotationMark();
    // Held by the render server's source-tag formatting.
    static Zel::SpinLock& SourceTagLock();
    // "E2 | RenderBufferWait": waits for a render buffer still loading.
    static CXTimingScope& RenderBufferWait();
    // The render materials' text variable; the null handle until set.
    static Zel::PString& MaterialsText();
    // "E2 | Render | Depth", "E2 | Render | Main", "E2 | Render | Lights",
    // "E2 | Render | Alpha": the draw stage's passes.
    static CXTimingScope& RenderDepth();
    static CXTimingScope& RenderMain();
    static CXTimingScope& RenderLights();
    static CXTimingScope& RenderAlpha();
};
