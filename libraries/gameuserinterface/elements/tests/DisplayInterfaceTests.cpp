/*
 * Drives the 2D drawing queue against a recording target and checks what reaches it: packed
 * vertices, index order, atlas binds and the state left behind. Tests usually begin a pass on a
 * target, change the transform or clip, queue vertices and flush, then read the recorded calls.
 * Vertices are transformed, snapped and coloured as they are added, while clipping to the
 * rectangle shows up in the flushed call. The glyph atlas is shared by the whole process, so tests
 * that count its binds reset it first. The last test calls the triangle clipper directly, without
 * a display.
 */
#include "ElementTestSupport.h"

#include "draw/ClipTrianglesToRect.h"
#include "draw/DisplayInterface.h"
#include "fonts/TTFontTexture.h"

#include "interface/VertexDecl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using uitest::RecordingDrawTarget;

constexpr float kHalfPi = 1.57079632679f;

// Queues the corners in order around the edge, so a polygon flush can fan them into triangles
// 0,1,2 and 0,2,3. The texture coordinates run from 0 to 1 across the quad, which lets a test tell
// where a cut fell from u and v alone. Nothing is drawn until the caller flushes.
void Quad(DisplayInterface& d, float x0, float y0, float x1, float y1, float r = 1, float g = 1, float b = 1,
          float a = 1)
{
    d.AddVertex(x0, y0, 0, 0, r, g, b, a);
    d.AddVertex(x1, y0, 1, 0, r, g, b, a);
    d.AddVertex(x1, y1, 1, 1, r, g, b, a);
    d.AddVertex(x0, y1, 0, 1, r, g, b, a);
}

struct Bytes
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Goes through the raw bytes and the declared offsets instead of the named fields, so a field
// moved without its offset, or the reverse, makes the expectations fail. The fixed 24 byte copy
// relies on UIVertex being at least that large.
Bytes Read(const UIVertex& vertex)
{
    uint8_t raw[24];
    std::memcpy(raw, &vertex, 24);
    Bytes out{};
    std::memcpy(&out.x, raw + UIVertex::kOffsetX, 4);
    std::memcpy(&out.y, raw + UIVertex::kOffsetY, 4);
    std::memcpy(&out.z, raw + UIVertex::kOffsetZ, 4);
    std::memcpy(&out.colour, raw + UIVertex::kOffsetColour, 4);
    std::memcpy(&out.u, raw + UIVertex::kOffsetU, 4);
    std::memcpy(&out.v, raw + UIVertex::kOffsetV, 4);
    return out;
}

TEST(DisplayInterface, ClippedRotatedQuadReachesTheTargetAsPackedVertices)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    d->PushState();
    ASSERT_TRUE(d->ClipToRect(0, 0, 800, 125));
    // The half pixel keeps the corners away from whole numbers. The quarter turn is not exact in
    // floats, and a corner sitting right on 100 could snap down to 99; 100.5 snaps to 100 either
    // way.
    d->Translate(100.5f, 100.5f);
    d->Rotate(kHalfPi);
    // The turn takes (x, y) to (-y, x), so (50, 0) lands at (100.5, 150.5) and snaps to (100,
    // 150), while (0, 20) becomes (80, 100). The quad now spans x 80 to 100 and y 100 to 150, and
    // the clip at 125 cuts it exactly in half.
    Quad(*d, 0, 0, 50, 20, 1, 0, 0, 1);
    d->FlushPolygon(true);
    d->PopState();
    d->End();

    ASSERT_EQ(target.calls.size(), 1u);
    const auto& call = target.calls[0];
    EXPECT_EQ(call.decl, GetVertexDeclP3fC01CT02f());
    // The lower half of the turned quad is cut off at y = 125: the fan's two
    // triangles become three, with four corners made on the cuts.
    ASSERT_EQ(call.vertices.size(), 8u);
    // Corners 1 and 2 lie below the cut, so no index names them, yet they stay in the array: four
    // old vertices plus four new ones make eight. Vertices 5 and 6 are the same point on the
    // shared diagonal, made once for each triangle.
    EXPECT_EQ(call.indices, (std::vector<uint16_t>{0, 4, 5, 0, 6, 7, 0, 7, 3}));
    struct Expect
    {
        size_t index;
        float x, y, u, v;
    };
    const Expect expected[] = {
        {0, 100, 100, 0, 0},      {3, 80, 100, 0, 1},         {4, 100, 125, 0.5f, 0},
        {5, 90, 125, 0.5f, 0.5f}, {6, 90, 125, 0.5f, 0.5f}, {7, 80, 125, 0.5f, 1},
    };
    for (const Expect& e : expected) {
        const Bytes b = Read(call.vertices[e.index]);
        EXPECT_FLOAT_EQ(b.x, e.x) << e.index;
        EXPECT_FLOAT_EQ(b.y, e.y) << e.index;
        EXPECT_FLOAT_EQ(b.z, 0.0f) << e.index;
        // Red sits in the low byte and alpha in the high byte, so opaque red reads as 0xFF0000FF.
        EXPECT_EQ(b.colour, 0xFF0000FFu) << e.index;
        EXPECT_NEAR(b.u, e.u, 1e-5) << e.index;
        EXPECT_NEAR(b.v, e.v, 1e-5) << e.index;
    }
    EXPECT_EQ(d->GetVertexCount(), 0u);
    EXPECT_EQ(d->GetIndexCount(), 0u);
}

TEST(DisplayInterface, BeginWithoutTargetReturnsToIdle)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(10, 20, 100, 50, &target);
    EXPECT_EQ(d->GetStateIndex(), 1u);
    EXPECT_FLOAT_EQ(d->State().tx, 10.0f);
    // The last two arguments of Begin are a size, not a corner: 20 + 50 = 70.
    EXPECT_FLOAT_EQ(d->State().clipY1, 70.0f);
    d->PushState();
    d->PushState();
    // The two pushes above are deliberately left unmatched: End has to drop the whole stack, not
    // just one level.
    d->End();
    EXPECT_EQ(d->GetStateIndex(), 0u);
    EXPECT_EQ(d->GetTarget(), nullptr);
}

TEST(DisplayInterface, ClipsOutsideTheParentOrUnderAPixelAreEmpty)
{
    struct Case
    {
        float x0, y0, x1, y1;
        bool visible;
    };
    // The last and the next to last case are both 0.9 wide, so width alone does not decide. From
    // 10 to 10.9 both edges fall in pixel 10 and nothing is left, while 10.2 to 11.1 crosses 11
    // and keeps one pixel column.
    const Case cases[] = {
        {10, 10, 50, 50, true},
        {-100, -100, -10, -10, false}, // wholly outside the parent's clip
        {900, 0, 1000, 50, false},
        {10, 10, 10.9f, 50, false}, // less than one whole pixel wide
        {10.2f, 10, 11.1f, 50, true},
    };
    for (const Case& c : cases) {
        RecordingDrawTarget target;
        auto d = std::make_unique<DisplayInterface>();
        d->Begin(0, 0, 800, 600, &target);
        d->PushState();
        EXPECT_EQ(d->ClipToRect(c.x0, c.y0, c.x1, c.y1), c.visible) << c.x0 << "," << c.x1;
        // Even an empty clip must keep its edges in order, so that later code never meets a
        // negative width.
        EXPECT_LE(d->State().clipX0, d->State().clipX1);
        // Larger than the parent's clip on every side, so a missing draw call can only come from
        // an empty clip, not from a quad that missed it.
        Quad(*d, -1000, -1000, 1000, 1000);
        d->FlushPolygon(true);
        EXPECT_EQ(target.calls.empty(), !c.visible) << c.x0 << "," << c.x1;
        d->End();
    }
}

TEST(DisplayInterface, FansAndStripsNeedThreeVertices)
{
    for (uint32_t count : {1u, 2u}) {
        RecordingDrawTarget target;
        auto d = std::make_unique<DisplayInterface>();
        d->Begin(0, 0, 800, 600, &target);
        for (uint32_t i = 0; i < count; ++i)
            d->AddVertex(float(i), 0, 0, 0, 1, 1, 1, 1);
        d->FlushPolygon(false);
        EXPECT_EQ(d->GetVertexCount(), 0u);
        // The polygon flush has emptied the queue, so the strip sees just these one or two
        // vertices and not the earlier ones as well.
        for (uint32_t i = 0; i < count; ++i)
            d->AddVertex(float(i), 0, 0, 0, 1, 1, 1, 1);
        d->FlushStrip(false);
        EXPECT_EQ(d->GetVertexCount(), 0u);
        EXPECT_EQ(d->GetIndexCount(), 0u);
        EXPECT_TRUE(target.calls.empty());
    }

    // Six vertices: a quad with a repeated vertex at each end of the strip.
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    const float points[6][2] = {{0, 0}, {0, 0}, {10, 0}, {0, 10}, {10, 10}, {10, 10}};
    for (const auto& p : points)
        d->AddVertex(p[0], p[1], 0, 0, 1, 1, 1, 1);
    d->FlushStrip(true);
    ASSERT_EQ(target.calls.size(), 1u);
    // Six vertices give four triangles. Every second one swaps its last two indices (1,3,2 and not
    // 1,2,3) to keep the same winding. The flat triangles made by the repeated vertices, the first
    // and the last, are passed on and not filtered out.
    EXPECT_EQ(target.calls[0].indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
}

TEST(DisplayInterface, RevertStateDropsQueuedVertices)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    d->PushState();
    d->Translate(5, 5);
    Quad(*d, 0, 0, 10, 10);
    // Reverting undoes the translation and also discards the quad queued under it, so the flush
    // below has nothing to send.
    d->RevertState();
    EXPECT_EQ(d->GetVertexCount(), 0u);
    EXPECT_FLOAT_EQ(d->State().tx, 0.0f);
    d->FlushPolygon(true);
    EXPECT_TRUE(target.calls.empty());
}

TEST(DisplayInterface, OpacityColourAndSnapping)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    d->MultiplyOpacity(0.5f);
    d->AddVertex(10.7f, 3.2f, 0, 0, 1, 1, 1, 1);
    // Half of 255 is 127.5, and the alpha byte is cut down to 127, not rounded up to 128.
    EXPECT_EQ(d->GetVertices()[0].colour >> 24, 127u);
    EXPECT_FLOAT_EQ(d->GetVertices()[0].x, 10.0f);
    EXPECT_FLOAT_EQ(d->GetVertices()[0].y, 3.0f);
    d->End();

    // Without a target the snap allows a thousandth of a pixel.
    auto idle = std::make_unique<DisplayInterface>();
    // No Begin is needed to queue vertices. 10.9995 is only 0.0005 short of 11, inside the
    // allowance, so it becomes 11; a plain round down would give 10.
    idle->AddVertex(10.9995f, 2.0f, 0, 0, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(idle->GetVertices()[0].x, 11.0f);
}

TEST(DisplayInterface, TextureModeSwitchesOnlyOnChange)
{
    TTFontTexture::Get().Reset();
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    d->SetTextureMode(true); // already textured
    EXPECT_TRUE(target.binds.empty());
    d->SetTextureMode(false);
    d->SetTextureMode(false);
    // Two requests for solid mode make one bind, recorded under the name of the caller that asked
    // for it.
    EXPECT_EQ(target.binds, (std::vector<std::string>{"DisplayInterface::SetTextureMode"}));
    EXPECT_TRUE(d->IsUVRemapped());
    // Solid vertices take their texture coordinates from the white cell.
    float u, v, w, h;
    ASSERT_TRUE(TTFontTexture::Get().Find(TTFontTexture::kWhiteCellKey, u, v, w, h));
    // The vertex asks for (1, 1), which is remapped to the far corner of the white cell, not to
    // the far corner of the atlas.
    d->AddVertex(0, 0, 1.0f, 1.0f, 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(d->GetVertices()[0].u, u + w);
    EXPECT_FLOAT_EQ(d->GetVertices()[0].v, v + h);
    d->SetTextureMode(true);
    d->SetTextureMode(true);
    EXPECT_EQ(target.unbinds, 1);
    EXPECT_FALSE(d->IsUVRemapped());
    EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr);
}

TEST(DisplayInterface, APassLeftInUntexturedModeGivesTheAtlasBackWhenItEndsOrMovesToAnotherTarget)
{
    enum class Next
    {
        End,
        BeginOnAnother,
        BeginNestedOnTheSame,
    };
    struct Case
    {
        const char* name;
        Next next;
        int firstUnbinds;     // the first target's unbinds once the pass moved on
        bool firstStillBound; // the atlas still names the first target
        bool solidAfter;
    };
    const Case cases[] = {
        {"end", Next::End, 1, false, false},
        {"begin on another target", Next::BeginOnAnother, 1, false, false},
        {"nested begin on the same target", Next::BeginNestedOnTheSame, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The atlas remembers its target by pointer and outlives this loop, while the targets are
        // locals of one round. The reset starts each case with no binding carried over.
        TTFontTexture::Get().Reset();
        RecordingDrawTarget first;
        RecordingDrawTarget second;
        auto d = std::make_unique<DisplayInterface>();
        d->Begin(0, 0, 800, 600, &first);
        d->SetTextureMode(false);
        ASSERT_EQ(TTFontTexture::Get().GetBoundTarget(), &first);
        switch (c.next) {
        case Next::End:
            d->End();
            break;
        case Next::BeginOnAnother:
            d->Begin(0, 0, 400, 300, &second);
            break;
        case Next::BeginNestedOnTheSame:
            d->Begin(10, 10, 100, 100, &first);
            break;
        }
        EXPECT_EQ(first.unbinds, c.firstUnbinds);
        EXPECT_EQ(first.bound, c.firstStillBound);
        EXPECT_EQ(TTFontTexture::Get().GetBoundTarget() == &first, c.firstStillBound);
        EXPECT_EQ(d->IsSolidMode(), c.solidAfter);
        EXPECT_EQ(d->IsUVRemapped(), c.solidAfter);
        if (c.firstStillBound) {
            // A single End gives the atlas back although Begin ran twice, and the first target
            // sees exactly one unbind in total.
            d->End();
            EXPECT_EQ(first.unbinds, 1);
            EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr);
            continue;
        }
        // The next pass to go untextured binds its own target and never
        // reaches back to the first one (which may be gone by then).
        auto other = std::make_unique<DisplayInterface>();
        other->Begin(0, 0, 400, 300, &second);
        other->SetTextureMode(false);
        EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), &second);
        EXPECT_TRUE(second.bound);
        EXPECT_EQ(first.unbinds, 1);
        other->End();
        EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr);
        EXPECT_FALSE(second.bound);
    }
}

TEST(DisplayInterface, FillRectPixelsDrawsOutsideTheQueues)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 100, 100, &target);
    d->AddVertex(1, 1, 0, 0, 1, 1, 1, 1);
    // The arguments are two corners, so the rectangle would reach 150 but the pass ends at 100.
    // The vertex queued just before must survive the fill, which is why the queue is counted again
    // afterwards.
    d->FillRectPixels(90, 90, 150, 150, 0, 1, 0, 1);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_TRUE(target.calls[0].atlasBound);
    float maxX = 0;
    // Walks the indices and not the vertex array, because clipping can leave cut-off corners in
    // the array that no index uses.
    for (uint16_t index : target.calls[0].indices) {
        const UIVertex& vertex = target.calls[0].vertices[index];
        maxX = std::max(maxX, vertex.x);
        EXPECT_EQ(vertex.colour, 0xFF00FF00u);
    }
    EXPECT_FLOAT_EQ(maxX, 100.0f); // clipped to the pass's area
    EXPECT_EQ(d->GetVertexCount(), 1u);
    EXPECT_FALSE(d->IsSolidMode());
}

TEST(DisplayInterface, DeepNestingAndFloodsStayInsideTheArrays)
{
    RecordingDrawTarget target;
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(0, 0, 800, 600, &target);
    // More pushes than the stack has room for. The index stops at the last slot, and the surplus
    // pushes have to be remembered so that an equal number of pops still balances.
    for (int i = 0; i < 40; ++i) {
        d->PushState();
        d->Translate(1, 0);
    }
    EXPECT_EQ(d->GetStateIndex(), DisplayInterface::kStateCount - 1);
    for (int i = 0; i < 40; ++i)
        d->PopState();
    // The refused pushes are matched first: the pass is back at its own state.
    EXPECT_EQ(d->GetStateIndex(), 1u);

    for (int i = 0; i < 5000; ++i)
        d->AddVertex(float(i % 800), float(i / 800), 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(d->GetVertexCount(), DisplayInterface::kVertexCapacity);
    d->FlushPolygon(false);
    ASSERT_EQ(target.calls.size(), 1u);
    // A fan of n vertices needs 3(n - 2) indices, so this checks a bound and not an exact count,
    // whichever of the two capacities runs out first.
    EXPECT_LE(target.calls[0].indices.size(), size_t(DisplayInterface::kIndexCapacity));
    for (int i = 0; i < 7000; ++i)
        d->AppendIndex(0);
    EXPECT_EQ(d->GetIndexCount(), DisplayInterface::kIndexCapacity);
}

TEST(DisplayInterface, InverseMappingAndSubContexts)
{
    RecordingDrawTarget target(400, 300);
    auto d = std::make_unique<DisplayInterface>();
    d->Begin(20, 10, 200, 100, &target);
    d->Scale(2, 2);
    d->Rotate(kHalfPi);
    // By hand: (3, 4) turns to (-4, 3), doubles to (-8, 6) and lands at (12, 16) once the pass's
    // origin (20, 10) is added. FromScreen has to undo all three steps.
    const UIPoint mapped = d->MapToTarget(3, 4, false);
    const UIPoint back = d->FromScreen(mapped);
    EXPECT_NEAR(back.x, 3.0f, 1e-4);
    EXPECT_NEAR(back.y, 4.0f, 1e-4);
    EXPECT_TRUE(d->HitTestLocal(mapped, UIBox2D{0, 0, 5, 5}));
    EXPECT_FALSE(d->HitTestLocal(mapped, UIBox2D{5, 5, 4, 4})); // empty box
    // At scale 2 one target pixel covers half a local unit.
    EXPECT_FLOAT_EQ(d->GetPixelSize().x, 0.5f);

    auto sub = std::make_unique<DisplayInterface>();
    d->CreateSubContext(*sub);
    EXPECT_EQ(sub->GetTarget(), &target);
    EXPECT_EQ(sub->GetStateIndex(), 1u);
    // The sub context inherits the scale but not the pass's clip: its right edge is the target's
    // full width of 400, not 20 + 200 = 220.
    EXPECT_FLOAT_EQ(sub->State().clipX1, 400.0f);
    EXPECT_FLOAT_EQ(sub->State().scaleX, 2.0f);
}

TEST(ClipTrianglesToRect, KeepsCutsAndDropsByTheRectangle)
{
    struct Case
    {
        const char* name;
        float points[3][2];
        size_t triangles;
        size_t vertices;
    };
    const UIClipRect rect{0, 0, 100, 100};
    // The vertex count includes corners that were cut away, since new ones are appended. For the
    // cut corner, x = 100 is crossed at (100, 30) and (100, 70), giving 3 + 2 = 5 vertices. With
    // two corners out there are again two crossings, but only one triangle remains.
    const Case cases[] = {
        {"inside", {{10, 10}, {50, 10}, {10, 50}}, 1, 3},
        {"outside", {{110, 10}, {150, 10}, {110, 50}}, 0, 3},
        // One corner beyond the right edge: the rest is a quad, two triangles.
        {"cut corner", {{50, 10}, {150, 50}, {50, 90}}, 2, 5},
        {"two corners out", {{90, 10}, {150, 10}, {150, 50}}, 1, 5},
    };
    for (const Case& c : cases) {
        UIVertex vertices[16];
        for (int i = 0; i < 3; ++i)
            vertices[i] = UIVertex{c.points[i][0], c.points[i][1], 0, 0xFFFFFFFFu, 0, 0};
        uint16_t indices[32] = {0, 1, 2};
        uint32_t vertexCount = 3;
        uint32_t indexCount = 3;
        const bool left = ClipTrianglesToRect(vertices, vertexCount, 16, indices, indexCount, 32, rect);
        // The result tells whether any triangle is left. When none is, the counts are not checked,
        // so the vertex number in the outside case is never compared.
        EXPECT_EQ(left, c.triangles > 0) << c.name;
        if (!left)
            continue;
        EXPECT_EQ(indexCount / 3, c.triangles) << c.name;
        EXPECT_EQ(vertexCount, c.vertices) << c.name;
        for (uint32_t i = 0; i < indexCount; ++i) {
            ASSERT_LT(indices[i], vertexCount) << c.name;
            EXPECT_LE(vertices[indices[i]].x, 100.0f) << c.name;
        }
    }

    // No room for the new corners: refused.
    UIVertex tight[3] = {{50, 10, 0, 0, 0, 0}, {150, 50, 0, 0, 0, 0}, {50, 90, 0, 0, 0, 0}};
    uint16_t indices[3] = {0, 1, 2};
    uint32_t vertexCount = 3;
    uint32_t indexCount = 3;
    // This is the cut corner triangle again, which needs five vertices and six indices where there
    // is room for three of each. The refusal returns false, the same answer as for a triangle
    // wholly outside.
    EXPECT_FALSE(ClipTrianglesToRect(tight, vertexCount, 3, indices, indexCount, 3, rect));
}

} // namespace
