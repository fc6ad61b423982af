#pragma once

#include <cstdint>

namespace E2 {

class DrawBucket;
class DrawListContext;
class DrawMethod;
class RenderContextState;

// One of the seven lists a view's culled chunks are sorted into. The list
// kind decides the depth, blend and culling state its buckets are drawn
// with; the draw method gives the depth state and the material mask.
class DrawList
{
public:
    enum Type : int32_t
    {
        kPrePass = 0,
        kDepth = 1,
        kOpaque = 2,
        kClient = 3,
        kAlpha = 4,
        kTerrain = 5,
        kDecal = 6,
        kTypeCount = 7
    };

    explicit DrawList(int32_t type) : m_type(type) {}
    virtual ~DrawList() = default;
    DrawList(const DrawList&) = delete;
    DrawList& operator=(const DrawList&) = delete;

    // Frees every bucket's blocks with their references.
    virtual void Clear() = 0;

    int32_t GetType() const { return m_type; }
    // The pre-pass list keeps its clear flags here.
    uint32_t flags = 0;

    // The entry loop every list shares: an entry is drawn when its material
    // shares a bit of the method's mask and the light reaches its node; its
    // influence data is bound at uniform binding 4 and its material's
    // override applied around the chunk's draw.
    static int32_t DrawEntries(const DrawBucket& bucket, DrawListContext& context, const DrawMethod& method,
                               bool depthList);
    // The method's depth writes, test and (with the test on) function.
    static void ApplyMethodDepth(RenderContextState& state, const DrawMethod& method);
    // Blending off for targets 0 and 1, factors One / Zero with Add.
    static void BlendOff(RenderContextState& state, bool bothTargets);
    // Blending on for both targets: colour One + One, alpha Zero / One Max.
    static void BlendAdditive(RenderContextState& state);
    static void SetCullBack(RenderContextState& state);
    static RenderContextState* StateOf(DrawListContext& context);

private:
    int32_t m_type;
};

} // namespace E2
