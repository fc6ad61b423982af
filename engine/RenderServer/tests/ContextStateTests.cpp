/*
 * Tests the state cache in front of a graphics device, where callers edit the desired state, set
 * dirty bits and call Commit. Commit compares the groups marked dirty with what was last applied
 * and sends the members that differ. RecordingState keeps that list, so the tests check exactly
 * what would reach the device, also across Reset, Push and Pop. Viewports take a path of their own
 * outside Commit. The last test covers the tables that turn a state index into a name and a device
 * value.
 */
#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using E2::RenderContextState;
using M = RenderContextState::Member;

// A back end that records what its Commit sends.
struct RecordingState : RenderContextState
{
    RecordingState() : RenderContextState(nullptr) {}
    int32_t Commit() override
    {
        // Collected before the base Commit brings the applied state up to date; afterwards there
        // would be no difference left to list.
        sent = CollectChanges();
        return RenderContextState::Commit();
    }
    std::vector<M> sent;
};

TEST(RenderContextState, DefaultsAfterReset)
{
    RecordingState s;
    const auto& d = s.Desired();
    // All bits start set, so the first Commit compares the whole depth group.
    EXPECT_EQ(d.depthDirty, 0xFFFFFFFFu);
    EXPECT_EQ(d.depthTest, 1);
    EXPECT_EQ(d.depthWrite, 1);
    EXPECT_EQ(d.depthFunction, E2::kCompareLessEqual);
    EXPECT_EQ(d.stencilWriteMask, 0xFF);
    EXPECT_EQ(d.frontStencilFunction, E2::kCompareAlways);
    EXPECT_EQ(d.backStencilOps[2], E2::kStencilKeep);
    // Source factor one and destination factor zero with an add replace the target's colour, so
    // blending that is enabled changes nothing by default.
    EXPECT_EQ(d.targetBlend[1].colourSource, E2::kFactorOne);
    EXPECT_EQ(d.targetBlend[1].alphaDestination, E2::kFactorZero);
    EXPECT_EQ(d.targetBlend[0].colourEquation, E2::kBlendAdd);
    EXPECT_EQ(d.blendEnable0, 1);
    EXPECT_EQ(d.writeMask1[3], 1);
    EXPECT_EQ(d.cullMode, 1);
    EXPECT_EQ(d.scissorTest, 1);
    EXPECT_EQ(d.multisample, 1);
    EXPECT_EQ(d.lineSmoothing, 0);
    EXPECT_EQ(s.GetViewport(), RenderContextState::Rect{});
}

TEST(RenderContextState, TheFirstCommitAfterResetSendsEverythingAndTheNextNothing)
{
    RecordingState s;
    s.Commit();
    // Each member is sent once and in index order, which the loop below checks.
    ASSERT_EQ(s.sent.size(), size_t{RenderContextState::kMemberCount});
    for (int i = 0; i < RenderContextState::kMemberCount; ++i)
        EXPECT_EQ(s.sent[i], M(i));
    EXPECT_EQ(s.Applied().depthDirty, 0u);
    s.Commit();
    EXPECT_TRUE(s.sent.empty());
    // A change without its dirty bit is not even compared.
    s.Desired().wireframe = 1;
    s.Commit();
    EXPECT_TRUE(s.sent.empty());
    // The wireframe change above is still pending, but only the depth group is marked, so the next
    // Commit sends the depth write alone.
    s.Desired().depthWrite = 0;
    s.Desired().depthDirty |= RenderContextState::kDepthWrite;
    s.Commit();
    EXPECT_EQ(s.sent, std::vector<M>{RenderContextState::kMemberDepthWrite});
    // Reset again: everything differs once more.
    EXPECT_TRUE(s.Reset());
    s.Commit();
    // Reset makes the applied state count as unknown, so even members whose values did not change
    // are sent again.
    EXPECT_EQ(s.sent.size(), size_t{RenderContextState::kMemberCount});
}

TEST(RenderContextState, PushChangePopSendsOnlyWhatReallyDiffers)
{
    RecordingState s;
    s.Commit();
    s.Push();
    s.Desired().cullMode = 2;
    s.Desired().rasterDirty |= RenderContextState::kCullMode;
    s.Desired().blendEnable0 = 0;
    s.Desired().blendDirty |= RenderContextState::kTargetMask0;
    s.Commit();
    // The list follows member order, not the order of the edits: the cull mode was changed first
    // but comes second.
    EXPECT_EQ(s.sent, (std::vector<M>{RenderContextState::kMemberTarget0, RenderContextState::kMemberCullMode}));
    s.Pop();
    // Pop brings back the saved values and cannot know what was committed since the Push, so it
    // marks every group. The comparison then cuts the list down to the two members that differ.
    EXPECT_EQ(s.Desired().rasterDirty, 0xFFFFFFFFu); // every group is compared
    s.Commit();
    EXPECT_EQ(s.sent, (std::vector<M>{RenderContextState::kMemberTarget0, RenderContextState::kMemberCullMode}));
    // Push, change, Pop without a Commit in between: the device already has it all.
    s.Push();
    s.Desired().cullMode = 0;
    s.Desired().rasterDirty |= RenderContextState::kCullMode;
    s.Pop();
    s.Commit();
    EXPECT_TRUE(s.sent.empty());
    s.Pop(); // an empty stack is ignored
    EXPECT_EQ(s.Desired().cullMode, 1);
}

TEST(RenderContextState, TheStackGrowsBy128)
{
    RecordingState s;
    // 128 entries fill the first block exactly; the 129th makes it 256.
    for (int i = 0; i < 128; ++i)
        s.Push();
    EXPECT_EQ(s.GetStackCapacity(), 128u);
    s.Push();
    EXPECT_EQ(s.GetStackCount(), 129u);
    EXPECT_EQ(s.GetStackCapacity(), 256u);
}

TEST(RenderContextState, ReversedDepthTurnsTheComparisonsRound)
{
    RecordingState s;
    // Expected device values for each index with normal and reversed depth. LessEqual, for
    // instance, goes from 0x203 to 0x206, the value of GreaterEqual, while Equal, NotEqual, Never
    // and Always stay the same. Indices outside the range, 8 and -1, give 0 both ways.
    struct Row
    {
        int32_t index;
        uint64_t normal, reversed;
    } rows[] = {{E2::kCompareNever, 0x200, 0x200},
                {E2::kCompareLess, 0x201, 0x206},
                {E2::kCompareLessEqual, 0x203, 0x206},
                {E2::kCompareEqual, 0x202, 0x202},
                {E2::kCompareGreaterEqual, 0x206, 0x203},
                {E2::kCompareGreater, 0x204, 0x201},
                {E2::kCompareNotEqual, 0x205, 0x205},
                {E2::kCompareAlways, 0x207, 0x207},
                {8, 0, 0},
                {-1, 0, 0}};
    for (const Row& r : rows) {
        s.Desired().reversedDepth = 0;
        EXPECT_EQ(s.CompareValue(r.index), r.normal) << r.index;
        s.Desired().reversedDepth = 1;
        EXPECT_EQ(s.CompareValue(r.index), r.reversed) << r.index;
    }
    // Turning reversed depth on resends the depth function even when its index stays.
    s.Desired().reversedDepth = 0;
    // Settles the device with normal depth, so that the next list holds nothing but the effect of
    // the switch.
    s.Commit();
    s.Desired().reversedDepth = 1;
    s.Desired().depthDirty |= RenderContextState::kReversedDepth;
    s.Commit();
    EXPECT_EQ(s.sent, std::vector<M>{RenderContextState::kMemberDepthFunction});
}

TEST(RenderContextState, ViewportsAreSentWhenChangedOrRefreshed)
{
    struct Viewports : RenderContextState
    {
        Viewports() : RenderContextState(nullptr) {}
        void SetViewport(const Rect& r) override
        {
            // TakeViewport answers whether the rectangle must go out: it changed, or a refresh was
            // requested. The repeated rectangle is therefore counted once, and again after the
            // refresh.
            if (TakeViewport(r))
                ++sent;
        }
        int sent = 0;
    } s;
    s.SetViewport({0, 0, 640, 480});
    s.SetViewport({0, 0, 640, 480});
    EXPECT_EQ(s.sent, 1);
    s.RequestViewportRefresh();
    s.SetViewport({0, 0, 640, 480});
    EXPECT_EQ(s.sent, 2);
    s.SetViewport({1, 0, 640, 480});
    EXPECT_EQ(s.sent, 3);
}

TEST(RenderStateTables, RowsNamesAndValues)
{
    struct Row
    {
        const E2::RenderStateTable* table;
        int32_t count;
        int32_t index;
        const char* name;
        uint64_t value;
    } rows[] = {
        {&E2::BlendEquationTable(), 5, 0, "Add", 0x8006},
        {&E2::BlendEquationTable(), 5, 2, "ReverseSubtract", 0x800B},
        {&E2::BlendEquationTable(), 5, 4, "Max", 0x8008},
        {&E2::BlendFactorTable(), 19, 0, "Zero", 0},
        {&E2::BlendFactorTable(), 19, 4, "DstColor", 0x306},
        {&E2::BlendFactorTable(), 19, 7, "OneMinusSrcAlpha", 0x303},
        {&E2::BlendFactorTable(), 19, 14, "SrcAlphaSaturate", 0x308},
        {&E2::BlendFactorTable(), 19, 17, "Src1Alpha", 0x8589},
        {&E2::BlendFactorTable(), 19, 18, "OneMinusSrc1Alpha", 0x88FB},
        {&E2::CompareFunctionTable(), 8, 4, "GreaterEqual", 0x206},
        {&E2::PrimitiveTable(), 5, 2, "LineStrip", 3},
        {&E2::PrimitiveTable(), 5, 4, "TriangleStrip", 5},
        {&E2::StencilOperationTable(), 8, 0, "Keep", 0x1E00},
        {&E2::StencilOperationTable(), 8, 1, "Zero", 0},
        {&E2::StencilOperationTable(), 8, 5, "IncrementWrap", 0x8507},
        {&E2::StencilOperationTable(), 8, 7, "Invert", 0x150A},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.table->count, r.count) << r.name;
        EXPECT_FALSE(r.table->outOfOrder);
        EXPECT_EQ(std::string(r.table->Name(r.index)), r.name);
        EXPECT_EQ(r.table->Value(r.index), r.value) << r.name;
        EXPECT_EQ(r.table->Find(r.name), r.index);
        // The count is the first index past the end. A value of 0 does not by itself mean a bad
        // index, as the Zero rows have it too; the null name tells them apart.
        EXPECT_EQ(r.table->Value(r.count), 0u);
        EXPECT_EQ(r.table->Value(-1), 0u);
        EXPECT_EQ(r.table->Name(r.count), nullptr);
    }
    EXPECT_EQ(E2::BlendFactorTable().Find("one"), -1); // names match exactly
}

} // namespace
