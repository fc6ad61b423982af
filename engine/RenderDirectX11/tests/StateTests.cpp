/*
 * Checks how the DirectX 11 context state turns desired settings into state objects and device
 * calls. A test writes the desired values, marks their group dirty and calls Apply, then compares
 * the recorded calls with the description of the object in use. Apply makes a new object when the
 * description changes, sends just the bind call when a loose argument changes, and sends nothing
 * when both are the same. The lookup tables behind these translations, the viewport and clear
 * calls and the cache of bound uniform blocks are tested here too.
 */
#include "DirectX11TestSupport.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "RenderStateTablesDirectX11.h"
#include "context/RenderStateTables.h"

#include <cmath>
#include <cstring>

using namespace E2;
using namespace dx11test;

namespace {

class StateFixture : public DeviceFixture
{
protected:
    // The first Apply is done and its calls are dropped here, so each test sees just what its own
    // changes cause.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        state = draw->GetState();
        ASSERT_EQ(state->Apply(), S_OK); // the first apply sends everything
        Recorder().ClearCalls();
    }
    // Belongs to the draw context and is only borrowed here, so it is not released.
    RenderContextStateDirectX11* state = nullptr;
};

// Reads an object's creation description back from the recorder. If the recorded size is not that
// of Desc, the result stays all zero, so a wrong type shows up as failed expectations and not as
// misread bytes.
template <typename Desc>
Desc DescOf(d3d11rec::Recorder& recorder, const IUnknown* object)
{
    Desc desc = {};
    const auto record = recorder.Object(d3d11rec::IdOf(object));
    if (record.desc.size() == sizeof desc)
        std::memcpy(&desc, record.desc.data(), sizeof desc);
    return desc;
}

} // namespace

TEST(RenderStateTablesDirectX11, CodesNamesAndValues)
{
    using T = StateTableDirectX11;
    const struct
    {
        T table;
        int32_t code;
        const char* name;
        uint32_t value;
    } rows[] = {
        {T::BlendFactor, 0, "Zero", D3D11_BLEND_ZERO},
        {T::BlendFactor, 4, "DstColor", D3D11_BLEND_DEST_COLOR},
        {T::BlendFactor, 12, "ConstantAlpha", D3D11_BLEND_BLEND_FACTOR},
        {T::BlendFactor, 18, "OneMinusSrc1Alpha", D3D11_BLEND_INV_SRC1_ALPHA},
        {T::BlendOperation, 2, "ReverseSubtract", D3D11_BLEND_OP_REV_SUBTRACT},
        {T::CullMode, 1, "CCW", D3D11_CULL_BACK},
        {T::CullMode, 2, "CW", D3D11_CULL_FRONT},
        {T::Compare, 2, "LessEqual", D3D11_COMPARISON_LESS_EQUAL},
        {T::ReversedCompare, 1, "Less", D3D11_COMPARISON_GREATER},
        {T::ReversedCompare, 4, "GreaterEqual", D3D11_COMPARISON_LESS_EQUAL},
        {T::StencilOperation, 3, "Increment", D3D11_STENCIL_OP_INCR_SAT},
        {T::StencilOperation, 5, "IncrementWrap", D3D11_STENCIL_OP_INCR},
        {T::StencilOperation, 7, "Invert", D3D11_STENCIL_OP_INVERT},
        {T::Primitive, 3, "Triangles", D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
    };
    // Each row is checked in three directions: code to value, code to name and name to code. A
    // reversed compare keeps its name and swaps its value, so code 1 is still "Less" but gives
    // GREATER.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StateValueDirectX11(row.table, row.code), row.value);
        EXPECT_STREQ(StateNameDirectX11(row.table, row.code), row.name);
        EXPECT_EQ(StateCodeDirectX11(row.table, row.name), row.code);
    }
    // The blend factors have 19 rows with codes 0 to 18, so 19 is the first code past the end.
    // Unknown codes give the value 0 or a null name, and an unknown name gives -1.
    EXPECT_EQ(StateValueDirectX11(T::BlendFactor, 19), 0u);
    EXPECT_EQ(StateValueDirectX11(T::CullMode, 3), 0u);
    EXPECT_EQ(StateValueDirectX11(T::Primitive, -1), 0u);
    EXPECT_EQ(StateNameDirectX11(T::Compare, 8), nullptr);
    // Names are matched without regard to case.
    EXPECT_EQ(StateCodeDirectX11(T::Compare, "lessequal"), 2);
    EXPECT_EQ(StateCodeDirectX11(T::Compare, "Sometimes"), -1);
    EXPECT_EQ(StateRowCountDirectX11(T::BlendFactor), 19);
}

TEST_F(StateFixture, TheFirstApplySetsEveryGroupAndATriangleList)
{
    // Needs a device and context of its own, because the fixture's state has already had its first
    // Apply.
    d3d11rec::RecordingDevice* fresh = d3d11rec::RecordingDevice::Create(true);
    FakeServerDevice device(fresh);
    DrawContextDirectX11 context(&device);
    ASSERT_EQ(context.GetState()->Apply(), S_OK);
    const d3d11rec::Recorder& recorder = fresh->GetRecorder();
    EXPECT_EQ(recorder.Count("CreateDepthStencilState"), 1u);
    EXPECT_EQ(recorder.Count("CreateBlendState"), 1u);
    EXPECT_EQ(recorder.Count("CreateRasterizerState"), 1u);
    EXPECT_EQ(recorder.Matching("IASetPrimitiveTopology"), std::vector<std::string>{"IASetPrimitiveTopology 4"});
    // This is the engine's code for triangles, 3, whereas the recorded call carries Direct3D's
    // value for the same topology, 4.
    EXPECT_EQ(context.GetState()->GetAppliedPrimitive(), 3);
    // Nothing dirty, nothing changed: a second apply sends nothing.
    fresh->GetRecorder().ClearCalls();
    ASSERT_EQ(context.GetState()->Apply(), S_OK);
    EXPECT_TRUE(recorder.Calls().empty());
    fresh->Release();
}

TEST_F(StateFixture, StencilReferenceAloneReusesTheObject)
{
    ID3D11DepthStencilState* before = state->GetDepthStencilState();
    // The id is kept beside the pointer because the object is released further down, and its
    // record can then still be looked up.
    const uint32_t beforeId = d3d11rec::IdOf(before);
    state->Desired().stencilReference = 7;
    // The test writes the desired values directly, so it also has to mark the group dirty for
    // Apply to look at it.
    state->Desired().depthDirty = RenderContextState::kDepthTest;
    ASSERT_EQ(state->Apply(), S_OK);
    // The reference value is an argument of the bind call and not part of the description, so the
    // same object is bound again with 7.
    EXPECT_EQ(Recorder().Count("CreateDepthStencilState"), 0u);
    EXPECT_EQ(state->GetDepthStencilState(), before);
    EXPECT_EQ(Recorder().Calls(), std::vector<std::string>{"OMSetDepthStencilState " + Ref(before) + " 7"});

    // The stencil test is part of the description, so this change needs a new object, and the
    // state gives up the old one.
    state->Desired().stencilTest = 1;
    state->Desired().depthDirty = RenderContextState::kDepthTest;
    ASSERT_EQ(state->Apply(), S_OK);
    EXPECT_EQ(Recorder().Count("CreateDepthStencilState"), 1u);
    EXPECT_NE(d3d11rec::IdOf(state->GetDepthStencilState()), beforeId);
    EXPECT_TRUE(Recorder().Object(beforeId).released); // the previous object went
}

TEST_F(StateFixture, BlendFactorAloneReusesTheObject)
{
    ID3D11BlendState* before = state->GetBlendState();
    const float factor[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    std::memcpy(state->Desired().blendColour, factor, sizeof factor);
    state->Desired().blendDirty = RenderContextState::kBlendFactors;
    ASSERT_EQ(state->Apply(), S_OK);
    EXPECT_EQ(Recorder().Count("CreateBlendState"), 0u);
    // The four factors are followed by the sample mask, 4294967295 or 0xFFFFFFFF, which has the
    // bits of all samples set.
    EXPECT_EQ(Recorder().Calls(),
              std::vector<std::string>{"OMSetBlendState " + Ref(before) + " 0.5 0.25 1 0 4294967295"});

    // The same factor again: nothing; a NaN counts as a change.
    Recorder().ClearCalls();
    // Dirty only means that the group is compared again; equal values send nothing. NaN is unequal
    // even to itself, so it is sent again, but as the factor is not part of the description no
    // object is made.
    state->Desired().blendDirty = RenderContextState::kBlendFactors;
    ASSERT_EQ(state->Apply(), S_OK);
    EXPECT_TRUE(Recorder().Calls().empty());
    state->Desired().blendColour[0] = std::nanf("");
    state->Desired().blendDirty = RenderContextState::kBlendFactors;
    ASSERT_EQ(state->Apply(), S_OK);
    EXPECT_EQ(Recorder().Count("OMSetBlendState"), 1u);
    EXPECT_EQ(Recorder().Count("CreateBlendState"), 0u);

    // A target's settings make a new object, targets 2..7 all zero.
    state->Desired().targetBlend[1].colourSource = kFactorSrcAlpha;
    state->Desired().writeMask1[3] = 0;
    // One flag of the group is enough to have all of it compared: the flag is that of target 0,
    // yet the changes to target 1 are picked up.
    state->Desired().blendDirty = RenderContextState::kTargetMask0;
    ASSERT_EQ(state->Apply(), S_OK);
    EXPECT_EQ(Recorder().Count("CreateBlendState"), 1u);
    const auto desc = DescOf<D3D11_BLEND_DESC>(Recorder(), state->GetBlendState());
    // Without independent blending Direct3D would use the settings of target 0 for all targets.
    EXPECT_EQ(desc.IndependentBlendEnable, 1);
    EXPECT_EQ(desc.RenderTarget[1].SrcBlend, D3D11_BLEND_SRC_ALPHA);
    // Clearing the fourth channel takes 8 from the full mask: 15 - 8 = 7. Target 0 keeps 15.
    EXPECT_EQ(desc.RenderTarget[1].RenderTargetWriteMask, 7);
    EXPECT_EQ(desc.RenderTarget[0].RenderTargetWriteMask, 15);
    const D3D11_RENDER_TARGET_BLEND_DESC zero = {};
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(std::memcmp(&desc.RenderTarget[i], &zero, sizeof zero), 0) << i;
}

TEST_F(StateFixture, ReversedDepthReversesOnlyTheDepthCompare)
{
    // Less is set for both the depth and the front stencil compare. Depth comes out as GREATER,
    // while front and back stencil keep the functions they were given.
    state->Desired().reversedDepth = 1;
    state->Desired().depthFunction = kCompareLess;
    state->Desired().frontStencilFunction = kCompareLess;
    state->Desired().backStencilFunction = kCompareGreaterEqual;
    state->Desired().depthDirty = RenderContextState::kReversedDepth;
    ASSERT_EQ(state->Apply(), S_OK);
    const auto desc = DescOf<D3D11_DEPTH_STENCIL_DESC>(Recorder(), state->GetDepthStencilState());
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_GREATER);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(desc.BackFace.StencilFunc, D3D11_COMPARISON_GREATER_EQUAL);
    EXPECT_EQ(desc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
}

TEST_F(StateFixture, RasterizerSettingsAndAFailedCreationStaysPending)
{
    state->Desired().wireframe = 1;
    state->Desired().cullMode = 2;
    state->Desired().polygonOffsetEnable = 1;
    state->Desired().polygonOffsetUnits = 3;
    state->Desired().polygonOffsetFactor = 1.5f;
    state->Desired().depthClamp = 1;
    // The wireframe flag stands for the whole group here; cull mode, bias and clamp are taken over
    // with it.
    state->Desired().rasterDirty = RenderContextState::kWireframe;
    state->SetPrimitive(kPrimitiveLines);
    Recorder().FailCall("CreateRasterizerState", E_OUTOFMEMORY, 1);
    // A failed creation must leave the flag set and the applied values untouched. Were the flag
    // cleared, the next Apply would find nothing to do and the change would be lost.
    EXPECT_EQ(state->Apply(), E_OUTOFMEMORY);
    EXPECT_EQ(state->Desired().rasterDirty, RenderContextState::kWireframe);
    EXPECT_EQ(Recorder().Count("IASetPrimitiveTopology"), 0u); // later steps skipped
    EXPECT_EQ(state->Applied().wireframe, 0);

    // Nothing is set again before this call. The failure was armed for one creation only, so the
    // retry succeeds from the pending values.
    ASSERT_EQ(state->Apply(), S_OK);
    const auto desc = DescOf<D3D11_RASTERIZER_DESC>(Recorder(), state->GetRasterizerState());
    EXPECT_EQ(desc.FillMode, D3D11_FILL_WIREFRAME);
    EXPECT_EQ(desc.CullMode, D3D11_CULL_FRONT);
    EXPECT_EQ(desc.DepthBias, 3);
    EXPECT_EQ(desc.SlopeScaledDepthBias, 1.5f);
    // Clamping and clipping are opposites, so depthClamp 1 turns depth clipping off.
    EXPECT_EQ(desc.DepthClipEnable, 0);
    EXPECT_EQ(desc.FrontCounterClockwise, 1);
    EXPECT_EQ(desc.ScissorEnable, 0);
    // The new primitive waited through the failed Apply too and is sent now, after the rasterizer
    // state.
    EXPECT_EQ(Recorder().Matching("IASetPrimitiveTopology"), std::vector<std::string>{"IASetPrimitiveTopology 2"});
    EXPECT_EQ(state->Desired().rasterDirty, 0u);
}

TEST_F(StateFixture, ViewportsAndClears)
{
    // Each recorded viewport is the rectangle followed by the depth range 0 to 1. The two
    // rectangles below go out in a single call, because RSSetViewports replaces the whole set.
    state->SetViewport(RenderContextState::Rect{1, 2, 640, 480});
    const RenderContextStateDirectX11::FloatRect rects[2] = {{0, 0, 10.5f, 20}, {5, 5, 1, 1}};
    state->SetViewports(rects, 2);
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"RSSetViewports 1 2 640 480 0 1",
                                                            "RSSetViewports 0 0 10.5 20 0 1 5 5 1 1 0 1"}));

    // The window's back buffer, as the flags ask.
    auto* window = reinterpret_cast<RenderWindow*>(0x40);
    ID3D11RenderTargetView* back = recording->MakeRenderTargetView();
    ID3D11DepthStencilView* depth = recording->MakeDepthStencilView();
    server->swapChains[window] = SwapChainRecordDirectX11{back, depth, 64, 64};
    ASSERT_TRUE(draw->SwitchWindow(nullptr, window));
    Recorder().ClearCalls();
    const float red[4] = {1, 0, 0, 1};
    state->ClearTargets(true, red, false);
    // No Apply follows, so the clear reads the desired value itself. In the recorded call 1 is the
    // depth flag, then come depth 0 and stencil 0: with reversed depth the far end is 0 and not 1.
    state->Desired().reversedDepth = 1;
    state->ClearTargets(false, red, true);
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"ClearRenderTargetView " + Ref(back) + " 1 0 0 1",
                                                            "ClearDepthStencilView " + Ref(depth) + " 1 0 0"}));
    // The context lets go of the window and stops being current before the test releases the two
    // views it was using.
    ASSERT_TRUE(draw->ReleaseWindow(window));
    draw->MakeCurrent(nullptr);
    back->Release();
    depth->Release();
}

TEST_F(StateFixture, TheBindingCacheFollowsTheRecordedBlocks)
{
    RenderBufferManagerDirectX11 manager(server);
    GLSLUniformBlock* block = GLSLUniformBlock::CreateOwned(32);
    EXPECT_FALSE(state->IsUniformBlockBound(block, 8));
    // The block is loaded before it is bound, so that there is a buffer to bind. The cache then
    // answers by block and slot together: bound at 8 says nothing about 0.
    ASSERT_TRUE(manager.LoadUniformBlock(draw, 4, block, block->GetData(), 32, false, false, nullptr));
    EXPECT_TRUE(manager.BindUniformBlockFallback(draw, block, 8));
    EXPECT_TRUE(state->IsUniformBlockBound(block, 8));
    EXPECT_FALSE(state->IsUniformBlockBound(block, 0));
    // A ring range on block 5's registers forgets what was there.
    state->RecordUniformBlock(block, 5);
    EXPECT_TRUE(state->IsUniformBlockBound(block, 5));
    uint32_t size = 0;
    int32_t index = -1;
    // The mapping returns the index of the buffer it used, and the unmap and the bind below must
    // be given that same index.
    ASSERT_NE(manager.MapStreamBuffer(draw, 1, &size, &index), nullptr);
    manager.UnmapStreamBuffer(draw, 1, index, 64);
    manager.BindStreamRange(draw, 1, index, 0, 64);
    EXPECT_FALSE(state->IsUniformBlockBound(block, 5));
    // Asking for null tells whether the slot is empty. If the old entry stayed, a later draw could
    // skip binding the block although the range has taken its registers.
    EXPECT_TRUE(state->IsUniformBlockBound(nullptr, 5));
    block->Release();
}
