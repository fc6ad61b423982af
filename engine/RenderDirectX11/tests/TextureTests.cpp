/*
 * Drives the textures, samplers and render targets of the back end and compares the calls and
 * objects a recording device noted with the expected ones. Uploads and target creation run
 * directly in the test. Read-back goes through a published load queue, and its work happens on the
 * test's thread when the test drains that queue. Sampler defaults, the event manager and the
 * published queue are shared beyond a single test, so the fixture sets them before each one and
 * puts them back or removes them after. Byte counters are compared after release as well, which
 * shows up a texture that was not given back.
 */
#include "DirectX11TestSupport.h"
#include "FrameBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "TexturesDirectX11.h"
#include "context/FrameBufferStack.h"
#include "deferred/AsyncLoadQueue.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "system/ZelParamList.h"
#include "views/RenderTarget.h"
#include "views/RenderViewManager.h"
#include "tasks/ZelTaskList.h"
#include "threads/ZelThread.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace E2;
using namespace dx11test;

namespace texturetest {

// A texture fixture: a load queue for the read-back machine, and the
// sampler defaults put back after each test.
class TextureFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Saved before the test body can change them, so that TearDown restores what was there.
        defaults = GetSamplerDefaults();
        // Completions are events: one event step on this thread runs them.
        Zel::SetMainThread();
        // A manager left by an earlier test is removed first, because Create is to start from this
        // fixture's settings.
        Zel::EventThreadManager::DeleteExisting();
        settings.Set("SingleThreadEvents", "1");
        events = &Zel::EventThreadManager::Create(&settings);
        // The queue is published as a plain pointer and the fixture stays its owner, so it must be
        // withdrawn before the fixture is destroyed.
        AsyncLoadQueue::Publish(queue.get());
    }
    void TearDown() override
    {
        // The order matters: the queue is withdrawn so that nothing finds it any more, then shut
        // down, and then one event step lets completions run while the event manager still exists.
        // Deleting the manager before the step would leave no one to run them.
        AsyncLoadQueue::Publish(nullptr);
        queue->Shutdown();
        events->Step(0.016f);
        Zel::EventThreadManager::DeleteExisting();
        Zel::TaskList::Destroy();
        SetSamplerDefaults(defaults);
        DeviceFixture::TearDown();
    }
    // Runs what waits in the background lane; how many ran.
    int RunQueue()
    {
        int ran = 0;
        AsyncLoadEntry entry;
        // One entry object serves every pop, so it is cleared after each run. The count lets a
        // test insist that exactly one piece of work was waiting.
        while (queue->PopBackground(entry)) {
            entry.Run(true);
            entry.Clear();
            ++ran;
        }
        return ran;
    }
    // A texture of one slice whose levels are the given blocks.
    RenderTextureBufferDirectX11* Load(int32_t format, int32_t width, int32_t height,
                                       std::vector<std::vector<uint8_t>>& levels, bool* loaded)
    {
        MipSource images(int32_t(levels.size()), int32_t(levels.size()), 1, width, height, nullptr);
        // An empty vector stands for a level without data and is passed as an explicit null, since
        // data() of an empty vector may be null or not.
        for (size_t l = 0; l < levels.size(); ++l)
            MipSource::SetLevel(MipSource::LevelAt(images.SliceAt(0), int32_t(l)),
                                levels[l].empty() ? nullptr : levels[l].data());
        TextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = format;
        // The texture is returned even when loading failed. The caller reads the result through
        // loaded and has to release the texture in both cases.
        auto* texture = new RenderTextureBufferDirectX11();
        *loaded = texture->LoadTextureData(images, desc, SamplerDesc{}, false);
        return texture;
    }

    SamplerDefaults defaults;
    Zel::ParamList settings;
    Zel::EventThreadManager* events = nullptr;
    std::unique_ptr<AsyncLoadQueue> queue = std::make_unique<AsyncLoadQueue>();
};

} // namespace texturetest

using namespace texturetest;

TEST(TextureFormatsDirectX11, RowsNamesAndPitchesRoundedUpToWholeBlocks)
{
    EXPECT_EQ(TextureFormatRowDirectX11Of(1).format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_STREQ(TextureFormatRowDirectX11Of(2).dxgiName, "DXGI_FORMAT_B8G8R8X8_UNORM");
    EXPECT_STREQ(TextureFormatRowDirectX11Of(8).engineName, "S3TC_DXT5_RGBA");
    EXPECT_FALSE(TextureFormatRowDirectX11Of(5).supported);
    EXPECT_FALSE(TextureFormatRowDirectX11Of(9).supported);
    // A code outside the table still yields a row, named Unsupported, so the lookup can return a
    // reference and callers test the row instead of a pointer.
    EXPECT_STREQ(TextureFormatRowDirectX11Of(-1).engineName, "Unsupported");
    struct Case
    {
        int32_t format;
        uint32_t width, height;
        uint32_t row, level;
    };
    // Block formats count blocks of 4 x 4 texels, rounded up on each axis. For format 6 at 6 x 6
    // that is (6 + 3) / 4 = 2 blocks each way at 8 bytes a block: 16 bytes a row and 32 a level.
    // Format 8 has 16 bytes a block, so 10 x 10 gives 3 * 16 = 48 and 3 * 48 = 144. The
    // uncompressed rows multiply texels: 5 * 4 = 20 bytes a row and 60 for three rows.
    const Case cases[] = {
        {6, 2, 2, 8, 8},       // one BC1 block
        {6, 6, 6, 16, 32},     // 2 x 2 blocks, not 1 x 1
        {8, 10, 10, 48, 144},  // 3 x 3 BC3 blocks
        {7, 1, 1, 16, 16},     // a 1 x 1 level is still one block
        {6, 256, 4, 512, 512}, // 64 x 1 blocks
        {1, 5, 3, 20, 60},
        {3, 7, 2, 14, 28},
    };
    for (const Case& c : cases) {
        const TextureFormatRowDirectX11& row = TextureFormatRowDirectX11Of(c.format);
        EXPECT_EQ(TextureRowPitch(row, c.width), c.row) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(TextureLevelBytes(row, c.width, c.height), c.level) << c.format << " " << c.width << "x"
                                                                      << c.height;
    }
    EXPECT_EQ(EngineFormatOfDxgi(DXGI_FORMAT_B8G8R8X8_UNORM), 2);
    // The way back from DXGI is not a strict inverse of the rows: code 1 uploads as B8G8R8A8, yet
    // R8G8B8A8 also answers 1. A format without an engine code answers 0.
    EXPECT_EQ(EngineFormatOfDxgi(DXGI_FORMAT_R8G8B8A8_UNORM), 1); // the colour targets' engine code
    EXPECT_EQ(EngineFormatOfDxgi(DXGI_FORMAT_R32_TYPELESS), 4);
    EXPECT_EQ(EngineFormatOfDxgi(DXGI_FORMAT_R8_UNORM), 0);
    // Unlike the texture rows, the target tables answer an unknown code with null, so the pointer
    // has to be tested before use.
    EXPECT_EQ(ColourTargetFormat(11), nullptr);
    EXPECT_EQ(DepthStencilTargetFormat(3)->targetView, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
}

TEST_F(TextureFixture, SamplersFollowTheirDescriptionWithinTheDevicesAnisotropy)
{
    // Starting from the saved defaults changes only the anisotropy and the three filters, and the
    // expected values below rely on exactly these.
    SamplerDefaults changed = defaults;
    changed.maxAnisotropy = 8.0f;
    changed.minFilter = changed.magFilter = changed.mipFilter = 2;
    SetSamplerDefaults(changed);
    struct Case
    {
        const char* name;
        bool mipmapped;
        SamplerDesc desc;
        UINT filter;
        UINT anisotropy;
    };
    const auto desc = [](int32_t min, int32_t mag, int32_t mip, float anisotropy, int32_t compare) {
        SamplerDesc d;
        d.minFilter = min;
        d.magFilter = mag;
        d.mipFilter = mip;
        d.maxAnisotropy = anisotropy;
        d.comparison = compare;
        return d;
    };
    // An anisotropy of 0 takes the default, here 8, and 64 is cut to the device's 16. Above 1 it
    // decides the filter by itself: the first case asks for point filters with 1, 1, 1 and still
    // becomes anisotropic. At 1 the three codes count, with 1 for point and 2 for linear, and
    // other codes such as 0 and 7 take the default filter, here linear. A comparison code adds
    // 0x80 to the filter, so linear with a point mip goes from 0x14 to 0x94.
    const Case cases[] = {
        {"the default anisotropy", true, desc(1, 1, 1, 0.0f, 0), D3D11_FILTER_ANISOTROPIC, 8},
        {"anisotropy past the device", true, desc(1, 1, 1, 64.0f, 0), D3D11_FILTER_ANISOTROPIC, 16},
        {"compared", true, desc(1, 1, 1, 4.0f, 3), D3D11_FILTER_COMPARISON_ANISOTROPIC, 4},
        {"point", true, desc(1, 1, 1, 1.0f, 0), 0x0, 1},
        {"linear", true, desc(2, 2, 2, 1.0f, 0), D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1},
        {"no mips: point mip", false, desc(2, 2, 2, 1.0f, 0), 0x14, 1},
        {"defaults for other codes", true, desc(0, 7, 2, 1.0f, 0), D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1},
        {"compared linear", true, desc(2, 2, 1, 1.0f, 2), 0x94, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D3D11_SAMPLER_DESC made = MakeSamplerDesc(c.mipmapped, c.desc);
        EXPECT_EQ(made.Filter, c.filter);
        EXPECT_EQ(made.MaxAnisotropy, c.anisotropy);
        // The LOD range stays open even for a texture without mips; the missing levels change only
        // the mip part of the filter.
        EXPECT_EQ(made.MaxLOD, D3D11_FLOAT32_MAX);
        ID3D11SamplerState* state = MakeSamplerState(c.mipmapped, c.desc);
        EXPECT_NE(state, nullptr) << "the device takes it";
        if (state)
            state->Release();
    }
    SamplerDesc wrapped;
    wrapped.address[0] = 0;
    wrapped.address[1] = 2;
    wrapped.address[2] = 4;
    wrapped.comparison = 8;
    const D3D11_SAMPLER_DESC made = MakeSamplerDesc(false, wrapped);
    EXPECT_EQ(made.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(made.AddressV, D3D11_TEXTURE_ADDRESS_BORDER);
    EXPECT_EQ(made.AddressW, D3D11_TEXTURE_ADDRESS_MIRROR);
    EXPECT_EQ(made.ComparisonFunc, D3D11_COMPARISON_ALWAYS);
    // Codes past the tables convert to 0, which is no valid Direct3D 11 address mode or
    // comparison, as both enumerations start at 1.
    EXPECT_EQ(AddressModeOfWrap(5), D3D11_TEXTURE_ADDRESS_MODE(0));
    EXPECT_EQ(ComparisonOfCode(9), D3D11_COMPARISON_FUNC(0));
}

TEST_F(TextureFixture, ATextureLoadsItsLevelsBindsAndCountsItsBytes)
{
    // Two levels of four-byte texels: 4 x 2 takes 32 bytes and 2 x 1 takes 8. This gives the row
    // pitches 16 and 8 and the total of 40 checked below.
    std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(4 * 2 * 4), std::vector<uint8_t>(2 * 1 * 4)};
    for (size_t i = 0; i < levels[0].size(); ++i)
        levels[0][i] = uint8_t(i);
    bool loaded = false;
    RenderTextureBufferDirectX11* texture = Load(1, 4, 2, levels, &loaded);
    ASSERT_TRUE(loaded);
    // The record is a copy, so it can be compared later whatever the recorder does with its own
    // entry.
    const d3d11rec::ObjectRecord record = Recorder().Object(d3d11rec::IdOf(texture->GetTexture()));
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetTexture()->GetDesc(&desc);
    EXPECT_EQ(desc.MipLevels, 2u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_SHADER_RESOURCE);
    ASSERT_EQ(record.subresources.size(), 2u);
    EXPECT_EQ(record.subresources[0], levels[0]);
    EXPECT_EQ(record.rowPitches[0], 16u);
    EXPECT_EQ(record.rowPitches[1], 8u);
    EXPECT_EQ(texture->GetTextureBytes(), 40u);
    EXPECT_EQ(draw->Counters().textureBytes, 40);
    EXPECT_EQ(texture->GetResidentLevels(), 2);

    Recorder().ClearCalls();
    ASSERT_TRUE(texture->BindTexture(3));
    texture->UnbindTexture(3);
    // Binding sets the view and then the sampler in the same slot. Unbinding clears only the view,
    // so the sampler stays in the slot until something else replaces it.
    const std::vector<std::string> expected = {"PSSetShaderResources 3 " + Ref(texture->GetView()),
                                               "PSSetSamplers 3 " + Ref(texture->GetSampler()),
                                               "PSSetShaderResources 3 #0"};
    EXPECT_EQ(Recorder().Calls(), expected);
    texture->Release();
    EXPECT_EQ(draw->Counters().textureBytes, 0);
}

TEST_F(TextureFixture, LevelsWithoutDataAndUnsupportedFormatsLoadNothing)
{
    // The second level is empty and reaches the loader as null. One missing level refuses the
    // whole texture, with neither a texture nor a view left behind.
    std::vector<std::vector<uint8_t>> missing = {std::vector<uint8_t>(16 * 4), {}};
    // Starts as true so that the false below can only come from the load.
    bool loaded = true;
    RenderTextureBufferDirectX11* texture = Load(1, 4, 4, missing, &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(texture->GetTexture(), nullptr);
    EXPECT_EQ(texture->GetView(), nullptr);
    texture->Release();
    std::vector<std::vector<uint8_t>> one = {std::vector<uint8_t>(16 * 4)};
    for (int32_t format : {0, 5, 12}) {
        texture = Load(format, 4, 4, one, &loaded);
        EXPECT_FALSE(loaded) << format;
        texture->Release();
    }
    // Refused loads must not add to the counter either, as nothing would take those bytes off
    // again.
    EXPECT_EQ(draw->Counters().textureBytes, 0);
}

TEST_F(TextureFixture, ReadBackFlipsEachLevelAndReportsTheFormat)
{
    // 2 x 2 texels of B8G8R8X8, rows 0 and 1; a second 1 x 1 level.
    std::vector<std::vector<uint8_t>> levels = {{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}, {9, 9, 9, 9}};
    bool loaded = false;
    RenderTextureBufferDirectX11* texture = Load(2, 2, 2, levels, &loaded);
    ASSERT_TRUE(loaded);
    auto* extractor = new TextureExtractorDirectX11();
    ASSERT_TRUE(extractor->Request(5, {}));
    // Handing over the source does not read anything yet. It leaves one entry in the queue, and
    // the states checked below are reached once that entry has run.
    ASSERT_TRUE(extractor->SetSource(texture));
    EXPECT_EQ(RunQueue(), 1);
    EXPECT_EQ(extractor->GetState(), TextureExtractorMain::XS_Complete);
    EXPECT_EQ(extractor->GetStatus(), 1);
    EXPECT_EQ(extractor->GetResultCode(), 0);
    EXPECT_EQ(extractor->GetFormat(), 2);
    uint32_t width = 0, height = 0;
    extractor->GetSize(width, height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    ASSERT_EQ(extractor->GetLevelCount(), 2);
    ASSERT_NE(extractor->GetLevelData(0), nullptr);
    // The rows of a level come back in reverse order: row 0 held the texels 1 and 2 and row 1 held
    // 3 and 4, so the result starts with 3 and 4. Each level is flipped by its own height, which
    // leaves the one-row level as it was.
    EXPECT_EQ(*extractor->GetLevelData(0), (std::vector<uint8_t>{3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(*extractor->GetLevelData(1), (std::vector<uint8_t>{9, 9, 9, 9}));
    EXPECT_EQ(extractor->GetLevelData(2), nullptr);
    extractor->Release();

    // A staging copy the device refuses ends with the copy error.
    auto* refused = new TextureExtractorDirectX11();
    ASSERT_TRUE(refused->Request(1, {}));
    ASSERT_TRUE(refused->SetSource(texture));
    // Armed only after the source texture exists, so the one refusal falls on the read-back's
    // staging texture and not on the upload.
    Recorder().FailCall("CreateTexture2D", E_OUTOFMEMORY, 1);
    RunQueue();
    EXPECT_EQ(refused->GetResultCode(), TextureExtractorMain::kCopyFailed);
    EXPECT_EQ(refused->GetStatus(), 0);
    refused->Release();

    // A texture that never loaded is no source.
    auto* empty = new RenderTextureBufferDirectX11();
    auto* none = new TextureExtractorDirectX11();
    ASSERT_TRUE(none->Request(1, {}));
    // The source is accepted although it holds no texture; that is noticed when the queue runs,
    // and it is reported as a result code.
    ASSERT_TRUE(none->SetSource(empty));
    RunQueue();
    EXPECT_EQ(none->GetResultCode(), TextureExtractorMain::kNoSource);
    none->Release();
    empty->Release();
    texture->Release();
}

TEST_F(TextureFixture, TargetsGetTheirViewsByKindLayersAndSamples)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        uint8_t colour, depth, stencil, samples;
        int32_t layers;
        bool made;
        bool shaderView;
        uint32_t viewDimension; // the target view's
        UINT sampleCount;
    };
    // The sample field is an index and not a count: 0 gives one sample and 2 gives four. Depth
    // with stencil gets no shader view, while plain depth does. The refused rows cover a missing
    // stencil, a missing colour format, a code past the table and a depth row without a format.
    const Case cases[] = {
        {"colour", kTargetColour, 5, 0, 0, 0, 1, true, true, D3D11_RTV_DIMENSION_TEXTURE2D, 1},
        {"a colour array", kTargetColour, 5, 0, 0, 0, 4, true, true, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, 1},
        {"multisampled colour", kTargetColour, 7, 0, 0, 2, 1, true, true, D3D11_RTV_DIMENSION_TEXTURE2DMS, 4},
        {"sampleable depth", kTargetDepth, 5, 3, 0, 0, 1, true, true, D3D11_DSV_DIMENSION_TEXTURE2D, 1},
        {"depth and stencil", kTargetDepthStencil, 5, 1, 1, 0, 1, true, false, D3D11_DSV_DIMENSION_TEXTURE2D, 1},
        {"depth and stencil without stencil", kTargetDepthStencil, 5, 1, 0, 0, 1, false, false, 0, 0},
        {"colour without a format", kTargetColour, 0, 0, 0, 0, 1, false, false, 0, 0},
        {"a colour code past the table", kTargetColour, 11, 0, 0, 0, 1, false, false, 0, 0},
        {"depth row 2 has no format", kTargetDepth, 5, 2, 0, 0, 1, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTargetDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.colourFormat = c.colour;
        desc.depthFormat = c.depth;
        desc.stencil = c.stencil;
        desc.multisampleIndex = c.samples;
        desc.layers = c.layers;
        auto* target = new RenderTextureBufferDirectX11();
        EXPECT_EQ(target->CreateTarget(draw, c.kind, desc), c.made);
        EXPECT_EQ(target->GetView() != nullptr, c.shaderView);
        if (c.made) {
            D3D11_TEXTURE2D_DESC texture{};
            target->GetTexture()->GetDesc(&texture);
            EXPECT_EQ(texture.ArraySize, UINT(c.layers));
            EXPECT_EQ(texture.SampleDesc.Count, c.sampleCount);
            EXPECT_EQ(target->GetLoadStatus(), 1);
            if (c.kind == kTargetColour) {
                ASSERT_NE(target->GetRenderTargetView(), nullptr);
                D3D11_RENDER_TARGET_VIEW_DESC view{};
                target->GetRenderTargetView()->GetDesc(&view);
                EXPECT_EQ(uint32_t(view.ViewDimension), c.viewDimension);
                EXPECT_EQ(view.ArraySize, UINT(c.layers));
                EXPECT_EQ(target->GetDepthStencilView(), nullptr);
            } else {
                ASSERT_NE(target->GetDepthStencilView(), nullptr);
                D3D11_DEPTH_STENCIL_VIEW_DESC view{};
                target->GetDepthStencilView()->GetDesc(&view);
                EXPECT_EQ(uint32_t(view.ViewDimension), c.viewDimension);
            }
            // The counter covers every live target of the draw, so it equals this target's bytes
            // only because each round releases its target before the next begins.
            EXPECT_EQ(draw->Counters().renderTargetBytes, int64_t(target->GetRenderTargetBytes()));
        } else {
            EXPECT_EQ(target->GetTexture(), nullptr);
        }
        target->Release();
        EXPECT_EQ(draw->Counters().renderTargetBytes, 0);
    }
}

TEST_F(TextureFixture, AFramesAttachmentsAreWhatItsTargetsBindAndAnR8TargetReadsBackAsNoFormat)
{
    RenderTargetDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.colourFormat = 1; // R8_UNORM: no engine format
    auto* colour = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(colour->CreateTarget(draw, kTargetColour, desc));
    desc.depthFormat = 1;
    desc.stencil = 1;
    auto* depth = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(depth->CreateTarget(draw, kTargetDepthStencil, desc));
    auto* frame = new RenderTargetFrame();
    // Slot 0 is left empty on purpose: the views must keep the attachment's slot number, with null
    // in the gap.
    frame->SetColourAttachment(1, TargetAttachment{colour, 0, Zel::PString("colour")});
    frame->SetDepthAttachment(TargetAttachment{depth, 0, Zel::PString("depth")});
    FrameViewsDirectX11 views;
    // Naming the class in the call picks that class's version directly, without virtual dispatch.
    ASSERT_TRUE(server->RenderDeviceDirectX11::GetFrameViews(frame, views));
    EXPECT_EQ(views.colour[0], nullptr);
    EXPECT_EQ(views.colour[1], colour->GetRenderTargetView());
    EXPECT_EQ(views.depth, depth->GetDepthStencilView());
    auto* empty = new RenderTargetFrame();
    // A frame with no attachment at all has nothing to bind, which is answered with false.
    EXPECT_FALSE(server->RenderDeviceDirectX11::GetFrameViews(empty, views));
    empty->Release();

    auto* extractor = new TextureExtractorDirectX11();
    ASSERT_TRUE(extractor->Request(1, {}));
    ASSERT_TRUE(extractor->SetSource(colour));
    // The copy has a source here, but R8_UNORM maps to engine code 0, so the extractor ends with
    // the format error.
    RunQueue();
    EXPECT_EQ(extractor->GetResultCode(), TextureExtractorMain::kFormatNotSupported);
    extractor->Release();
    frame->Release();
    colour->Release();
    depth->Release();
}

TEST_F(TextureFixture, PushedFramesBindTheirViewsAndClearOnlyWhatTheyAsk)
{
    RenderTargetDesc desc;
    desc.width = 16;
    desc.height = 8;
    desc.colourFormat = 5;
    auto* first = new RenderTextureBufferDirectX11();
    auto* second = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(first->CreateTarget(draw, kTargetColour, desc));
    ASSERT_TRUE(second->CreateTarget(draw, kTargetColour, desc));
    desc.depthFormat = 1;
    desc.stencil = 1;
    auto* depth = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(depth->CreateTarget(draw, kTargetDepthStencil, desc));
    auto* frame = new RenderTargetFrame();
    RenderTargetDesc frameDesc;
    frameDesc.width = 16;
    frameDesc.height = 8;
    frameDesc.colourFormat = 0;
    frame->Init(frameDesc, 1);
    // The only colour attachment sits in slot 2, yet the bind expected below counts one target and
    // lists this view first, so empty slots are skipped when binding.
    frame->SetColourAttachment(2, TargetAttachment{first, 0, Zel::PString("a")});
    frame->SetDepthAttachment(TargetAttachment{depth, 0, Zel::PString("d")});

    FrameBufferManagerDirectX11 frames;
    FrameBufferStack& stack = draw->GetState()->GetFrameStack();
    stack.SetManager(&frames);
    Recorder().ClearCalls();
    ASSERT_TRUE(stack.Push(16, 8, frame, false, true));
    const std::string colour = Ref(first->GetRenderTargetView());
    const std::string depthView = Ref(depth->GetDepthStencilView());
    // The clear's arguments are the flags, the depth and the stencil value. Flag 1 is depth alone,
    // so the stencil part keeps its contents too.
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"OMSetRenderTargets 1 " + colour + " " + depthView,
                                                            "RSSetViewports 0 0 16 8 0 1",
                                                            "ClearDepthStencilView " + depthView + " 1 1 0"}))
        << "a depth clear leaves the colour";

    Recorder().ClearCalls();
    // Attaching to a frame that is already bound sends the whole set again, as one call replaces
    // every target. Slot 0 comes before slot 2, so the new view is listed first; the viewport is
    // not set again.
    frames.BindStackAttachment(draw, frame, kTargetColour, 0, second, 0);
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"OMSetRenderTargets 2 " +
                                                            Ref(second->GetRenderTargetView()) + " " + colour + " " +
                                                            depthView}));
    Recorder().ClearCalls();
    // No frame lies beneath this one, so popping leaves no target bound.
    stack.Pop();
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"OMSetRenderTargets 0 #0"}));
    // The manager is a local of this test while the stack belongs to the draw's state, so the
    // pointer is taken back before the local goes.
    stack.SetManager(nullptr);
    frame->Release();
    first->Release();
    second->Release();
    depth->Release();
}

TEST_F(TextureFixture, AStandAloneSamplerTakesThePlaceOfTheTexturesOwn)
{
    std::vector<std::vector<uint8_t>> levels = {std::vector<uint8_t>(16, 1)};
    bool loaded = false;
    RenderTextureBufferDirectX11* texture = Load(1, 2, 2, levels, &loaded);
    ASSERT_TRUE(loaded);
    auto* sampler = new RenderTextureSamplerDirectX11();
    EXPECT_FALSE(sampler->BindSampler(4)) << "no state yet";
    SamplerDesc desc;
    desc.maxAnisotropy = 4.0f;
    ASSERT_TRUE(sampler->CreateSampler(true, desc));
    D3D11_SAMPLER_DESC made{};
    sampler->GetState()->GetDesc(&made);
    EXPECT_EQ(made.Filter, UINT(D3D11_FILTER_ANISOTROPIC));
    Recorder().ClearCalls();
    // The sampler passed in is bound to the texture's slot, and the texture's own sampler is not
    // set at all.
    ASSERT_TRUE(texture->BindTexture(4, sampler));
    EXPECT_TRUE(sampler->UnbindSampler(4));
    EXPECT_EQ(Recorder().Calls(), (std::vector<std::string>{"PSSetShaderResources 4 " + Ref(texture->GetView()),
                                                            "PSSetSamplers 4 " + Ref(sampler->GetState()),
                                                            "PSSetSamplers 4 #0"}));
    Recorder().FailCall("CreateSamplerState", E_OUTOFMEMORY, 1);
    ID3D11SamplerState* before = sampler->GetState();
    EXPECT_FALSE(sampler->CreateSampler(false, desc));
    // The new state has to be made before the old one is let go; otherwise a refusal would leave
    // the sampler with nothing to bind.
    EXPECT_EQ(sampler->GetState(), before) << "a refused state keeps the one it had";
    sampler->Release();
    texture->Release();
}
