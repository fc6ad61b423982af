// Draw lists, their buckets and switches, the frame stack, and the draw
// methods' names, defines and indices.

#include "buffers/RenderChunk.h"
#include "context/FrameBufferStack.h"
#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListContext.h"
#include "drawlists/DrawListSwitches.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "manager/RenderContext.h"
#include "materials/MaterialProxy.h"
#include "methods/AlphaDrawMethod.h"
#include "methods/DefineList.h"
#include "methods/DepthDrawMethod.h"
#include "methods/DrawMethodRegistry.h"
#include "methods/StdDrawMethod.h"
#include "options/RenderOptionsState.h"
#include "views/FrameBufferManager.h"
#include "views/RenderTarget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawlisttests {

using namespace E2;

// Gives the lists a state cache the test can read: what a list pushes while drawing lands in
// `state`, where a chunk can look at it and a test can check that it was popped again.
class StateContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &state; }
    // Takes the context's own pointer during construction. The base part is already built by then,
    // because bases are built before members.
    RenderContextState state{this};
};

// What a chunk's draw saw: the method's mask and the state it was drawn in.
struct DrawnRecord
{
    int id;
    int32_t methodMask;
    // Held by value, so the record still shows the state of that draw after the list has popped
    // it.
    RenderContextState::Block block;
};

// Stands in for geometry. Draw issues nothing and appends one row to the log, so a filtered entry
// shows up as a missing row. The log is borrowed and must outlive any drawing of the chunk.
class RecordingChunk : public ChunkProxy
{
public:
    RecordingChunk(int id, std::vector<DrawnRecord>* log) : m_id(id), m_log(log) {}
    void Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord*, int32_t) override
    {
        // The state has to be read here, inside the draw: once DrawHalf returns, the list has
        // popped what it pushed.
        m_log->push_back({m_id, method.GetMaterialMask(), context.context->GetStateCache()->Desired()});
    }

private:
    int m_id;
    std::vector<DrawnRecord>* m_log;
};

// Replaces the clearing step with a log of the flags it was given, so a test can count clears
// without any targets bound.
class RecordingPrePass : public PrePassDrawList
{
public:
    std::vector<uint32_t> clears;

protected:
    void ClearTargets(DrawListContext&, uint32_t clearFlags, const float*) override { clears.push_back(clearFlags); }
};

// A bucket keeps its entries in blocks of 44, in insertion order, and holds
// a reference to each proxy until cleared.
TEST(DrawLists, The45thEntryOpensASecondBlockAndDrawingKeepsInsertionOrder)
{
    std::vector<DrawnRecord> drawn;
    std::vector<RecordingChunk*> chunks;
    // A new proxy starts with one reference, the test's own. The counts below build on that.
    auto* material = new MaterialProxy(1);
    OpaqueDrawList list;
    // 45 is the smallest count that overflows one block: entries 0 to 43 fill the first, and entry
    // 44 opens the second.
    for (int i = 0; i < 45; ++i) {
        chunks.push_back(new RecordingChunk(i, &drawn));
        ASSERT_TRUE(list.Add(1, chunks.back(), material, nullptr));
    }
    // A null chunk or a null material is refused and leaves no trace: the count stays at 45 and no
    // reference is taken.
    EXPECT_FALSE(list.Add(1, nullptr, material, nullptr));
    EXPECT_FALSE(list.Add(1, chunks[0], nullptr, nullptr));
    EXPECT_EQ(list.GetHalf(1).GetCount(), 45u);
    EXPECT_EQ(list.GetHalf(1).GetBlockCount(), 2u);
    EXPECT_TRUE(list.GetHalf(0).IsEmpty());
    // One reference from `new` and one from the chunk's single entry.
    EXPECT_EQ(chunks[0]->GetRefCount(), 2);
    // References are taken per entry, not per distinct material: 1 + 45 = 46.
    EXPECT_EQ(material->GetRefCount(), 46);

    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    // The mask 11 is 8 + 2 + 1, so 11 & 1 is nonzero and each entry with material mask 1 passes
    // the filter.
    StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, 11);
    // The return value is the number of entries drawn, not the number of blocks.
    EXPECT_EQ(list.DrawHalf(1, lc, method), 45);
    ASSERT_EQ(drawn.size(), 45u);
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(drawn[size_t(i)].id, i);
    EXPECT_EQ(context.state.GetStackCount(), 0u); // pushed and popped

    // Clearing gives back one reference per entry, 46 down to 1 for the material. The test's own
    // references remain, and the releases below end them.
    list.Clear();
    EXPECT_EQ(chunks[0]->GetRefCount(), 1);
    EXPECT_EQ(material->GetRefCount(), 1);
    for (RecordingChunk* c : chunks)
        c->Release();
    material->Release();
}

// An entry is drawn only when its material shares a bit of the method's
// mask and the method's light reaches its node (unlit with unlit always).
TEST(DrawLists, EntriesAreFilteredByMaterialMaskAndLitNodes)
{
    std::vector<DrawnRecord> drawn;
    auto* chunk = new RecordingChunk(0, &drawn);
    auto* lit = new MaterialProxy(MaterialTraits::kLit);
    auto* unlit = new MaterialProxy(MaterialTraits::kUnlit);
    auto* pfx = new MaterialProxy(MaterialTraits::kPfx);
    NodeInstanceRecord near, far, none;
    near.sceneIndex = 1;
    far.sceneIndex = 2;
    // A negative index has no bit in the light's set. The third case shows that such a node is not
    // filtered out.
    none.sceneIndex = -1;
    // One bit per scene index: 1u << 1 sets bit 1, so index 1 counts as reached, while bit 2 is
    // clear and index 2 does not.
    const uint32_t reached = 1u << 1;
    DrawLightRecord light;
    // The record points at the word and does not copy it here, so `reached` must live as long as
    // the light is in use.
    light.litNodes = &reached;
    // One 32-bit word covers scene indices 0 to 31.
    light.litNodeWords = 1;
    // The last column is the expected result. The mask is a precondition and the light a second
    // filter. With mask 11, an unreached lit material is dropped although the mask also has the
    // unlit bit, while an unreached unlit one is drawn: the exemption needs both sides to be
    // unlit.
    const struct
    {
        const char* name;
        MaterialProxy* material;
        NodeInstanceRecord* node;
        int32_t methodMask;
        bool withLight;
        bool drawn;
    } cases[] = {
        {"lit, reached", lit, &near, 11, true, true},
        {"lit, not reached", lit, &far, 11, true, false},
        {"lit, no scene index", lit, &none, 11, true, true},
        {"lit, no light record", lit, &far, 11, false, true},
        {"unlit with an unlit mask, not reached", unlit, &far, 2, true, true},
        {"unlit with a mask of lit and unlit, not reached", unlit, &far, 11, true, true},
        {"lit with a mask of lit only, not reached", lit, &far, 1, true, false},
        {"no shared bit", pfx, &near, 11, true, false},
    };
    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list per case holds a single entry, so the log can only end up with one row or
        // none.
        OpaqueDrawList list;
        list.Add(0, chunk, c.material, c.node);
        StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, c.methodMask);
        // Binding null switches the light filter off, which is why the unreached node is drawn in
        // the case without a light record.
        method.BindLight(c.withLight ? &light : nullptr, false);
        // The log is shared by all cases; without this, rows from earlier cases would be counted
        // again.
        drawn.clear();
        list.DrawHalf(0, lc, method);
        EXPECT_EQ(drawn.size(), c.drawn ? 1u : 0u);
    }
    chunk->Release();
    lit->Release();
    unlit->Release();
    pfx->Release();
}

// The pre-pass clears before half 0 only: half 1 never erases half 0.
TEST(DrawLists, ThePrePassClearsBeforeHalfZeroOnly)
{
    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    RecordingPrePass list;
    // The flags reach ClearTargets unchanged. The list has no entries, so this also shows that the
    // clear does not depend on there being something to draw.
    list.flags = 7;
    StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, 2);
    list.DrawHalf(0, lc, method);
    list.DrawHalf(1, lc, method);
    EXPECT_EQ(list.clears, (std::vector<uint32_t>{7}));
    // With no flags set, the clearing step is not called at all, so the log keeps its single row
    // from before.
    list.flags = 0;
    list.DrawHalf(0, lc, method);
    EXPECT_EQ(list.clears.size(), 1u);
}

// A client bucket of kind 1 draws with alpha to coverage on, depth writes on
// and blending off; kind 2 blends; kind 0 draws as opaque.
TEST(DrawLists, ClientPrioritiesDrawByTheirKind)
{
    std::vector<DrawnRecord> drawn;
    auto* chunk = new RecordingChunk(0, &drawn);
    auto* material = new MaterialProxy(1);
    ClientHackDrawList list;
    // One entry per priority, all in half 0. Priorities 0, 1 and 2 have kinds 0, 1 and 2.
    for (int32_t p : {0, 1, 2})
        list.Add(0, p, chunk, material, nullptr);
    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    AlphaDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain);
    method.SetMaterialMask(11);
    for (int32_t p : {0, 1, 2})
        EXPECT_EQ(list.DrawPriorityBoth(p, lc, method), 1) << p;
    // The rows follow the order of the calls above, so drawn[p] is the state used for priority p.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].block.alphaToCoverage, 0);
    EXPECT_EQ(drawn[0].block.blendEnable0, 0);
    EXPECT_EQ(drawn[1].block.alphaToCoverage, 1);
    EXPECT_EQ(drawn[1].block.depthWrite, 1);
    EXPECT_EQ(drawn[1].block.blendEnable0, 0);
    EXPECT_EQ(drawn[2].block.blendEnable0, 1);
    // Ordinary alpha blending: with a source alpha of 0.25 the result is 0.25 of the source plus
    // 0.75 of what is already in the target.
    EXPECT_EQ(drawn[2].block.targetBlend[0].colourSource, kFactorSrcAlpha);
    EXPECT_EQ(drawn[2].block.targetBlend[0].colourDestination, kFactorOneMinusSrcAlpha);
    EXPECT_EQ(drawn[2].block.depthWrite, 0); // the alpha method does not write depth
    // The numbers run through three kinds per client priority: 17 = 3 * 5 + 2, hence client
    // priority 5 with kind 2, the blended one.
    EXPECT_STREQ(ClientHackDrawList::PriorityName(17), "ClientPriority5Blend");
    EXPECT_EQ(ClientHackDrawList::PriorityKind(17), 2);
    // Six client priorities of three kinds give 0 to 17. 18 is the first number past the end and
    // has a null name, so a caller must check before using it as a string.
    EXPECT_EQ(ClientHackDrawList::PriorityName(18), nullptr);
    chunk->Release();
    material->Release();
}

// The depth list writes depth only, clears first when told, and draws an
// entry whose mask shares no bit with the method's not at all.
TEST(DrawLists, TheDepthListWritesOnlyDepth)
{
    std::vector<DrawnRecord> drawn;
    auto* chunk = new RecordingChunk(0, &drawn);
    auto* lit = new MaterialProxy(1);
    auto* pfx = new MaterialProxy(4);
    DepthDrawList list;
    list.Add(0, chunk, lit, nullptr);
    list.Add(0, chunk, pfx, nullptr);
    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    // The mask 27 is 16 + 8 + 2 + 1. It shares bit 1 with the lit material, but 27 & 4 is 0, so
    // the second entry is skipped.
    DepthDrawMethod method(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, 0, 27);
    // The last argument asks for the clear. The result counts drawn entries, so it is 1 although
    // the half holds two.
    EXPECT_EQ(list.DrawHalf(0, lc, method, true), 1);
    EXPECT_EQ(list.DrawHalf(1, lc, method, false), 0);
    EXPECT_EQ(list.GetDepthClears(), 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].block.depthWrite, 1);
    // Less-or-equal lets a fragment pass at exactly the depth already stored, so coinciding
    // surfaces are not rejected.
    EXPECT_EQ(drawn[0].block.depthFunction, kCompareLessEqual);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(drawn[0].block.writeMask0[i], 0);
    chunk->Release();
    lit->Release();
    pfx->Release();
}

// Registering a name again gives its first index, so a second server start
// keeps every list on; unknown indices read as off.
TEST(DrawLists, SwitchNamesRegisteredTwiceKeepTheirIndex)
{
    DrawListSwitches::RegisterListNames();
    const int32_t opaque = DrawListSwitches::Find("OpaqueDrawList");
    ASSERT_GE(opaque, 0);
    // Compared with itself rather than with a fixed number: the names are static state, and other
    // code in the process may have registered some already.
    const int32_t count = DrawListSwitches::Count();
    DrawListSwitches::RegisterListNames();
    EXPECT_EQ(DrawListSwitches::Count(), count);
    EXPECT_EQ(DrawListSwitches::Register("OpaqueDrawList"), opaque);
    EXPECT_TRUE(DrawListSwitches::IsOn(opaque));
    // Indices outside the table, at either end, are answered with off and not looked up. A failed
    // Find can therefore be passed straight to IsOn.
    EXPECT_FALSE(DrawListSwitches::IsOn(-1));
    EXPECT_FALSE(DrawListSwitches::IsOn(100000));
    for (const char* name :
         {"AlphaCoverage", "DistanceSort", "PFX", "DecalDrawList", "Depth Opaque", "Depth Masked", "ClientPriority0",
          "ClientPriority5Blend", "PrepassDrawList", "Terrain FirstPass", "Terrain SubsequentPass"}) {
        const int32_t index = DrawListSwitches::Find(name);
        // A failed lookup is negative; stopping here keeps such an index from reaching NameOf.
        ASSERT_GE(index, 0) << name;
        EXPECT_EQ(DrawListSwitches::NameOf(index), name);
        EXPECT_TRUE(DrawListSwitches::IsOn(index)) << name;
    }

    // A switched-off list draws nothing.
    std::vector<DrawnRecord> drawn;
    auto* chunk = new RecordingChunk(0, &drawn);
    auto* material = new MaterialProxy(1);
    OpaqueDrawList list;
    list.Add(0, chunk, material, nullptr);
    StateContext context;
    DrawListContext lc(nullptr, nullptr, &context);
    StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, 11);
    // The switch is shared by the whole process, not owned by this list. It must be turned on
    // again below, or later tests that draw an opaque list would get nothing.
    DrawListSwitches::Set(opaque, false);
    // Switched off, the list skips drawing but keeps its entry: the same list draws 1 as soon as
    // the switch is back on.
    EXPECT_EQ(list.DrawHalf(0, lc, method), 0);
    DrawListSwitches::Set(opaque, true);
    EXPECT_EQ(list.DrawHalf(0, lc, method), 1);
    chunk->Release();
    material->Release();
}

// A manager that records how the stack moves the current frame.
class RecordingFrames : public FrameBufferManager
{
public:
    // The frames are plain pointers used for comparison; a recorded call holds no reference and so
    // does not disturb the reference counts checked at the end.
    struct Call
    {
        RenderTargetFrame* previous;
        RenderTargetFrame* next;
        int32_t mode;
    };
    // Reports success without binding anything, so the stack's own bookkeeping can be tested with
    // no device.
    bool BindStackFrame(RenderContext*, RenderWindow*, RenderTargetFrame* previous, RenderTargetFrame* next,
                        int32_t mode, bool, bool) override
    {
        calls.push_back({previous, next, mode});
        return true;
    }
    void BindStackAttachment(RenderContext*, RenderTargetFrame*, int32_t, int32_t, OffscreenRenderTarget*,
                             int32_t) override
    {
        ++attachments;
    }
    std::vector<Call> calls;
    int attachments = 0;
};

TEST(FrameBufferStack, PushesPopsPairsAndTheBaseFrame)
{
    RecordingFrames manager;
    StateContext context;
    FrameBufferStack stack(&context);
    // The stack reaches frames through its manager, so this comes before the first push.
    stack.SetManager(&manager);
    auto* a = new RenderTargetFrame();
    auto* b = new RenderTargetFrame();
    auto* base = new RenderTargetFrame();

    // An empty stack pops and attaches nothing.
    stack.Pop();
    // With no current frame there is nothing to attach to, so the manager is not called.
    stack.SetAttachment(1, 0, nullptr, 0);
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_EQ(manager.attachments, 0);

    ASSERT_TRUE(stack.Push(64, 32, a));
    ASSERT_EQ(manager.calls.size(), 1u);
    // Nothing lay beneath, so the previous frame is null. The pop mirrors this, with `a` as
    // previous and null as next.
    EXPECT_EQ(manager.calls[0].previous, nullptr);
    EXPECT_EQ(manager.calls[0].next, a);
    EXPECT_EQ(manager.calls[0].mode, FrameBufferStack::kModePush);
    stack.Pop();
    EXPECT_EQ(manager.calls[1].previous, a);
    EXPECT_EQ(manager.calls[1].next, nullptr);
    EXPECT_EQ(manager.calls[1].mode, FrameBufferStack::kModePop);

    // A pair switches straight to its second frame; a pop makes the first current.
    manager.calls.clear();
    // Two frames go on the stack with a single switch: the manager hears of `b` alone, and `a` is
    // not bound until `b` is popped. Undoing a pair therefore takes two pops.
    ASSERT_TRUE(stack.PushPair(64, 32, a, b));
    ASSERT_EQ(manager.calls.size(), 1u);
    EXPECT_EQ(manager.calls[0].next, b);
    stack.Pop();
    EXPECT_EQ(stack.Top(), a);
    EXPECT_EQ(manager.calls[1].next, a);
    stack.Pop();

    // The base frame lies under every pushed one.
    manager.calls.clear();
    // On an empty stack the base becomes current at once, which costs one switch.
    stack.SetBaseFrame(base);
    EXPECT_EQ(stack.Top(), base);
    ASSERT_EQ(manager.calls.size(), 1u);
    EXPECT_EQ(manager.calls[0].next, base);
    stack.Push(64, 32, a);
    stack.SetAttachment(1, 0, nullptr, 0);
    EXPECT_EQ(manager.attachments, 1);
    // Removes the pushed frames down to depth 0. The base does not count as pushed, so it stays
    // and is bound again.
    stack.PopTo(0);
    EXPECT_EQ(manager.calls.back().next, base);
    // The stack's references are gone once a frame is popped, leaving the one from `new`.
    EXPECT_EQ(a->GetRefCount(), 1);
    // The base is not removed by popping; setting null is what makes the stack let go of its
    // reference.
    stack.SetBaseFrame(nullptr);
    EXPECT_EQ(base->GetRefCount(), 1);
    a->Release();
    b->Release();
    base->Release();
}

// Names, defines and indices of the draw methods, from the documented cases.
class DrawMethods : public ::testing::Test
{
protected:
    // The options are shared state that outlives a test. Resetting them on both sides keeps one
    // test's settings from changing the names or defines another one expects.
    void SetUp() override { ResetRenderOptions(); }
    void TearDown() override { ResetRenderOptions(); }
    // Flattens the defines for comparison: a value of "1" leaves the bare name, any other gives
    // name=value, so NUM_PSSM_SPLITS with "4" becomes "NUM_PSSM_SPLITS=4". The list's order is
    // kept, so comparisons check the order too.
    static std::vector<std::string> Names(const DefineList& list)
    {
        std::vector<std::string> names;
        for (const auto& e : list.Entries())
            names.push_back(e.second == "1" ? e.first : e.first + "=" + e.second);
        return names;
    }
};

TEST_F(DrawMethods, APSSMMainMethodNamesItsVariantAndDefines)
{
    StdDrawMethod method(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, 11);
    DrawMethodOptions options;
    options.splitCount = 4;
    options.shadowSampleCount = 1;
    // The argument order differs from the constructor's: Init takes the light type first and the
    // shadow type third, while the constructor starts with the shadow type.
    method.Init(DrawMethod::kLightMain, DrawMethod::kNoShadow, DrawMethod::kPSSMShadow, options);
    EXPECT_EQ(method.GetVariantName(), "MainLight-Main-Fog-PSSMStdShdw-sp4-vTex");
    DefineList defines;
    method.AddDefines(nullptr, defines);
    // The vertex counts scale with the splits: 2 per line * 4 = 8 and 3 per triangle * 4 = 12.
    // MAX_PSSM_SPLITS stays 6 whatever count is in use.
    EXPECT_EQ(Names(defines), (std::vector<std::string>{"LIGHT_TYPE_MAIN", "DO_STD_FOG", "MAX_PSSM_SPLITS=6",
                                                        "USE_SHADOW_MAP", "USE_PSSM_SHADOWS", "NUM_PSSM_SPLITS=4",
                                                        "NUM_VERTS_FOR_LINES=8", "NUM_VERTS_FOR_POLYS=12"}));
    EXPECT_EQ(method.GetProgramIndex(), 5);
    EXPECT_EQ(method.GetDisplayName(), "StdDraw-MainLight-Main-Fog-PSSMStdShdw-sp4-vTex");
}

TEST_F(DrawMethods, TheInstancedShadowGeneratorOfTheRegistry)
{
    const int32_t index = DrawMethodRegistry::IndexOf("shadowgenmainpssminstindex");
    ASSERT_EQ(index, 15);
    // The method belongs to the registry, so the test does not release it.
    DrawMethod* method = DrawMethodRegistry::GetEntry(index).method;
    ASSERT_NE(method, nullptr);
    DefineList defines;
    method->AddDefines(nullptr, defines);
    // Read from the method instead of being fixed here, since the test does not set the split
    // count itself.
    const std::string splits = std::to_string(method->GetSplitCount());
    // Unlike the main PSSM method, the vertex counts stay at 2 and 3 here and are not multiplied
    // by the number of splits.
    EXPECT_EQ(Names(defines),
              (std::vector<std::string>{"MAX_PSSM_SPLITS=6", "DEPTH_ONLY", "BUILD_SHADOW_MAP", "BUILD_PSSM_SHADOWS",
                                        "NUM_PSSM_SPLITS=" + splits, "NUM_VERTS_FOR_LINES=2", "NUM_VERTS_FOR_POLYS=3",
                                        "BUILD_INSTANCED_PSSM_SHADOWS"}));
    const std::string variant = method->GetVariantName();
    EXPECT_EQ(variant, "DepthOnly-PSSMInstShdw-sp" + splits);
    EXPECT_STREQ(method->GetGeometrySegmentName().TextOrEmpty(), "ShadowPSSM");
    EXPECT_EQ(DrawMethodRegistry::RolesOf(index).mainGenerator, 1);
}

TEST_F(DrawMethods, IndicesFollowTheConfigurationTable)
{
    // The last two columns are the expected indices, with -1 where a method has no program for the
    // pair. The two methods differ: with no light, Std has none while Alpha falls back to 8, its
    // index for an unshadowed main light.
    const struct
    {
        const char* name;
        int32_t shadow, light;
        int32_t std, alpha;
    } cases[] = {
        {"main, no shadow", 0, 0, 1, 8},  {"main, standard", 1, 0, 4, 9},
        {"main, PSSM", 2, 0, 5, 10},      {"point, no shadow", 0, 1, 2, -1},
        {"point, standard", 1, 1, 6, -1}, {"spot, no shadow", 0, 2, 3, 11},
        {"spot, PSSM", 2, 2, 7, 12},      {"none", 0, 3, -1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StdDrawMethod::IndexFor(c.shadow, c.light), c.std);
        EXPECT_EQ(AlphaDrawMethod::IndexFor(c.shadow, c.light), c.alpha);
    }
    // Configure on an Alpha method with a point light keeps its index.
    AlphaDrawMethod alpha(DrawMethod::kNoShadow, DrawMethod::kLightMain);
    // Alpha has no program for a point light with a standard shadow: IndexFor(1, 1) is -1. The new
    // types are stored, but the index stays at the 8 that the constructor's pair gives.
    alpha.Configure(DrawMethod::kStandardShadow, DrawMethod::kLightPoint);
    EXPECT_EQ(alpha.GetLightType(), DrawMethod::kLightPoint);
    EXPECT_EQ(alpha.GetShadowType(), DrawMethod::kStandardShadow);
    EXPECT_EQ(alpha.GetProgramIndex(), 8);
    EXPECT_EQ(DepthDrawMethod::IndexFor(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, 3), 17);
    EXPECT_EQ(DepthDrawMethod::IndexFor(DrawMethod::kNoShadow, DrawMethod::kLightPoint, 0), 19);
}

TEST_F(DrawMethods, DescriptionsDebugModesAndTheRegistryEdges)
{
    // An unknown light type name gives -1: no light define, no suffix.
    StdDrawMethod method(DrawMethod::kNoShadow, DrawMethod::kLightMain, 11);
    ProgramDescription description;
    // Matches no light type. The method was built with the main light, so the -1 below shows that
    // the old type is overwritten, not kept.
    description.lightTypeName = Zel::PString("Sideways");
    description.depthKindName = Zel::PString("NoShadow");
    description.shadowTypeName = Zel::PString("noshadow");
    method.ConfigureFromDescription(description);
    EXPECT_EQ(method.GetLightType(), -1);
    DefineList defines;
    method.AddDefines(nullptr, defines);
    EXPECT_FALSE(defines.Has("LIGHT_TYPE_MAIN"));
    EXPECT_EQ(method.GetVariantName().find("-Main"), std::string::npos);

    // Debug render mode 1 on a replaceable index: program 20, "DebugOutput".
    DrawMethodOptions flat;
    flat.debugRenderMode = 1;
    method.Init(DrawMethod::kLightMain, DrawMethod::kNoShadow, DrawMethod::kNoShadow, flat);
    // Index 1 is the unshadowed main light's own program; with the debug mode set by Init, the
    // method reports 20 in its place.
    method.SetRegistryIndex(1);
    EXPECT_EQ(method.GetProgramIndex(), 20);
    EXPECT_STREQ(method.GetOutputName().TextOrEmpty(), "DebugOutput");

    // A description written and read back gives the same configuration.
    DepthDrawMethod depth(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, DrawMethod::kPSSMMultiViewport, 0);
    depth.SetOffsetByFirstSplit(true);
    ProgramDescription written;
    depth.Describe(written);
    // Starts with a different shadow type and PSSM mode, so agreement afterwards can only come
    // from the description.
    DepthDrawMethod read(DrawMethod::kNoShadow, DrawMethod::kLightMain, 0, 0);
    read.ConfigureFromDescription(written);
    EXPECT_EQ(read.GetVariantName(), depth.GetVariantName());
    EXPECT_EQ(read.GetDepthPSSMMode(), DrawMethod::kPSSMMultiViewport);

    EXPECT_STREQ(DrawMethodRegistry::NameOf(22), "noName");
    // An index without a method still yields a readable entry, with a null method and no light.
    // Callers must check the pointer before using it.
    EXPECT_EQ(DrawMethodRegistry::GetEntry(22).method, nullptr);
    EXPECT_EQ(DrawMethodRegistry::GetEntry(22).lightType, DrawMethod::kLightNone);
    EXPECT_FALSE(DrawMethodRegistry::IsEnabled(22));
    EXPECT_TRUE(DrawMethodRegistry::IsEnabled(21));
    EXPECT_EQ(DrawMethodRegistry::IndexOf("nothing"), -1);
    EXPECT_EQ(DrawMethodRegistry::GetEntry(20).method->GetProgramIndex(), 20);
}

} // namespace drawlisttests
