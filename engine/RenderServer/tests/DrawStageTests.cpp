// The draw stage: the frame's phases, views by output mode, the compositor
// and the interface layer.

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/RenderChunk.h"
#include "context/RenderContextState.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/DrawListContext.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "frame/DrawUpdateQueue.h"
#include "frame/PostProcChainInstance.h"
#include "frame/RenderCompositor.h"
#include "frame/ViewDrawState.h"
#include "geometry/SimpleGeometry.h"
#include "manager/RenderContext.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "stages/RenderDrawStage.h"
#include "stages/WorkStagePayload.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureSampler.h"
#include "views/FrameBufferManager.h"
#include "views/RenderTarget.h"
#include "views/RenderDrawListener.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace drawstagetests {

using namespace E2;

// These tests run the draw stage and its compositor on the null back end, with doubles that record
// what they are asked to do. The fixture builds a view's draw state from a hand-filled proxy. A
// test then either posts it in a payload and runs WaitForWork and DoFrame, or calls Render
// directly with a context that has a real state cache. The checks compare the recorded calls, the
// depth of the context's stacks and the reference counts. Objects are counted by hand, and the
// published managers are process-wide, so a test that publishes one puts the old value or null
// back before its own object dies.
class StateContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &state; }
    RenderContextState state{this};
};

// The stage with the back end's parts recorded.
class RecordingDrawStage : public RenderDrawStage
{
public:
    using RenderDrawStage::RenderDrawStage;
    // The answer decides whether the stage goes on to the composite and the interface, so a test
    // sets syncAnswer before Render. The frame is recorded even when the answer is false.
    bool WaitForSync(int32_t frame) override
    {
        syncs.push_back(frame);
        return syncAnswer;
    }
    // Counts the views finished on the back buffer. The tests expect a call for a view without an
    // own target whose wait succeeded, and none for a view with an own target or after a refused
    // wait.
    void FinishView(RenderContext*, ViewDrawState*) override { ++finished; }
    std::vector<int32_t> syncs;
    bool syncAnswer = true;
    int finished = 0;
    // One pair per applied interface program, holding the texture count and the vertex-only alpha
    // flag, in drawing order.
    std::vector<std::pair<int32_t, bool>> programs;
    int scaleOffsets = 0;

protected:
    // Reports success without a real program, so the components can be drawn on the null back end.
    bool ApplyUIProgram(RenderContext*, int32_t textures, bool vertexOnlyAlpha) override
    {
        programs.emplace_back(textures, vertexOnlyAlpha);
        return true;
    }
    bool LoadScaleOffset(RenderContext*, const float*) override
    {
        ++scaleOffsets;
        return true;
    }
};

// Logs its name and the depth kind of the method that draws it, for example "depth:2" in a layered
// shadow map and "opaque:0" in a scene view. The log is borrowed and must outlive the chunk.
class CountingChunk : public ChunkProxy
{
public:
    explicit CountingChunk(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Draw(DrawListContext&, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord*, int32_t) override
    {
        m_log->push_back(m_name + ":" + std::to_string(method.GetDepthKind()));
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Accepts every combination of buffers and declaration, so a component without an index buffer
// still gets past the geometry bind.
class BindsAnything : public VertexBindCache
{
public:
    bool BindGeometry(RenderContext*, RenderVertexBuffer*, RenderIndexBuffer*, VertexDecl*) override { return true; }
};

class DrawStageTest : public ::testing::Test
{
protected:
    // Returns a state with one reference, which the caller releases. The targets, the compositor
    // and the listener each get an extra reference for the proxy, so the caller still owns, and
    // must release, the ones it passed in.
    ViewDrawState* MakeView(int32_t outputMode, RenderTargetFrame* own, RenderTargetFrame* main,
                            RenderCompositor* compositor, RenderDrawListener* listener = nullptr)
    {
        auto* proxy = new ViewProxy();
        if (listener) {
            listener->AddRef();
            proxy->drawListeners.push_back(listener);
        }
        proxy->width = 64;
        proxy->height = 32;
        proxy->outputMode = outputMode;
        proxy->ownTarget = own;
        proxy->mainTarget = main;
        proxy->compositor = compositor;
        // The casts give the braced list one element type, without which the loop would not
        // compile. Null entries are left out, as a view may lack any of the three.
        for (Zel::ReferenceCount* held :
             {static_cast<Zel::ReferenceCount*>(own), static_cast<Zel::ReferenceCount*>(main),
              static_cast<Zel::ReferenceCount*>(compositor)})
            if (held)
                held->AddRef();
        auto* state = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
        // The state holds the proxy from here on, so the creation reference goes. The draw lists
        // below are handed over in the same way.
        proxy->Release();
        DrawListGroup* lists = m_server.AcquireDrawListGroup();
        state->AttachDrawLists(lists);
        lists->Release();
        return state;
    }

    RenderServerManagerNull m_server;
    // Shared by all Render calls of one test, so a frame or state left on its stacks by one view
    // would still be there for the next. The depth checks for 0 rely on this. Each test gets a
    // fresh fixture.
    StateContext m_context;
};

// The listener hears each frame start and end with the frame and the
// payload's frame, also when the payload holds no view.
TEST_F(DrawStageTest, TheFrameListenerHearsStartAndEndOfEveryFrame)
{
    RecordingDrawStage stage(&m_server);
    ASSERT_TRUE(stage.Init());
    std::vector<std::tuple<int32_t, uint32_t, int32_t>> heard;
    stage.SetFrameCallback(
        [&](int32_t phase, uint32_t frame, int32_t payload) { heard.emplace_back(phase, frame, payload); });
    // The payload carries frame 41 but is posted as frame 42, so the callback's two numbers can be
    // told apart in the expected tuples.
    auto* payload = new DrawPayload(41);
    payload->Close();
    stage.Post(42, payload);
    payload->Release();
    int32_t frame = 0;
    // Takes up the posted payload, so it has to come between Post and DoFrame.
    ASSERT_TRUE(stage.WaitForWork(frame));
    ASSERT_TRUE(stage.DoFrame(nullptr, false, 42));
    // Phase 0 is the start and phase 1 the end. Both carry the posted frame first and the
    // payload's own frame last.
    EXPECT_EQ(heard, (std::vector<std::tuple<int32_t, uint32_t, int32_t>>{{0, 42u, 41}, {1, 42u, 41}}));
}

// The last frame with a view keeps its time through frames without one,
// each time paired with its own frame.
TEST_F(DrawStageTest, TheLastFrameWithAViewKeepsItsTime)
{
    RecordingDrawStage stage(&m_server);
    ASSERT_TRUE(stage.Init());
    // Posts and draws one frame, with or without a view. A failed ASSERT in here leaves the lambda
    // and not the test, so the checks after each call still run.
    auto run = [&](int32_t frame, bool withView) {
        auto* payload = new DrawPayload(frame);
        if (withView) {
            ViewDrawState* view = MakeView(8, nullptr, nullptr, nullptr);
            payload->Push(view);
            view->Release();
        }
        payload->Close();
        stage.Post(frame, payload);
        payload->Release();
        int32_t waited = 0;
        ASSERT_TRUE(stage.WaitForWork(waited));
        ASSERT_TRUE(stage.DoFrame(nullptr, false, frame));
    };
    uint32_t frame = 0;
    uint64_t microseconds = 0;
    run(42, false);
    // Frame 42 had no view, so there is no time to give yet and the query answers false.
    EXPECT_FALSE(stage.GetLastViewFrame(frame, microseconds));
    run(43, true);
    ASSERT_TRUE(stage.GetLastViewFrame(frame, microseconds));
    EXPECT_EQ(frame, 43u);
    // Kept for comparison after frame 44, which has no view. If that frame touched the record,
    // either the number 43 or this time would change.
    const uint64_t viewFrameTime = microseconds;
    run(44, false);
    ASSERT_TRUE(stage.GetLastViewFrame(frame, microseconds));
    EXPECT_EQ(frame, 43u);
    EXPECT_EQ(microseconds, viewFrameTime);
    run(45, true);
    ASSERT_TRUE(stage.GetLastViewFrame(frame, microseconds));
    EXPECT_EQ(frame, 45u);
}

// A frame applies the uniform updates committed up to its own frame, also
// when it has no view; later frames' updates wait.
TEST_F(DrawStageTest, AFrameAppliesTheUpdatesCommittedUpToIt)
{
    // Copies the sent bytes into a string for each call, so the order and the number of updates
    // can be compared after the source memory is gone.
    struct Counting : RenderBufferManager
    {
        bool CreateUniformData(RenderContext*, int32_t, GLSLUniformBlock*, const void* data, uint32_t,
                               uint32_t bytes, bool, bool) override
        {
            seen.emplace_back(static_cast<const char*>(data), bytes);
            return true;
        }
        std::vector<std::string> seen;
    } buffers;
    RenderBufferManager* previous = RenderBufferManager::GetPublished();
    RenderBufferManager::Publish(&buffers);
    // Nothing below hands the queue to the stage, which has to find it through the global. Another
    // queue already registered there would spoil the test.
    ASSERT_EQ(DrawUpdateQueue::GetGlobal(), nullptr);
    {
        // The inner scope destroys the stage and the queue before the previous buffer manager is
        // published again, so both live entirely while the recording manager is in place.
        DrawUpdateQueue updates;
        GLSLUniformBlock* block = GLSLUniformBlock::CreateOwned(16);
        DrawUpdateQueue::Header header;
        header.target = block;
        // Counts the two characters without the terminating null, so the recorded strings compare
        // equal to "v1" and "v2". The same header serves both records.
        header.length = 2;
        ASSERT_TRUE(updates.AddRecord(header, "v1"));
        // Assigns the records added so far to frame 50. The record added after it belongs to frame
        // 51, although both are in the queue before the first frame is drawn.
        updates.CommitFrame(50);
        ASSERT_TRUE(updates.AddRecord(header, "v2"));
        updates.CommitFrame(51);
        block->Release();

        RecordingDrawStage stage(&m_server);
        ASSERT_TRUE(stage.Init());
        for (const bool withView : {true, false}) {
            const int32_t frame = withView ? 50 : 51;
            auto* payload = new DrawPayload(frame);
            if (withView) {
                ViewDrawState* view = MakeView(8, nullptr, nullptr, nullptr);
                payload->Push(view);
                view->Release();
            }
            payload->Close();
            stage.Post(frame, payload);
            payload->Release();
            int32_t waited = 0;
            ASSERT_TRUE(stage.WaitForWork(waited));
            ASSERT_TRUE(stage.DoFrame(nullptr, false, frame));
            // The record of calls is not cleared between the frames, so frame 51 expects both
            // entries. If "v1" were applied a second time, there would be three.
            const std::vector<std::string> want =
                withView ? std::vector<std::string>{"v1"} : std::vector<std::string>{"v1", "v2"};
            EXPECT_EQ(buffers.seen, want);
        }
    }
    RenderBufferManager::Publish(previous);
}

// Only the first composited view of a frame that draws into the back buffer
// waits for it; a refused wait drops that view's composite and interface.
TEST_F(DrawStageTest, OnlyTheFirstCompositedViewWaitsForTheBackBuffer)
{
    RecordingDrawStage stage(&m_server);
    auto* compositor = new RenderCompositor(0);
    auto* mainA = new RenderTargetFrame();
    auto* mainB = new RenderTargetFrame();
    // With a main target, a compositor and no own target, the view's composite goes to the back
    // buffer, which is what makes it wait.
    ViewDrawState* a = MakeView(8, nullptr, mainA, compositor);
    ViewDrawState* b = MakeView(8, nullptr, mainB, compositor);
    // Passed by reference and shared by the views of one frame. The first view that waits clears
    // it, so the second finds it false and adds no entry to syncs. It must be set to true again
    // for each new frame.
    bool firstSync = true;
    stage.Render(&m_context, a, 5, firstSync);
    stage.Render(&m_context, b, 5, firstSync);
    EXPECT_EQ(stage.syncs, (std::vector<int32_t>{5}));
    EXPECT_EQ(stage.finished, 2);
    EXPECT_EQ(m_context.state.GetFrameStack().GetDepth(), 0u);
    EXPECT_EQ(m_context.state.GetStackCount(), 0u);

    stage.syncs.clear();
    // With the wait refused, the stage leaves the view early. The stack depth checked below must
    // still be 0, so that way out has to undo its pushes too.
    stage.syncAnswer = false;
    firstSync = true;
    stage.Render(&m_context, a, 6, firstSync);
    EXPECT_EQ(stage.syncs, (std::vector<int32_t>{6}));
    EXPECT_EQ(m_context.state.GetFrameStack().GetDepth(), 0u);
    a->Release();
    b->Release();
    mainA->Release();
    mainB->Release();
    compositor->Release();
}

// A shadow-map view draws only its depth list (kind 2 for a layered map,
// kind 1 for a single one); a scene view clears through its pre-pass.
TEST_F(DrawStageTest, ViewsDrawByTheirOutputMode)
{
    std::vector<std::string> drawn;
    auto* depthChunk = new CountingChunk(&drawn, "depth");
    auto* opaqueChunk = new CountingChunk(&drawn, "opaque");
    // The material's mask has just bit 0 set. The opaque main pass draws with mask 11, binary
    // 1011, which contains that bit, so the opaque chunk is drawn.
    auto* material = new MaterialProxy(1);
    RecordingDrawStage stage(&m_server);
    // Every view gets both a depth and an opaque chunk, so the mode alone decides which of them
    // reaches the log. Mode 12 draws neither.
    const struct
    {
        int32_t mode;
        std::vector<std::string> drawn;
    } cases[] = {
        {7, {"depth:2"}},
        {6, {"depth:1"}},
        {5, {"opaque:0"}},
        {12, {}},
    };
    auto* own = new RenderTargetFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ViewDrawState* view = MakeView(c.mode, own, nullptr, nullptr);
        view->GetDrawLists()->depth->Add(0, depthChunk, material, nullptr);
        view->GetDrawLists()->opaque->Add(0, opaqueChunk, material, nullptr);
        // Fetched before Render because the view no longer has its lists afterwards. The clears
        // are compared as a difference, so the list's counter need not start at 0.
        PrePassDrawList* prePass = view->GetDrawLists()->prePass;
        const int32_t clearsBefore = prePass->GetClearCount();
        drawn.clear();
        bool firstSync = true;
        stage.Render(&m_context, view, 1, firstSync);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(prePass->GetClearCount() - clearsBefore, c.mode == 5 ? 1 : 0);
        EXPECT_EQ(view->GetDrawLists(), nullptr); // dropped after the view
        view->Release();
    }
    own->Release();
    depthChunk->Release();
    opaqueChunk->Release();
    material->Release();
}

// Interface components are drawn over a composited view with the program of
// their texture count and flag; one whose buffer is not loaded is skipped.
TEST_F(DrawStageTest, InterfaceComponentsNeedLoadedBuffers)
{
    RecordingDrawStage stage(&m_server);
    auto* compositor = new RenderCompositor(0);
    auto* main = new RenderTargetFrame();
    auto* own = new RenderTargetFrame();
    // The main target and the compositor make this a composited view, over which the interface is
    // drawn. The own target takes the place of the back buffer.
    ViewDrawState* view = MakeView(8, own, main, compositor);
    auto* loaded = new RenderVertexBuffer();
    loaded->MarkExternallyLoaded();
    // Never marked as loaded, which is the one thing that keeps the third component from being
    // drawn.
    auto* pending = new RenderVertexBuffer();
    auto* texture = new RenderTextureBuffer();
    auto* cache = new BindsAnything();
    UIComponentSnapshot first{loaded, nullptr, {texture, nullptr}, 1, 0, cache};
    UIComponentSnapshot second{loaded, nullptr, {texture, texture}, 0, 1, cache};
    UIComponentSnapshot skipped{pending, nullptr, {texture, nullptr}, 0, 0, cache};
    // The snapshots hold plain pointers, so copying one into the proxy counts nothing, and each
    // pointer needs its own reference. The texture gets four here: one for the first component,
    // two for the second, which names it twice, and one for the skipped one.
    for (UIComponentSnapshot* s : {&first, &second, &skipped}) {
        for (Zel::ReferenceCount* held :
             {static_cast<Zel::ReferenceCount*>(s->vertices), static_cast<Zel::ReferenceCount*>(s->textures[0]),
              static_cast<Zel::ReferenceCount*>(s->textures[1]), static_cast<Zel::ReferenceCount*>(s->bindCache)})
            if (held)
                held->AddRef();
        view->GetProxy()->uiComponents.push_back(*s);
    }
    bool firstSync = true;
    stage.Render(&m_context, view, 1, firstSync);
    // There is no third entry, so the component with the pending buffer is dropped before a
    // program is applied for it.
    EXPECT_EQ(stage.programs, (std::vector<std::pair<int32_t, bool>>{{1, true}, {2, false}}));
    EXPECT_EQ(stage.GetComponentsDrawn(), 2u);
    // The scale and offset are loaded once for the whole layer and not once per component.
    EXPECT_EQ(stage.scaleOffsets, 1);
    EXPECT_TRUE(stage.syncs.empty()); // an own target never waits for the back buffer
    EXPECT_EQ(stage.finished, 0);
    view->Release();
    for (Zel::ReferenceCount* r :
         {static_cast<Zel::ReferenceCount*>(loaded), static_cast<Zel::ReferenceCount*>(pending),
          static_cast<Zel::ReferenceCount*>(texture), static_cast<Zel::ReferenceCount*>(cache),
          static_cast<Zel::ReferenceCount*>(main), static_cast<Zel::ReferenceCount*>(own),
          static_cast<Zel::ReferenceCount*>(compositor)})
        r->Release();
}

// After 5000 quiet frames the shader cache is saved in place of the
// texture step, and the counting starts again.
TEST_F(DrawStageTest, AQuietStretchOfFramesSavesTheShaderCache)
{
    RecordingDrawStage stage(&m_server);
    int saves = 0;
    stage.SetCacheSaver([&] { ++saves; });
    // The bound is inclusive, so the loop makes 5001 calls for a limit of 5000 and leaves the
    // counter at 5001 without a save. The next call finds the counter past the limit, saves, and
    // sets it to 0 without counting itself.
    for (uint32_t i = 0; i <= RenderDrawStage::kCacheSaveFrames; ++i)
        stage.PostFrame(nullptr, int32_t(i));
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(stage.GetPostFrameCounter(), RenderDrawStage::kCacheSaveFrames + 1);
    // Frame number 0 still triggers the save, so the stage goes by its own counter and not by the
    // frame it is given.
    stage.PostFrame(nullptr, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stage.GetPostFrameCounter(), 0u);
}

// A chain instance that records its passes and the frames they drew into.
class RecordingChain : public PostProcChainInstance
{
public:
    RecordingChain(std::vector<Pass> passes, std::vector<Output> outputs)
        : m_passes(std::move(passes)), m_outputs(std::move(outputs))
    {
    }
    void BuildTargetTable() override { ++builds; }
    void BindSourceFrame(RenderTargetFrame* frame) override { source = frame; }
    // Takes one target per output, all of the size passed in. A target handed out is not given
    // again until it is recycled, so two equal outputs get two targets. Recycling at once makes
    // them available for the next frame, while the outputs still hold them for this frame's
    // passes.
    void PrepareTargets(RenderContext* context, int32_t w, int32_t h, RenderCompositor& compositor) override
    {
        for (Output& out : m_outputs)
            out.target = compositor.AcquireTarget(context, w, h, 1, 0);
        compositor.RecycleTargets();
    }
    int32_t GetPassCount() const override { return int32_t(m_passes.size()); }
    const Pass& GetPass(int32_t i) const override { return m_passes[size_t(i)]; }
    const Output& GetOutput(int32_t i) const override { return m_outputs[size_t(i)]; }
    // Notes the frame on top of the stack, null when the stack is empty, and the viewport width at
    // the moment of drawing. This shows what the compositor set up before each pass.
    void DrawPass(RenderContext* context, RenderCompositor&, int32_t index, int32_t) override
    {
        FrameBufferStack& frames = context->GetStateCache()->GetFrameStack();
        drawnInto.emplace_back(index, frames.Top());
        viewports.push_back(context->GetStateCache()->GetViewport().width);
    }
    int builds = 0;
    RenderTargetFrame* source = nullptr;
    std::vector<std::pair<int32_t, RenderTargetFrame*>> drawnInto;
    std::vector<int32_t> viewports;

private:
    std::vector<Pass> m_passes;
    std::vector<Output> m_outputs;
};

// Binding a frame sets the viewport to its size, as the back ends do.
class ViewportFrames : public FrameBufferManager
{
public:
    // A null frame leaves the viewport as it is. For a pass drawn into the frame of entry, the
    // compositor therefore has to set the view's size itself, and the expected width of 64 checks
    // that.
    bool BindStackFrame(RenderContext* owner, RenderWindow*, RenderTargetFrame*, RenderTargetFrame* next, int32_t, bool,
                        bool) override
    {
        if (next)
            owner->GetStateCache()->SetViewport({0, 0, int32_t(next->GetWidth()), int32_t(next->GetHeight())});
        return true;
    }
};

// A target factory the compositor can make targets with.
class TargetServer : public RenderServerManagerNull
{
public:
    RenderTextureBuffer* CreateTextureBuffer() override { return new RenderTextureBuffer(); }
};

// Runs the compositor with a chain of one pass and then with a chain of three, and checks the
// frame and viewport each pass found, and that the targets are used again in the next frame.
TEST_F(DrawStageTest, TheCompositorRunsOneOrThreePasses)
{
    TargetServer server;
    auto* main = new RenderTargetFrame();
    ViewDrawState* view = MakeView(8, nullptr, main, nullptr);
    ViewportFrames frames;
    // Published for both compositors and taken back at the end, before the local object goes out
    // of scope.
    FrameBufferManager::Publish(&frames);
    {
        // One pass: no pass frame, drawn into the frame current at entry.
        RenderCompositor compositor(0);
        auto chain = std::make_unique<RecordingChain>(std::vector<PostProcChainInstance::Pass>{{0, 0, {}}},
                                                      std::vector<PostProcChainInstance::Output>{});
        // The compositor owns the chain after the move, so this pointer is valid as long as the
        // compositor lives.
        RecordingChain* raw = chain.get();
        compositor.SetInstanceForTests(std::move(chain));
        EXPECT_TRUE(compositor.Composite(&m_context, view));
        EXPECT_EQ(compositor.GetPassFrame(), nullptr);
        ASSERT_EQ(raw->drawnInto.size(), 1u);
        // The stack was empty at entry, so the frame current there is null.
        EXPECT_EQ(raw->drawnInto[0].second, nullptr);
        EXPECT_EQ(raw->source, main);
        EXPECT_EQ(raw->viewports, (std::vector<int32_t>{64}));
    }
    {
        // Three passes: the first into the pass frame, the last back in the
        // frame of entry with the view's size.
        RenderCompositor compositor(0);
        // Each pass gives its width, its height and the indices of the outputs it writes. The last
        // has size 0 by 0 and no outputs, so it goes to the frame of entry at the view's width.
        // The widths seen are thus 16, 32 and 64.
        auto chain = std::make_unique<RecordingChain>(
            std::vector<PostProcChainInstance::Pass>{{16, 8, {0}}, {32, 16, {1}}, {0, 0, {}}},
            std::vector<PostProcChainInstance::Output>{{0, nullptr}, {1, nullptr}});
        RecordingChain* raw = chain.get();
        compositor.SetInstanceForTests(std::move(chain));
        EXPECT_TRUE(compositor.Composite(&m_context, view));
        ASSERT_NE(compositor.GetPassFrame(), nullptr);
        ASSERT_EQ(raw->drawnInto.size(), 3u);
        EXPECT_EQ(raw->drawnInto[0].second, compositor.GetPassFrame());
        // Both passes with outputs use the same pass frame, so its attachments and size change
        // between them.
        EXPECT_EQ(raw->drawnInto[1].second, compositor.GetPassFrame());
        EXPECT_EQ(raw->drawnInto[2].second, nullptr);
        EXPECT_EQ(raw->viewports, (std::vector<int32_t>{16, 32, 64}));
        EXPECT_EQ(m_context.state.GetFrameStack().GetDepth(), 0u);
        EXPECT_EQ(m_context.state.GetStackCount(), 0u);
        // The two outputs of one size took two targets, kept for the next frame.
        EXPECT_EQ(compositor.GetAvailable().size(), 2u);
        EXPECT_NE(compositor.GetAvailable()[0].target, compositor.GetAvailable()[1].target);
        // Holding a reference keeps the target alive, so the comparison after the second composite
        // cannot be met by a new target at the same address.
        const std::shared_ptr<TargetAttachment> kept = compositor.GetAvailable()[0].target;
        EXPECT_TRUE(compositor.Composite(&m_context, view));
        EXPECT_EQ(compositor.GetAvailable()[0].target, kept); // the same texture again
    }
    FrameBufferManager::Publish(nullptr);
    view->Release();
    main->Release();
}

// Checks the choice of colour format, the life of a target through acquiring and recycling, and
// the requests for samplers.
TEST_F(DrawStageTest, CompositorTargetsAndSamplers)
{
    // Format 0 stands for a pair that has no format. The pair of 2 channels and precision 0 gives
    // 0, which is why the request with those values below returns null.
    const struct
    {
        int32_t channels, precision;
        uint8_t format;
    } formats[] = {{0, 0, 2}, {0, 1, 3}, {1, 0, 8}, {1, 1, 10}, {2, 0, 0}, {1, 2, 0}};
    for (const auto& f : formats)
        EXPECT_EQ(RenderCompositor::ColourFormatFor(f.channels, f.precision), f.format);

    TargetServer server;
    RenderCompositor compositor(0);
    std::shared_ptr<TargetAttachment> a = compositor.AcquireTarget(&m_context, 16, 16, 1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(compositor.AcquireTarget(&m_context, 16, 16, 2, 0), nullptr); // no format: refused
    compositor.RecycleTargets();
    EXPECT_EQ(compositor.AcquireTarget(&m_context, 16, 16, 1, 0), a);
    // The target was asked for since the last recycling, so this call keeps it. The next call
    // follows with no request in between and drops it from the available list. The local pointer
    // still holds the target itself.
    compositor.RecycleTargets();
    compositor.RecycleTargets(); // not asked for in a frame: freed
    EXPECT_TRUE(compositor.GetAvailable().empty());

    // The base sampler makes no device sampler: none is kept, each request
    // tries again; other kinds are never made.
    EXPECT_EQ(compositor.GetSampler(1, false), nullptr);
    EXPECT_EQ(compositor.GetSampler(0, false), nullptr);
    EXPECT_EQ(compositor.GetSampler(3, true), nullptr);
}


// A listener that writes what it heard into a log.
class LoggingListener : public RenderDrawListener
{
public:
    explicit LoggingListener(std::vector<std::string>* log) : m_log(log) {}
    // Adds ":done" when the view no longer has its draw lists, so the log also shows that the
    // listener is called after they were dropped.
    void OnViewDrawn(RenderContext*, ViewDrawState* state, int32_t frame) override
    {
        m_log->push_back("listener:" + std::to_string(frame) + (state && state->GetDrawLists() ? "" : ":done"));
    }

private:
    std::vector<std::string>* m_log;
};

// The per-view listener hears the view before anything is drawn; the draw
// listeners after the picture (composited or not), unless the view waited
// for the back buffer in vain.
TEST_F(DrawStageTest, DrawListenersHearEachViewAfterItsPictureAndTheViewListenerBefore)
{
    std::vector<std::string> log;
    auto* chunk = new CountingChunk(&log, "opaque");
    auto* material = new MaterialProxy(1);
    auto* listener = new LoggingListener(&log);
    RecordingDrawStage stage(&m_server);
    auto* compositor = new RenderCompositor(0);
    auto* main = new RenderTargetFrame();
    auto* own = new RenderTargetFrame();
    // In the second case the opaque chunk is still logged, because the scene is drawn before the
    // wait; what is lost is the draw listener's call. Finished is 1 just for the first case, the
    // one that reaches the back buffer.
    const struct
    {
        const char* what;
        bool composited, ownTarget, syncAnswer;
        std::vector<std::string> heard;
        int finished;
    } cases[] = {
        {"composited into a window", true, false, true, {"view:4", "opaque:0", "listener:4:done"}, 1},
        {"the back buffer never came", true, false, false, {"view:5", "opaque:0"}, 0},
        {"an own target, not composited", false, true, true, {"view:6", "opaque:0", "listener:6:done"}, 0},
        {"composited into an own target", true, true, true, {"view:7", "opaque:0", "listener:7:done"}, 0},
    };
    // Goes up by one with each case, and the expected strings contain the numbers 4 to 7. Moving
    // or adding a case means renumbering them.
    int32_t frame = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewDrawState* view = MakeView(5, c.ownTarget ? own : nullptr, c.composited ? main : nullptr,
                                       c.composited ? compositor : nullptr, listener);
        view->GetDrawLists()->opaque->Add(0, chunk, material, nullptr);
        // Would add ":no lists" if the lists were already gone. The expected entries lack it, so
        // this listener runs while the view still has them.
        view->SetViewListener([&log](ViewDrawState* state, int32_t at) {
            log.push_back("view:" + std::to_string(at) + (state->GetDrawLists() ? "" : ":no lists"));
        });
        log.clear();
        stage.finished = 0;
        stage.syncAnswer = c.syncAnswer;
        // True again for every case, so each view counts as the first of its frame and would wait
        // if it drew into the back buffer.
        bool firstSync = true;
        stage.Render(&m_context, view, frame++, firstSync);
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(stage.finished, c.finished);
        view->Release();
    }
    // Only the views' snapshots held the listener.
    EXPECT_EQ(listener->GetRefCount(), 1);
    listener->Release();
    own->Release();
    main->Release();
    compositor->Release();
    chunk->Release();
    material->Release();
}

// A view keeps one reference to each listener, refuses a null or repeated
// one, puts them into its next snapshot and lets them go when removed.
TEST_F(DrawStageTest, AViewsListenersReachItsNextSnapshot)
{
    std::vector<std::string> log;
    auto* listener = new LoggingListener(&log);
    auto* view = new RenderView(8, 8, false, 0);
    EXPECT_FALSE(view->AddDrawListener(nullptr));
    EXPECT_TRUE(view->AddDrawListener(listener));
    EXPECT_FALSE(view->AddDrawListener(listener));
    EXPECT_EQ(view->GetDrawListenerCount(), 1u);
    // One reference from the creation and one from the view. The refused second call added none,
    // and the snapshot below brings the count to 3.
    EXPECT_EQ(listener->GetRefCount(), 2);
    ViewProxy* proxy = view->GetProxy();
    ASSERT_EQ(proxy->drawListeners.size(), 1u);
    EXPECT_EQ(proxy->drawListeners[0], listener);
    EXPECT_EQ(listener->GetRefCount(), 3);
    EXPECT_TRUE(view->RemoveDrawListener(listener));
    EXPECT_FALSE(view->RemoveDrawListener(listener));
    ViewProxy* next = view->GetProxy();
    // The first snapshot is still held here, so a different address means a new object. The older
    // one keeps its listener, as the removal affects later snapshots.
    EXPECT_NE(next, proxy);
    EXPECT_TRUE(next->drawListeners.empty());
    proxy->Release();
    next->Release();
    // The view's reference went with the removal and the first snapshot's with its release, which
    // leaves the one from the creation.
    EXPECT_EQ(listener->GetRefCount(), 1);
    view->Release();
    listener->Release();
}

} // namespace drawstagetests
