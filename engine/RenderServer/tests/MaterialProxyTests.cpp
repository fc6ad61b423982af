// Material instances on the server: the blocks, slots and objects a proxy
// lays out from its material's uniform group, parameter writes and their
// refusals, clones that share or copy their values, the blend override, and
// the binds and uploads the draw asks for.

#include "buffers/RenderBufferManager.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "frame/DrawUpdateQueue.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderContext.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialProxy.h"
#include "materials/MaterialShaderGroup.h"
#include "manager/RenderServerManager.h"
#include "materials/RenderMaterial.h"
#include "textures/RenderTextureBuffer.h"
#include "uniforms/GLSLUniformBlock.h"
#include "uniforms/GLSLUniformLayout.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace materialproxytests {

using namespace E2;
using RenderIface::RenderMaterialDescriptor;

// Runs material proxies against a back end that records uploads and binds, so each test can
// compare exact bytes, binding points and order. The fixture fills one material's uniform group
// and publishes the recorder; each test then makes a proxy, which fixes the group, so everything
// must be laid out before that. Parameter writes change a block's bytes in memory and mark it
// changed, and those bytes reach the recorder either through the draw update queue or straight
// from the draw's bind. Most objects are reference counted, and several tests check the counts to
// show who still holds what.
struct DrawContext : RenderContext
{
    int32_t GetContextIndex() const override { return 0; }
};

// Plays the device's copy of a block: it holds the bytes of the latest upload and hangs on the
// block itself through SetAPIInfo.
struct FakeStorage : GLSLUniformBlock::APIInfo
{
    std::vector<uint8_t> bytes;
};

// Every upload and binding a proxy asks of the back end.
struct RecordingBuffers : RenderBufferManager
{
    // The bytes are copied when the call is made, so a test can still check what was sent after
    // the proxy's block has been written again.
    struct Upload
    {
        int32_t kind;
        GLSLUniformBlock* block;
        std::vector<uint8_t> data;
    };
    // Logs the upload first, then mirrors it into the block's storage. It succeeds for every
    // block, so the tests here see no device failure.
    bool CreateUniformData(RenderContext*, int32_t kind, GLSLUniformBlock* block, const void* data, uint32_t,
                           uint32_t bytes, bool, bool) override
    {
        const auto* at = static_cast<const uint8_t*>(data);
        uploads.push_back({kind, block, std::vector<uint8_t>(at, at + bytes)});
        // Storage is made on a block's first upload and reused later. The cast below is valid only
        // because this recorder is what attaches the API info.
        if (!block->GetAPIInfo())
            block->SetAPIInfo(new FakeStorage());
        static_cast<FakeStorage*>(block->GetAPIInfo())->bytes.assign(at, at + bytes);
        return true;
    }
    // Binds are kept in call order and the tests compare the whole list, so an extra, missing or
    // reordered bind fails them.
    bool BindUniformBlockFallback(RenderContext*, GLSLUniformBlock* block, uint32_t point) override
    {
        binds.push_back({block, point});
        return true;
    }
    std::vector<Upload> uploads;
    std::vector<std::pair<GLSLUniformBlock*, uint32_t>> binds;
};

// A proxy whose texture binds are recorded.
class RecordingProxy : public MaterialProxy
{
public:
    explicit RecordingProxy(BaseMaterial* material) : MaterialProxy(material) {}
    // Used for clones: it starts from existing immutable data rather than from a material.
    explicit RecordingProxy(ImmutableData* shared) : MaterialProxy(shared) {}
    std::vector<std::pair<int32_t, RenderResource*>> textureBinds;

protected:
    // Clones have to be of this class too, or their texture binds would go unrecorded; the copy
    // test checks a deep copy with dynamic_cast.
    MaterialProxy* CreateShared(ImmutableData* shared) const override { return new RecordingProxy(shared); }
    void BindSlotTexture(RenderContext*, int32_t unit, RenderResource* texture) override
    {
        textureBinds.emplace_back(unit, texture);
    }
};

// A lit material as its programs described it: "MaterialData" at 8 with
// the three uniform slots (diffuse default white), "materialBlock0" at 9
// which also lays out "matDiffuse" and a uniform no slot names, and the
// buffer block "SkinData" at 10.
class MaterialProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_material = new BaseMaterial(Zel::PString("ProxyLit"));
        // Adds a user-sourced uniform slot. A slot only names a parameter; its offset comes from
        // whichever layout in the group holds that name.
        auto uniform = [&](const char* name) {
            m_material->AddSlot(
                BaseMaterial::Slot{Zel::PString(name), BaseMaterial::kSlotUniform, BaseMaterial::kSourceUser, 0, 0});
        };
        uniform("matDiffuse");
        uniform("matSpecular");
        uniform("specPower");
        // No layout below holds this name, so the proxy gets no entry for it and writes to it are
        // refused.
        uniform("absentUniform");
        m_material->AddSlot(
            BaseMaterial::Slot{Zel::PString("texture0"), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, 0, 0});
        // The -1 is the register: this slot can hold a texture, but the draw binds nothing for it.
        // "texture0" has register 0 and binds at unit 0.
        m_material->AddSlot(BaseMaterial::Slot{Zel::PString("texHidden"), BaseMaterial::kSlotTexture,
                                               BaseMaterial::kSourceUser, -1, 0});
        m_material->SetShader(Zel::PString("BasicLit"), DefineList());
        GLSLUniformGroup& group = Group();
        // 48 bytes are twelve floats: "matDiffuse" at 0 to 15, "matSpecular" at 16 to 31,
        // "specPower" at 32 to 35, and the rest unnamed. The tests use these byte offsets
        // directly.
        auto* data = new GLSLUniformLayout(48);
        const float white[4] = {1, 1, 1, 1};
        data->AddUniform(Zel::PString("matDiffuse"), kUniformFloat4, 1, 0, white);
        // With no default given, the entry starts as zeros; only "matDiffuse" starts white.
        data->AddUniform(Zel::PString("matSpecular"), kUniformFloat4, 1, 16, nullptr);
        data->AddUniform(Zel::PString("specPower"), kUniformFloat1, 1, 32, nullptr);
        // Lies over "matDiffuse" at offset 0 and has no slot. If a write to it were wrongly
        // accepted, it would show up in the block's first floats.
        data->AddUniform(Zel::PString("tint"), kUniformMatrix3, 1, 0, nullptr);
        ASSERT_TRUE(group.AddLayoutBlock(Zel::PString("MaterialData"), data, 8));
        // The group keeps its own reference to the layout, so the test's can go at once.
        data->Release();
        auto* second = new GLSLUniformLayout(32);
        // Repeats a name the first layout already holds, at another offset. The earlier layout
        // takes the slot, and since "notASlot" has none, this block is left without entries: it
        // gets no record and is never bound at 9.
        second->AddUniform(Zel::PString("matDiffuse"), kUniformFloat4, 1, 16, nullptr);
        second->AddUniform(Zel::PString("notASlot"), kUniformFloat4, 1, 0, nullptr);
        ASSERT_TRUE(group.AddLayoutBlock(Zel::PString("materialBlock0"), second, 9));
        second->Release();
        // Has no layout: its contents come from an object set on the proxy or from the geometry
        // being drawn.
        ASSERT_TRUE(group.AddBufferBlock(Zel::PString("SkinData"), 10));
        RenderBufferManager::Publish(&m_buffers);
    }
    void TearDown() override
    {
        // The published pointer refers to a member of the fixture, so it is withdrawn before the
        // fixture is destroyed.
        RenderBufferManager::Publish(nullptr);
        if (m_material)
            m_material->Release();
    }
    GLSLUniformGroup& Group() { return m_material->GetShaderGroup()->GetUniformGroup(); }

    // The caller owns the returned reference and must release it. EXPECT is used because a fatal
    // ASSERT cannot be used in a function that returns a value.
    RecordingProxy* MakeProxy(const char* instance = "first")
    {
        auto* proxy = new RecordingProxy(m_material);
        EXPECT_TRUE(proxy->Initialise(RenderMaterialDescriptor(Zel::PString("ProxyLit"), Zel::PString(instance))));
        return proxy;
    }
    // Reads the proxy's values in memory, not what was uploaded. The offset is in bytes but the
    // count is in floats, and nothing checks the range: Floats(p, 0, 32, 1) reads "specPower", and
    // an offset of 0 with a count of 12 reads the whole 48-byte block.
    static std::vector<float> Floats(const MaterialProxy& proxy, size_t block, uint32_t offset, size_t count)
    {
        std::vector<float> out(count);
        const GLSLUniformBlock* data = proxy.GetImmutableData()->parameterBlocks[block].data;
        std::memcpy(out.data(), data->GetData() + offset, count * sizeof(float));
        return out;
    }
    // Keeps the pointer, not a copy, so the array passed in must outlive the parameter.
    static MaterialParameter Value(int32_t type, const void* data, int32_t count = 1)
    {
        MaterialParameter value;
        value.type = type;
        value.count = count;
        value.value = data;
        return value;
    }

    BaseMaterial* m_material = nullptr;
    RecordingBuffers m_buffers;
};

// Checks the slots against the layouts one by one: a name in two layouts, a slot in none, and a
// layout uniform with no slot.
TEST_F(MaterialProxyTest, InitialiseLaysOutTheBlocksSlotsAndObjectsAndFixesTheGroup)
{
    RecordingProxy* proxy = MakeProxy();
    EXPECT_TRUE(Group().IsAssigned());
    // No program may add a block once an instance exists.
    auto* late = new GLSLUniformLayout(16);
    EXPECT_FALSE(Group().AddLayoutBlock(Zel::PString("materialBlock1"), late, 10));
    late->Release();

    const MaterialProxy::ImmutableData* data = proxy->GetImmutableData();
    EXPECT_EQ(data->instanceName, Zel::PString("first"));
    // One record: "matDiffuse" is held by two layouts and goes to the first;
    // a slot no layout holds has no entry.
    ASSERT_EQ(data->parameterBlocks.size(), 1u);
    const MaterialProxy::BlockRecord& record = data->parameterBlocks[0];
    EXPECT_EQ(record.layoutBlock->name, Zel::PString("MaterialData"));
    // Three entries from four uniform slots: "absentUniform" is in no layout, and "tint" is in the
    // layout but has no slot.
    ASSERT_EQ(record.offsets.size(), 3u);
    EXPECT_EQ(record.offsets[0].name, Zel::PString("matDiffuse"));
    EXPECT_EQ(record.offsets[1].offset, 16);
    EXPECT_EQ(record.offsets[2].offset, 32);
    // A new block counts as changed, so its defaults are uploaded even if no parameter is ever
    // set.
    EXPECT_TRUE(record.changed);
    EXPECT_EQ(record.data->GetSize(), 48u);
    // The fifth float is the first of "matSpecular", which shows that the white default stops at
    // its own entry.
    EXPECT_EQ(Floats(*proxy, 0, 0, 5), (std::vector<float>{1, 1, 1, 1, 0}));

    ASSERT_EQ(data->textureSlots.size(), 2u);
    EXPECT_EQ(data->textureSlots[1].name, Zel::PString("texHidden"));
    EXPECT_EQ(data->textureSlots[1].reg, -1);
    // There is a place for each texture slot, including the one without a register.
    EXPECT_EQ(proxy->GetTextures().size(), 2u);
    ASSERT_EQ(proxy->GetBoundObjects().size(), 1u);
    EXPECT_EQ(proxy->GetBoundObjects()[0].bufferBlock->name, Zel::PString("SkinData"));
    EXPECT_EQ(proxy->GetBoundObjects()[0].object, nullptr);
    EXPECT_EQ(proxy->GetMaterialMask(), m_material->GetTypeFlags());
    proxy->Release();

    // A stand-in has nothing to lay out and takes no input.
    MaterialProxy standIn;
    EXPECT_FALSE(standIn.Initialise(RenderMaterialDescriptor()));
    const float one[4] = {1, 2, 3, 4};
    EXPECT_FALSE(standIn.SetParameter("matDiffuse", Value(4, one)));
    EXPECT_EQ(standIn.CloneDeep("x"), nullptr);
    EXPECT_EQ(standIn.CloneShared(), nullptr);
}

// Writes land at the first entry of the name, and only when they are of its
// type and fit it; a refused or unknown write changes no byte and queues
// nothing.
TEST_F(MaterialProxyTest, ParametersAreWrittenOnlyWhereTheyFitTheirEntry)
{
    RecordingProxy* proxy = MakeProxy();
    DrawUpdateQueue queue;
    // Uses up the changed mark a new block starts with. Otherwise the first case would count one
    // upload whether or not its write had marked the block.
    EXPECT_EQ(proxy->UploadChangedBlocks(queue), 1); // the first values
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float two[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    const float power = 12.0f;
    // Value() cannot build this one: for type 0 the float's own bytes sit in the pointer field, so
    // they are copied into it instead of pointing at the number.
    MaterialParameter scalar;
    scalar.type = 0;
    std::memcpy(&scalar.value, &power, sizeof power);
    struct Case
    {
        const char* what;
        const char* name;
        MaterialParameter value;
        bool written;
    };
    // All cases run on one proxy, so the values written by the first three must survive the
    // refusals after them. The two-element write fails because "matSpecular" was laid out with a
    // single element.
    const Case cases[] = {
        {"a colour", "matDiffuse", Value(4, colour), true},
        {"the client's colour record (type 7, four floats)", "matDiffuse", Value(7, colour), true},
        {"a scalar in place", "specPower", scalar, true},
        {"a name no block holds", "noSuchUniform", Value(4, colour), false},
        {"a uniform no slot names", "notASlot", Value(4, colour), false},
        {"a slot no layout holds", "absentUniform", Value(4, colour), false},
        {"another type", "matSpecular", Value(2, colour), false},
        {"more elements than the entry", "matSpecular", Value(5, two, 2), false},
        {"no data", "matSpecular", Value(4, nullptr), false},
        {"an unknown type", "matSpecular", Value(12, colour), false},
        {"a name of no slot in the layout", "tint", Value(9, two), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Twelve floats cover the whole block, so a refused write that strayed into a neighbouring
        // entry would be caught too.
        const std::vector<float> before = Floats(*proxy, 0, 0, 12);
        EXPECT_EQ(proxy->SetParameter(c.name, c.value), c.written);
        // Uploading after each case also clears the mark, so the next case's count depends on its
        // own write alone.
        EXPECT_EQ(proxy->UploadChangedBlocks(queue), c.written ? 1 : 0);
        if (!c.written) {
            EXPECT_EQ(Floats(*proxy, 0, 0, 12), before);
        }
    }
    EXPECT_EQ(Floats(*proxy, 0, 0, 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Floats(*proxy, 0, 32, 1), (std::vector<float>{12.0f}));
    EXPECT_EQ(Floats(*proxy, 0, 16, 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(proxy->SetParameter(nullptr, Value(4, colour)));
    proxy->Release();
}

// The queued copies reach the device when the draw thread applies them.
TEST_F(MaterialProxyTest, ChangedBlocksReachTheDeviceThroughTheDrawUpdateQueue)
{
    RecordingProxy* proxy = MakeProxy();
    DrawUpdateQueue queue;
    const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    ASSERT_TRUE(proxy->SetParameter("matDiffuse", Value(4, colour)));
    EXPECT_EQ(proxy->UploadChangedBlocks(queue), 1);
    // Queuing the copy cleared the mark, so with no write in between there is nothing more to
    // send.
    EXPECT_EQ(proxy->UploadChangedBlocks(queue), 0);
    // A later write does not reach the copy already queued.
    const float other[4] = {1, 1, 1, 1};
    ASSERT_TRUE(proxy->SetParameter("matDiffuse", Value(4, other)));
    // The commit closes the queued updates under frame 3, and processing must then ask for that
    // same frame.
    queue.CommitFrame(3);
    DrawContext context;
    queue.ProcessQueue(&context, 3);
    // Still one upload: the second write marked the block again, but nothing queued it.
    ASSERT_EQ(m_buffers.uploads.size(), 1u);
    EXPECT_EQ(m_buffers.uploads[0].kind, int32_t(DrawUpdateQueue::kUsageMaterial));
    EXPECT_EQ(m_buffers.uploads[0].block, proxy->GetImmutableData()->parameterBlocks[0].data);
    // The whole block is sent, though only its first 16 bytes were set.
    ASSERT_EQ(m_buffers.uploads[0].data.size(), 48u);
    float sent[4];
    std::memcpy(sent, m_buffers.uploads[0].data.data(), sizeof sent);
    EXPECT_EQ(std::vector<float>(sent, sent + 4), std::vector<float>(colour, colour + 4));
    proxy->Release();
}

TEST_F(MaterialProxyTest, ADeepCopyOwnsItsValuesAndASharedCloneSharesThem)
{
    RecordingProxy* source = MakeProxy("source");
    auto* texture = new RenderTextureBuffer();
    ASSERT_TRUE(source->SetTexture("texture0", texture));
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(source->SetParameter("matDiffuse", Value(4, red)));

    MaterialProxy* deep = source->CloneDeep("");
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(dynamic_cast<RecordingProxy*>(deep), nullptr);
    EXPECT_EQ(deep->GetImmutableData()->instanceName, Zel::PString("source"));
    EXPECT_EQ(Floats(*deep, 0, 0, 4), (std::vector<float>{1, 0, 0, 1}));
    // The copy has a block of its own that the device has not seen, so it must start as changed.
    EXPECT_TRUE(deep->GetImmutableData()->parameterBlocks[0].changed);
    EXPECT_EQ(deep->FindTexture(Zel::PString("texture0")), texture);
    ASSERT_TRUE(deep->SetParameter("matDiffuse", Value(4, blue)));
    EXPECT_EQ(Floats(*source, 0, 0, 4), (std::vector<float>{1, 0, 0, 1}));
    MaterialProxy* named = source->CloneDeep("copy");
    EXPECT_EQ(named->GetImmutableData()->instanceName, Zel::PString("copy"));

    // The server material's copy-on-write is a deep copy too.
    MaterialProxy* copy = source->Copy();
    EXPECT_NE(copy->GetImmutableData(), source->GetImmutableData());
    EXPECT_EQ(copy->GetImmutableData()->instanceName, Zel::PString("source"));

    MaterialProxy* shared = source->CloneShared();
    ASSERT_NE(shared, nullptr);
    // Both proxies point at the same data, so a parameter set through either one is seen by both.
    EXPECT_EQ(shared->GetImmutableData(), source->GetImmutableData());
    ASSERT_TRUE(shared->SetParameter("matDiffuse", Value(4, blue)));
    EXPECT_EQ(Floats(*source, 0, 0, 4), (std::vector<float>{0, 0, 1, 1}));
    // Textures are each proxy's own.
    auto* other = new RenderTextureBuffer();
    ASSERT_TRUE(shared->SetTexture("texture0", other));
    EXPECT_EQ(source->FindTexture(Zel::PString("texture0")), texture);
    // The shared clone is not counted, because its slot now holds the other texture.
    EXPECT_EQ(texture->GetRefCount(), 5); // the test, source, deep, named, copy
    for (MaterialProxy* p : {deep, named, copy, shared})
        p->Release();
    // The test and the source remain.
    EXPECT_EQ(texture->GetRefCount(), 2);
    source->Release();
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->Release();
    other->Release();
}

// Refused calls must take no reference, which is why the count is checked before the first
// accepted one.
TEST_F(MaterialProxyTest, TexturesGoOnlyIntoSlotsTheMaterialHas)
{
    RecordingProxy* proxy = MakeProxy();
    auto* texture = new RenderTextureBuffer();
    EXPECT_FALSE(proxy->SetTexture("noSuchSlot", texture));
    // Null is refused, so this call cannot be used to empty a slot.
    EXPECT_FALSE(proxy->SetTexture("texture0", nullptr));
    EXPECT_FALSE(proxy->SetTexture(nullptr, texture));
    EXPECT_EQ(texture->GetRefCount(), 1);
    EXPECT_TRUE(proxy->SetTexture("texHidden", texture));
    EXPECT_EQ(proxy->FindTexture(Zel::PString("texHidden")), texture);
    EXPECT_EQ(proxy->FindTexture(Zel::PString("texture0")), nullptr);
    // An ordinary texture never sets the render-texture flag.
    EXPECT_FALSE(proxy->HasRenderTextures());
    proxy->Release();
    texture->Release();
}

// The flag follows the slots: a texture rendered into sets it, replacing
// the only one by an ordinary texture clears it, replacing an ordinary one
// keeps it as it was.
TEST_F(MaterialProxyTest, TheRenderTextureFlagFollowsTheSlotsTextures)
{
    // Offscreen targets use the server set here. It is a local, so the pointer is cleared again at
    // the end of the test.
    RenderServerManager server;
    OffscreenRenderTarget::SetServer(&server);
    auto* rendered = new RenderTextureBuffer();
    ASSERT_TRUE(
        rendered->CreateTarget(nullptr, kTargetColour, RenderViewManager::GetPresetDescription(5, 16, 16, false, 1)));
    ASSERT_NE(rendered->GetRenderTarget(), nullptr);
    auto* plain = new RenderTextureBuffer();
    auto* other = new RenderTextureBuffer();
    RecordingProxy* proxy = MakeProxy();
    struct Step
    {
        const char* what;
        const char* slot;
        RenderTextureBuffer* texture;
        bool flag;
    };
    // The steps build on each other, so their order matters. After the fourth, "texture0" holds
    // the rendered texture and "texHidden" an ordinary one; the fifth replaces the only rendered
    // one, so the flag drops, and the sixth raises it from the other slot.
    const Step steps[] = {
        {"an ordinary texture", "texture0", plain, false},
        {"a render texture", "texture0", rendered, true},
        {"an ordinary texture into the empty slot", "texHidden", plain, true},
        {"an ordinary texture over an ordinary one", "texHidden", other, true},
        {"the only render texture replaced", "texture0", plain, false},
        {"a render texture into the second slot", "texHidden", rendered, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(proxy->SetTexture(step.slot, step.texture));
        EXPECT_EQ(proxy->HasRenderTextures(), step.flag);
    }
    MaterialProxy* clone = proxy->CloneShared();
    EXPECT_TRUE(clone->HasRenderTextures());
    clone->Release();
    proxy->Release();
    for (RenderTextureBuffer* texture : {rendered, plain, other}) {
        // Back to the test's own reference: replaced textures were let go, and the clone and proxy
        // dropped the rest.
        EXPECT_EQ(texture->GetRefCount(), 1);
        texture->Release();
    }
    OffscreenRenderTarget::SetServer(nullptr);
}

// The view that renders a slot's texture goes to the cull before the
// material is drawn; an ordinary texture names no view.
TEST_F(MaterialProxyTest, TheViewsThatRenderItsTexturesAreHandedToTheCull)
{
    RenderServerManager server;
    OffscreenRenderTarget::SetServer(&server);
    RenderViewManager views;
    RenderViewManager::Publish(&views);
    const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(5, 16, 16, false, 1);
    RenderTargetFrame* mirrorFrame = RenderViewManager::CreateTargetFrame(&server, desc);
    RenderTargetFrame* otherFrame = RenderViewManager::CreateTargetFrame(&server, desc);
    ASSERT_NE(mirrorFrame, nullptr);
    ASSERT_NE(otherFrame, nullptr);
    // A second view with its own target is there so that handing over just any view would fail the
    // test.
    auto* other = new RenderView(16, 16, true, 0);
    auto* mirror = new RenderView(16, 16, true, 1);
    ASSERT_TRUE(other->SetOwnTarget(otherFrame));
    ASSERT_TRUE(mirror->SetOwnTarget(mirrorFrame));
    // The mirror frame's first colour target is the very texture the material will sample, which
    // is what links the slot to its view. The frame owns it, so the test does not release it.
    auto* sampled = dynamic_cast<RenderTextureBuffer*>(mirrorFrame->GetColour(0).target);
    ASSERT_NE(sampled, nullptr);

    RecordingProxy* proxy = MakeProxy();
    std::vector<RenderView*> handed;
    auto collect = [&](RenderView* view) { handed.push_back(view); };
    auto* plain = new RenderTextureBuffer();
    ASSERT_TRUE(proxy->SetTexture("texture0", plain));
    EXPECT_EQ(proxy->CollectRenderTextureViews(collect), 0);
    ASSERT_TRUE(proxy->SetTexture("texHidden", sampled));
    EXPECT_EQ(proxy->CollectRenderTextureViews(collect), 1);
    // Only the mirror appears, once: the plain texture in "texture0" added nothing to the second
    // collection.
    EXPECT_EQ(handed, std::vector<RenderView*>{mirror});
    proxy->Release();
    plain->Release();

    for (RenderView* view : {other, mirror}) {
        // The views give up their resources before the frames they draw into are released, and
        // while the view manager is still published.
        view->ReleaseViewResources();
        view->Release();
    }
    mirrorFrame->Release();
    otherFrame->Release();
    RenderViewManager::Publish(nullptr);
    OffscreenRenderTarget::SetServer(nullptr);
}

// Follows one override through setting, cloning and replacement, with reference counts showing
// when each holder lets go.
TEST_F(MaterialProxyTest, TheOverridesBlendGroupWinsUnlessItIsZero)
{
    RecordingProxy* proxy = MakeProxy();
    EXPECT_EQ(proxy->GetBlendGroup(), m_material->GetDefaultBlendGroup());
    auto* decal = new RenderIface::BlendOverride(MaterialProxy::kDecal);
    proxy->SetBlendOverride(decal);
    EXPECT_EQ(proxy->GetBlendGroup(), MaterialProxy::kDecal);
    MaterialProxy* clone = proxy->CloneShared();
    EXPECT_EQ(clone->GetBlendGroup(), MaterialProxy::kDecal);
    auto* none = new RenderIface::BlendOverride(0);
    proxy->SetBlendOverride(none);
    EXPECT_EQ(proxy->GetBlendGroup(), m_material->GetDefaultBlendGroup());
    // The test and the clone hold it; the proxy dropped its reference when the zero override
    // replaced it.
    EXPECT_EQ(decal->GetRefCount(), 2);
    clone->Release();
    proxy->Release();
    EXPECT_EQ(decal->GetRefCount(), 1);
    decal->Release();
    none->Release();
}

// The draw's bind uploads what changed (once), binds each block at its
// binding, each texture slot with a register, and a buffer block from the
// geometry when no object is set.
TEST_F(MaterialProxyTest, TheDrawBindsBlocksTexturesAndTheGeometrysBuffer)
{
    RecordingProxy* proxy = MakeProxy();
    auto* texture = new RenderTextureBuffer();
    ASSERT_TRUE(proxy->SetTexture("texture0", texture));
    DrawContext context;
    GLSLUniformBlock* skin = GLSLUniformBlock::CreateOwned(64);
    GLSLUniformBlock* unrelated = GLSLUniformBlock::CreateOwned(64);
    // The matching block is placed second, so picking by position instead of by name would bind
    // the wrong one.
    const MaterialProxy::GeometryBlock geometry[2] = {{Zel::PString("Other"), unrelated},
                                                      {Zel::PString("SkinData"), skin}};
    proxy->BindMaterialInputs(&context, geometry);
    GLSLUniformBlock* block = proxy->GetImmutableData()->parameterBlocks[0].data;
    ASSERT_EQ(m_buffers.uploads.size(), 1u);
    EXPECT_EQ(m_buffers.uploads[0].block, block);
    // Point 9 is absent because "materialBlock0" got no record, and the buffer block comes after
    // the parameter block.
    EXPECT_EQ(m_buffers.binds, (std::vector<std::pair<GLSLUniformBlock*, uint32_t>>{{block, 8}, {skin, 10}}));
    // Only the slot with a register binds.
    EXPECT_EQ(proxy->textureBinds, (std::vector<std::pair<int32_t, RenderResource*>>{{0, texture}}));

    // Unchanged: bound again, not uploaded; without a matching geometry
    // block the buffer block binds nothing.
    m_buffers.binds.clear();
    // A bind is needed for every draw, while an upload is needed only after a write.
    proxy->BindMaterialInputs(&context, {});
    EXPECT_EQ(m_buffers.uploads.size(), 1u);
    EXPECT_EQ(m_buffers.binds, (std::vector<std::pair<GLSLUniformBlock*, uint32_t>>{{block, 8}}));
    const float colour[4] = {0.5f, 0.5f, 0.5f, 1};
    ASSERT_TRUE(proxy->SetParameter("matDiffuse", Value(4, colour)));
    proxy->BindMaterialInputs(&context, {});
    ASSERT_EQ(m_buffers.uploads.size(), 2u);
    float sent[4];
    std::memcpy(sent, m_buffers.uploads[1].data.data(), sizeof sent);
    EXPECT_EQ(sent[0], 0.5f);

    // An object set on the buffer block binds before the geometry's; only a
    // block the material has takes one.
    auto* influences = new RenderInfluenceBuffer();
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    influences->LoadInfluences(matrix, 1, {});
    ASSERT_EQ(influences->GetLoadStatus(), RenderInfluenceBuffer::kLoaded);
    EXPECT_FALSE(proxy->SetObject("NoSuchBlock", influences));
    // The block exists, but a texture is not an object it can take, so a known name alone is not
    // enough.
    EXPECT_FALSE(proxy->SetObject("SkinData", texture));
    ASSERT_TRUE(proxy->SetObject("SkinData", influences));
    m_buffers.binds.clear();
    proxy->BindMaterialInputs(&context, geometry);
    // The same geometry is passed as in the first bind, yet its "SkinData" gives way to the
    // object's block at point 10.
    EXPECT_EQ(m_buffers.binds,
              (std::vector<std::pair<GLSLUniformBlock*, uint32_t>>{{block, 8}, {influences->GetBlock(), 10}}));
    influences->Release();
    proxy->Release();
    texture->Release();
    skin->Release();
    unrelated->Release();
}

// A change to a proxy a draw still holds goes to the server material's
// deep copy: the drawn proxy keeps its values.
TEST_F(MaterialProxyTest, TheServerMaterialChangesACopyOfAProxyADrawHolds)
{
    RecordingProxy* proxy = MakeProxy();
    RenderMaterial material;
    material.SetProxy(proxy);
    // The server material holds its own reference, so the proxy lives on.
    proxy->Release();
    MaterialProxy* drawn = material.GetProxyForDraw();
    // This extra reference is what makes the proxy count as in use, so the next write has to go to
    // a copy.
    drawn->AddRef(); // a draw entry
    const float green[4] = {0, 1, 0, 1};
    MaterialParameter value = Value(4, green);
    ASSERT_TRUE(material.SetParameter("matDiffuse", value));
    EXPECT_NE(material.GetProxy(), drawn);
    EXPECT_EQ(material.GetCopyCount(), 1);
    // The drawn proxy still has the default white, while the green went only to the copy.
    EXPECT_EQ(Floats(*drawn, 0, 0, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(Floats(*material.GetProxy(), 0, 0, 4), (std::vector<float>{0, 1, 0, 1}));
    // Held until here so that the old proxy could still be read after the material had moved on to
    // its copy.
    drawn->Release();
}

} // namespace materialproxytests
