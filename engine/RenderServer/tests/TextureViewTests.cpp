/*
 * Runs texture loading, generated textures, render views and shadow splitting in one process and
 * compares the results with values worked out by hand. A texture buffer that copies what it is
 * given stands in for an uploading one, so texels can be read back. Calls through
 * ServerInterfaceMain may only queue work: the tests drain the queue, or pop and run a load entry,
 * before they look at the effect. Queues, factories and managers are found through published
 * pointers, so a test that publishes a local object takes the pointer back before that object
 * dies. Views, cameras and buffers are reference counted, and several checks count those
 * references.
 */
#include "deferred/AsyncLoadQueue.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "resources/RenderUIComponent.h"
#include "scene/RenderCamera.h"
#include "scene/RenderScene.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/SharedTextureManager.h"
#include "views/RenderShadowView.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderWindow.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace E2;

// A texture buffer whose upload keeps the first level of the first face.
struct KeepingTextureBuffer : RenderTextureBuffer
{
    // Takes a copy of the texels instead of the pointer, so they can still be read after the load
    // entry has been cleared.
    bool LoadTextureData(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler, bool) override
    {
        // LevelAt gives the address of a level's slot, the same one SetLevel fills, so the
        // dereference yields the texel pointer. The set must hold at least one slice with its
        // first level set.
        const uint8_t* level = *MipSource::LevelAt(images.SliceAt(0), 0);
        // A 64 by 64 image of format 1 gives 64 * 64 * 4 = 16384 bytes. Compressed formats have
        // element size 0, so for them texels would stay empty.
        const size_t bytes = size_t(desc.width) * size_t(desc.height) * TextureElementSize(desc.pixelFormat);
        texels.assign(level, level + bytes);
        faces = images.sliceCount;
        address = sampler.address[0];
        return true;
    }
    std::vector<uint8_t> texels;
    int32_t faces = 0;
    int32_t address = 0;
};

struct TextureServer : RenderServerManager
{
    // Because each buffer of this server is made here, the shared texture test may cast the
    // buffers it receives to KeepingTextureBuffer.
    RenderTextureBuffer* CreateTextureBuffer() override { return new KeepingTextureBuffer(); }
};

// Size 0 has two meanings: a compressed format, which has no size per element, and a number
// outside the table. Only GetTextureFormat tells them apart, by returning null for the latter.
TEST(TextureFormats, ElementSizesAndNames)
{
    struct Row
    {
        int32_t format;
        const char* name;
        bool compressed;
        uint32_t size;
    } rows[] = {{0, "Undefined", false, 4},     {1, "B8G8R8A8", false, 4},      {2, "B8G8R8X8", false, 4},
                {3, "R16F", false, 2},          {4, "R32F", false, 4},          {5, "S3TC_DXT1_RGB", true, 0},
                {6, "S3TC_DXT1_RGBA", true, 0}, {7, "S3TC_DXT3_RGBA", true, 0}, {8, "S3TC_DXT5_RGBA", true, 0}};
    for (const Row& r : rows) {
        const TextureFormatInfo* info = GetTextureFormat(r.format);
        // Must stop the test, not just record a failure, since the next lines read through info.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, r.name);
        EXPECT_EQ(info->compressed, r.compressed);
        EXPECT_EQ(TextureElementSize(r.format), r.size);
    }
    EXPECT_EQ(GetTextureFormat(9), nullptr);
    EXPECT_EQ(TextureElementSize(9), 0u);
}

// The 12 characters searched are the length of ".texture.txt". So "rail.texture.bak" passes the
// file check, its suffix starting exactly 12 from the end, while in "rail.textures/ballast.jpg"
// the last 12 are "/ballast.jpg". The source check looks at the ending instead: 4 for ".texture",
// 5 for ".texture.txt", 0 for the other names.
TEST(TextureLoads, NameChecksBySuffix)
{
    struct Row
    {
        const char* name;
        int32_t file, source;
    } rows[] = {
        {"a.texture", 0, 4},          // short names are tested too
        {"track/rail.TEXTURE", 0, 4}, // any case
        {"track/rail.texture.txt", 0, 5},
        {"track/rail.Texture.TXT", 0, 5},
        {"rail.texture.bak", 0, 0},          // within the last 12 characters
        {"rail.textures/ballast.jpg", 3, 0}, // too far from the end
        {"ballast.jpg", 3, 0},
        {"", 3, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CheckTextureFileName(r.name), r.file) << r.name;
        EXPECT_EQ(CheckTextureSourceName(r.name), r.source) << r.name;
    }
    // A null name gets the same code as an empty one or one with the wrong suffix.
    EXPECT_EQ(CheckTextureFileName(nullptr), 3);
}

// The codes do not follow the order of the checks: missing data, code 8, is reported even when the
// level count, face count, reserved flag and kind are wrong as well. The other failing rows carry
// one kind of fault each, so they fix the code but not the order among themselves.
TEST(TextureLoads, ImageChecksInTheirOrder)
{
    uint8_t texel[4] = {};
    // Builds a set whose levels all point at the one local texel, which is enough because only the
    // presence of data and the counts matter here. The texel is on the stack, so the set must not
    // free its levels. With data false the slots are left unset.
    auto images = [&](int32_t levels, int32_t provided, int32_t faces, bool data) {
        auto* m = new MipSource(provided, levels, faces, 1, 1, nullptr);
        if (data)
            for (int32_t f = 0; f < faces; ++f)
                for (int32_t l = 0; l < levels; ++l)
                    MipSource::SetLevel(MipSource::LevelAt(m->SliceAt(f), l), texel);
        return m;
    };
    // The defaults go in first, so the fields not named below hold defined values.
    TextureDesc good;
    InitTextureDesc(good);
    good.width = good.height = 1;
    good.mipCount = 1;
    good.arrayCount = 1;
    good.pixelFormat = 1;
    struct Row
    {
        int32_t levels, provided, faces;
        bool data;
        int32_t descLevels, descFaces, reserved, kind;
        int32_t code;
    } rows[] = {
        {1, 1, 1, true, 1, 1, 0, 0, 0},  {1, 1, 1, false, 2, 6, 1, 1, 8}, // no data wins over every other fault
        {2, 1, 1, true, 2, 1, 0, 0, 7},                                   // fewer supplied than counted
        {1, 1, 1, true, 2, 1, 0, 0, 7},  {1, 1, 6, true, 1, 1, 0, 0, 9},
        {1, 1, 1, true, 1, 1, 1, 0, 10}, {1, 1, 1, true, 1, 1, 0, 1, 6},
    };
    for (const Row& r : rows) {
        MipSource* m = images(r.levels, r.provided, r.faces, r.data);
        // A fresh copy for each row keeps one row's fault out of the next.
        TextureDesc d = good;
        d.mipCount = r.descLevels;
        d.arrayCount = r.descFaces;
        d.reservedFlag = static_cast<uint8_t>(r.reserved);
        d.kind = static_cast<uint8_t>(r.kind);
        EXPECT_EQ(CheckTextureImages(m, d), r.code) << r.code;
        delete m;
    }
    // A missing set counts as a set without data.
    EXPECT_EQ(CheckTextureImages(nullptr, good), 8);
}

TEST(TextureLoads, ResultCodesThroughTheInterface)
{
    ServerInterfaceMain iface;
    ASSERT_TRUE(iface.Initialize());
    auto* buffer = new KeepingTextureBuffer();
    // The interface takes objects as 64-bit handles, which are plain addresses; handle 0 stands
    // for no buffer.
    const uint64_t h = reinterpret_cast<uint64_t>(buffer);
    TextureDesc desc;
    InitTextureDesc(desc);
    desc.width = 256;
    desc.height = 256;
    desc.mipCount = 1;
    desc.arrayCount = 1;
    desc.pixelFormat = 1;
    SamplerDesc sampler;
    EXPECT_EQ(iface.LoadTextureFile(0, "a.texture"), kTextureLoadNoBuffer);
    EXPECT_EQ(iface.LoadTextureFile(h, "ballast.jpg"), kTextureLoadBadFileName);
    // No reader of texture files: refused at once rather than failing later.
    EXPECT_EQ(iface.LoadTextureFile(h, "ballast.texture"), kTextureLoadRefused);
    EXPECT_EQ(iface.LoadTextureSource(h, "x.TEXTURE", desc, sampler), kTextureLoadSourceIsTexture);
    EXPECT_EQ(iface.LoadTextureSource(h, "x.texture.txt", desc, sampler), kTextureLoadSourceIsText);
    // This name passes the suffix checks, so the refusal comes from a later step than the two
    // results above.
    EXPECT_EQ(iface.LoadTextureSource(h, "x.tga", desc, sampler), kTextureLoadRefused);
    // Refused requests must leave the buffer as it was, with status 2, unloaded, and not stuck in
    // a loading state.
    EXPECT_EQ(buffer->GetLoadStatus(), 2); // nothing started
    EXPECT_EQ(buffer->GetExternalState(), RenderBuffer::ES_Unloaded);
    auto* volume = new MipSource(1, 1, 1, 1, 1, nullptr);
    uint8_t texel[4] = {};
    MipSource::SetLevel(MipSource::LevelAt(volume->SliceAt(0), 0), texel);
    TextureDesc volumeDesc = desc;
    // One changed field is enough to tell a volume from a plain texture: kind is the only
    // difference from desc.
    volumeDesc.kind = 1;
    EXPECT_EQ(iface.LoadTextureData(h, volume, volumeDesc, sampler, true, false), kTextureLoadVolume);
    // Without a load queue a memory load cannot go anywhere: refused, data freed.
    auto* lost = new uint8_t[16];
    TextureDesc small = desc;
    // 2 * 2 elements of 4 bytes match the 16 bytes allocated, so the size gives no cause for the
    // refusal.
    small.width = small.height = 2;
    EXPECT_EQ(iface.LoadTextureMemory(h, lost, small, sampler, true, true), kTextureLoadRefused);
    buffer->Release();

    // From memory through the queue: 65536 elements of 4 bytes.
    AsyncLoadQueue queue;
    // From here on the interface finds a queue, and the kind of call that was refused above is
    // accepted.
    AsyncLoadQueue::Publish(&queue);
    auto* second = new KeepingTextureBuffer();
    auto* data = new uint8_t[256 * 256 * 4];
    std::memset(data, 0x5A, 256 * 256 * 4);
    EXPECT_EQ(iface.LoadTextureMemory(reinterpret_cast<uint64_t>(second), data, desc, sampler, true, true),
              kTextureLoadAccepted);
    // The test thread plays the loader: the load happens in Run, not in the background, so the
    // status can be checked without waiting.
    AsyncLoadEntry entry;
    ASSERT_TRUE(queue.PopBackground(entry));
    EXPECT_TRUE(entry.Run(true));
    entry.Clear();
    EXPECT_EQ(second->GetLoadStatus(), 1);
    EXPECT_EQ(second->texels.size(), 65536u * 4u);
    EXPECT_EQ(second->texels[1000], 0x5A);
    // Loading from images: accepted, and the set is the buffer's.
    auto* third = new KeepingTextureBuffer();
    auto* set = new MipSource(1, 1, 1, 1, 1, nullptr);
    uint8_t one[4] = {1, 2, 3, 4};
    MipSource::SetLevel(MipSource::LevelAt(set->SliceAt(0), 0), one);
    TextureDesc tiny = desc;
    tiny.width = tiny.height = 1;
    EXPECT_EQ(iface.LoadTextureData(reinterpret_cast<uint64_t>(third), set, tiny, sampler, true, false),
              kTextureLoadAccepted);
    // The level count is known as soon as the load is accepted, before any entry has been run.
    EXPECT_EQ(third->GetSuppliedLevels(), 1);
    queue.Shutdown();                     // the queued load is aborted and the set freed with it
    EXPECT_EQ(third->GetLoadStatus(), 2); // aborted back to unloaded
    // The queue is a local, so the published pointer has to go before the end of the test leaves
    // it dangling.
    AsyncLoadQueue::Publish(nullptr);
    second->Release();
    third->Release();
}

TEST(SharedTextures, GeneratedTexelsMatch)
{
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 0, 0, image));
    ASSERT_EQ(image.width, 64);
    // Reads row i, column j of a face, the faces lying one after another. In a 64 wide image
    // at(32, 33) is element 32 * 64 + 33 = 2081. The image is captured by reference, so the lambda
    // follows each new Generate; it reads texels32 only, so the 16-bit image needs its own access.
    auto at = [&](int32_t i, int32_t j, int32_t face = 0) {
        return image.texels32[size_t(face) * image.width * image.height + size_t(i) * image.width + j];
    };
    EXPECT_EQ(at(0, 0), 0xFF7FFE7Fu);
    EXPECT_EQ(at(0, 40), 0xFFFECBD7u);
    EXPECT_EQ(at(40, 40), 0xFF7FFE7Fu);
    // These two neighbours differ although both lie in the same quarter as (40, 40), so a pattern
    // of 32-texel squares alone would fail here.
    EXPECT_EQ(at(32, 33), 0xFFFECBD7u);
    EXPECT_EQ(at(32, 32), 0xFF7FFE7Fu);

    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kD2Attenuation, 0, 0, image));
    EXPECT_EQ(at(32, 32), 0xFF000000u);
    // The border needs its own rule. The value is the squared distance from texel 32, in units of
    // 32, times 255: at row 63 in the middle column that is (31 / 32)^2 * 255, about 239, not 255.
    // Without forcing the last row and column to white, this loop fails there.
    for (int32_t k = 0; k < 64; ++k) {
        EXPECT_EQ(at(0, k), 0xFFFFFFFFu);
        EXPECT_EQ(at(63, k), 0xFFFFFFFFu);
        EXPECT_EQ(at(k, 0), 0xFFFFFFFFu);
        EXPECT_EQ(at(k, 63), 0xFFFFFFFFu);
    }
    EXPECT_EQ(at(32, 48), 0xFF3F3F3Fu); // dx = 0.5: 63.75 truncated

    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kNormCubeMap, 0, 0, image));
    EXPECT_EQ(image.faces, 6);
    // A direction component c is packed as 127 + 126 * c. The four texels round the centre of the
    // first face point almost along +X, giving 253 for R and 127 for the two components near 0.
    for (int32_t i : {127, 128})
        for (int32_t j : {127, 128})
            EXPECT_EQ(at(i, j), 0xFFFD7F7Fu) << i << "," << j; // R 253, G 127, B 127
    EXPECT_EQ(at(127, 127, 5), 0xFF7F7F01u);                   // face -Z: B = 127 - 126

    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kPow8, 0, 0, image));
    ASSERT_EQ(image.texels16.size(), 1024u);
    EXPECT_EQ(image.texels16[0], 0x0000);
    EXPECT_EQ(image.texels16[1023], 0x3C00);
    // Half floats keep the exponent with a bias of 15 above 10 fraction bits: 0.5 has exponent -1,
    // so 14 << 10 = 0x3800. For -2 it is 16 << 10 = 0x4000 plus the sign bit 0x8000. 65536 lies
    // beyond the largest half, 65504, and becomes infinity.
    EXPECT_EQ(SharedTextureManager::FloatToHalf(0.5f), 0x3800);
    EXPECT_EQ(SharedTextureManager::FloatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(SharedTextureManager::FloatToHalf(65536.0f), 0x7C00);
    // Subnormal halves count in steps of 2^-24: 1e-5 * 2^24 is about 167.8, and the expected
    // 0x00A7 is 167, so the fraction is cut off and not rounded.
    EXPECT_EQ(SharedTextureManager::FloatToHalf(1e-5f), 0x00A7); // a subnormal half

    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kEffectError, 10, 10, image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(at(0, 0), 0x66000000u);
    // Moving one index by 4 changes the colour and moving both changes it back, as in a checker
    // pattern; the alpha is the same in both colours.
    EXPECT_EQ(at(0, 4), 0x66CC0000u);
    EXPECT_EQ(at(4, 4), 0x66000000u);

    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kSpotCubeMap, 0, 0, image));
    EXPECT_EQ(at(15, 15), 0xFFFFFFFFu - 0x00000000u); // the centre: v = 255
    EXPECT_EQ(at(0, 15), 0xFF000000u);                // border
    EXPECT_EQ(at(15, 15, 1), 0xFF000000u);            // other faces are black
    EXPECT_FALSE(SharedTextureManager::Generate(10, 0, 0, image));
}

TEST(SharedTextures, TexturesAreLoadedOnceAndCounted)
{
    TextureServer server;
    SharedTextureManager manager(&server);
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(SharedTextureManager::GetPublished(), &manager);
    RenderTextureBuffer* t = manager.GetTexture(SharedTextureManager::kBleedingObvious);
    ASSERT_NE(t, nullptr);
    // The texture is already loaded when GetTexture returns; the caller has no queue to run.
    EXPECT_EQ(t->GetLoadStatus(), 1);
    EXPECT_STREQ(t->GetDebugName().TextOrEmpty(), "BleedingObvious");
    auto* kept = static_cast<KeepingTextureBuffer*>(t);
    ASSERT_EQ(kept->texels.size(), 64u * 64u * 4u);
    uint32_t texel;
    std::memcpy(&texel, kept->texels.data() + (32 * 64 + 33) * 4, 4);
    EXPECT_EQ(texel, 0xFFFECBD7u);
    EXPECT_EQ(kept->texels[(32 * 64 + 33) * 4], 0xD7); // bytes in memory B, G, R, A
    EXPECT_EQ(kept->address, 3);                       // wrap
    // One reference is the manager's and one the caller's. Each GetTexture adds another, even for
    // a texture already made, so each call needs its own Release.
    EXPECT_EQ(t->GetRefCount(), 2);
    RenderTextureBuffer* again = manager.GetTexture(SharedTextureManager::kBleedingObvious);
    EXPECT_EQ(again, t);
    EXPECT_EQ(t->GetRefCount(), 3);
    again->Release();
    t->Release();
    RenderTextureBuffer* cube = manager.GetTexture(SharedTextureManager::kNormCubeMap);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(static_cast<KeepingTextureBuffer*>(cube)->faces, 6);
    cube->Release();
    // An id outside the table gives null here, just as Generate returns false for it.
    EXPECT_EQ(manager.GetTexture(10), nullptr);

    SystemTextureMap map;
    ASSERT_TRUE(map.Init(16));
    EXPECT_STREQ(map.Get(0).sampler.TextOrEmpty(), "textureInit");
    // Units are handed out from the top: with 16 units, entry 0 gets 15 and entry 1 gets 14, which
    // leaves the low units free.
    EXPECT_EQ(map.Get(0).unit, 15);
    EXPECT_STREQ(map.Get(1).sampler.TextOrEmpty(), "shadowMap");
    EXPECT_EQ(map.Get(1).unit, 14);
}

TEST(RenderViewManager, PresetDescriptionsAndOrder)
{
    // In these rows the names list the colour targets first and then one depth target if the depth
    // format is not 0. Mode 1 thus has 2 + 1 = 3 names and mode 4 only 1. Modes 6 and 7 have no
    // colour target and call their depth target ShadowTarget.
    struct Row
    {
        int32_t mode;
        uint8_t colour;
        int32_t targets;
        uint8_t depth;
        uint8_t multisample;
        int32_t compositor;
        std::vector<std::string> names;
    } rows[] = {
        {1, 8, 2, 2, 1, 1, {"ColorTarget0", "ColorTarget1", "DepthTarget"}},
        {2, 8, 2, 2, 2, 1, {"ColorTarget0", "ColorTarget1", "DepthTarget"}},
        {3, 8, 2, 2, 3, 1, {"ColorTarget0", "ColorTarget1", "DepthTarget"}},
        {4, 6, 1, 0, 0, 0, {"ColorTarget0"}},
        {5, 6, 1, 1, 0, 0, {"ColorTarget0", "DepthTarget"}},
        {6, 0, 0, 3, 0, 0, {"ShadowTarget"}},
        {7, 0, 0, 3, 0, 0, {"ShadowTarget"}},
        {8, 10, 1, 3, 0, 1, {"ColorTarget0", "DepthTarget"}},
        {9, 10, 1, 2, 0, 1, {"ColorTarget0", "DepthTarget"}},
        {10, 10, 1, 1, 0, 1, {"ColorTarget0", "DepthTarget"}},
        {11, 10, 1, 2, 3, 1, {"ColorTarget0", "DepthTarget"}},
    };
    for (const Row& r : rows) {
        const RenderTargetDesc d = RenderViewManager::GetPresetDescription(r.mode, 640, 480, false, 4);
        EXPECT_EQ(d.width, 640u);
        EXPECT_EQ(d.height, 480u);
        EXPECT_EQ(d.colourFormat, r.colour) << r.mode;
        EXPECT_EQ(d.colourTargets, r.targets) << r.mode;
        EXPECT_EQ(d.depthFormat, r.depth) << r.mode;
        EXPECT_EQ(d.multisampleIndex, r.multisample) << r.mode;
        EXPECT_EQ(d.compositor, r.compositor) << r.mode;
        EXPECT_EQ(d.stencil, 0);
        // The layer count passed in, 4, matters to mode 7 alone; the other presets ignore it.
        EXPECT_EQ(d.layers, r.mode == 7 ? 4 : 1) << r.mode;
        ASSERT_EQ(d.names.size(), r.names.size()) << r.mode;
        for (size_t i = 0; i < d.names.size(); ++i)
            EXPECT_STREQ(d.names[i].TextOrEmpty(), r.names[i].c_str());
    }
    EXPECT_EQ(RenderViewManager::GetPresetDescription(1, 8, 8, true, 4).depthFormat, 3); // float depth
    // An unknown mode does not fail but also does not take the size asked for: 640 becomes 100,
    // and there are no colour targets. A caller has to check the mode itself.
    const RenderTargetDesc other = RenderViewManager::GetPresetDescription(12, 640, 480, false, 4);
    EXPECT_EQ(other.width, 100u);
    EXPECT_EQ(other.colourFormat, 5);
    EXPECT_EQ(other.colourTargets, 0);
    // The multisample field is an index and not a count: index 3 means 8 samples, and an index out
    // of range gives 0.
    EXPECT_EQ(RenderTargetDesc::SampleCount(3), 8);
    EXPECT_EQ(RenderTargetDesc::SampleCount(5), 0);

    RenderViewManager manager;
    // Must come before the views are made: they enter the published manager's list on their own,
    // without a call that adds them.
    RenderViewManager::Publish(&manager);
    auto* a = new RenderView(10, 10, false, 0);
    auto* b = new RenderView(10, 10, false, 0);
    // The last argument is the sort order. -1 goes before the two views with 0 although it was
    // made last, and equal orders keep the order of creation.
    auto* first = new RenderView(10, 10, false, -1);
    std::vector<RenderView*> copy = manager.CopyViews();
    EXPECT_EQ(copy, (std::vector<RenderView*>{first, a, b}));
    // CopyViews hands out a reference with each view, so the list stays usable after the manager
    // changes; the receiver must release them.
    for (RenderView* v : copy)
        v->Release();
    // Unlocking from a thread that did not lock does nothing.
    ASSERT_TRUE(manager.LockViews());
    // Starts as true so that the false expected below can only come from the other thread's call.
    // The join makes that result visible before it is read.
    bool unlockedElsewhere = true;
    std::thread([&] { unlockedElsewhere = manager.UnlockViews(); }).join();
    EXPECT_FALSE(unlockedElsewhere);
    EXPECT_TRUE(manager.UnlockViews());
    // Each view gives up its resources before its last reference goes; by then the manager must no
    // longer list it.
    for (RenderView* v : {a, b, first}) {
        v->ReleaseViewResources();
        v->Release();
    }
    EXPECT_EQ(manager.GetViewCount(), 0u);
    RenderViewManager::Publish(nullptr);
}

TEST(RenderViews, SizesTargetsParametersAndComponents)
{
    auto* view = new RenderView(100, 100, false, 0, true);
    EXPECT_FALSE(view->IsEnabled());
    EXPECT_TRUE(view->WantsFrame(1) == false);
    // Setting the size the view already has must not start a resize.
    view->SetSize(100, 100);
    EXPECT_EQ(view->GetResizeCountdown(), 0);
    view->SetSize(200, 50);
    EXPECT_EQ(view->GetResizeCountdown(), 10);
    // GetProxy is more than a getter: each call takes one off the countdown of 10. Nine calls
    // leave it at 1 with nothing resized, and the tenth, below, does the resize and returns a
    // proxy of the new width. Each proxy comes with a reference to release.
    for (int i = 0; i < 9; ++i)
        view->GetProxy()->Release();
    EXPECT_EQ(view->GetResizeCount(), 0);
    ViewProxy* proxy = view->GetProxy();
    EXPECT_EQ(view->GetResizeCount(), 1);
    EXPECT_EQ(proxy->width, 200);
    proxy->Release();
    // A further call must not resize again once the countdown has run out.
    view->GetProxy()->Release();
    EXPECT_EQ(view->GetResizeCount(), 1);

    // Window and own target exclude each other; extraction needs mode 1 and a target.
    auto* window = new RenderWindow();
    auto* target = new RenderTargetFrame();
    auto* extraction = new RenderView(1, 1, false, 0);
    EXPECT_FALSE(view->RequestExtraction(extraction, 3));
    EXPECT_TRUE(view->SetWindow(window));
    EXPECT_EQ(view->GetUpdateMode(), RenderView::kUpdateEveryFrame);
    EXPECT_EQ(window->GetInUseCount(), 1);
    EXPECT_FALSE(view->SetOwnTarget(target));
    EXPECT_TRUE(view->SetWindow(nullptr));
    EXPECT_EQ(window->GetInUseCount(), 0);
    EXPECT_TRUE(view->SetOwnTarget(target));
    EXPECT_FALSE(view->SetWindow(window));
    // The refused SetWindow must not leave the window counted as in use.
    EXPECT_EQ(window->GetInUseCount(), 0);
    EXPECT_FALSE(view->RequestExtraction(extraction, 3)); // mode 2
    view->SetUpdateMode(RenderView::kUpdateOnDemand);
    // The refused requests took no reference on the extraction view; the accepted one below does.
    EXPECT_EQ(extraction->GetRefCount(), 1);
    EXPECT_TRUE(view->RequestExtraction(extraction, 3));
    EXPECT_EQ(extraction->GetRefCount(), 2);
    EXPECT_EQ(view->GetRequestedFrame(), 3);

    // Parameter records: equal does not dirty, a NaN always does.
    view->GetProxy()->Release();
    EXPECT_FALSE(view->IsDirty());
    ViewParameterRecord record;
    view->SetParameterRecord(record);
    EXPECT_FALSE(view->IsDirty());
    // A NaN is unequal even to itself, so a record that holds one differs from the stored copy of
    // itself. Setting it again after the flag was cleared therefore dirties the view once more.
    record.values[2] = std::nanf("");
    view->SetParameterRecord(record);
    EXPECT_TRUE(view->IsDirty());
    view->GetProxy()->Release();
    view->SetParameterRecord(record);
    EXPECT_TRUE(view->IsDirty());

    // Mode bit 0 turns the shadow switch on; the switch alone turns it off.
    view->SetModeFlags(1);
    EXPECT_TRUE(view->GetShadowViewSwitch());
    view->SetShadowViewSwitch(0);
    EXPECT_FALSE(view->GetShadowViewSwitch());
    // Switching shadows off leaves the mode flags alone, so the two can disagree, and the switch
    // is the one to ask.
    EXPECT_EQ(view->GetModeFlags(), 1);

    // An orthographic camera's projection scale is the width.
    auto* camera = new RenderCamera();
    camera->SetProjection(RenderCamera::kOrthographic, 10, 1);
    view->SetCamera(camera);
    view->UpdateProjectionScale();
    EXPECT_FLOAT_EQ(view->GetProjectionScale(), 200.0f);
    // For a perspective camera the scale is width * near / (right - left): 200 * 1 / (1 + 1) =
    // 100. The height of 50 plays no part.
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 10);
    view->UpdateProjectionScale();
    EXPECT_FLOAT_EQ(view->GetProjectionScale(), 100.0f);
    camera->Release();

    window->Release();
    target->Release();
    extraction->Release();
    view->ReleaseViewResources();
    view->Release();
}

TEST(ViewOperations, InitViewChecksTheSizeAndUIComponentsAreCountedHandles)
{
    RenderServerManager server;
    const int32_t limits[8] = {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};
    // The limits are set first so that 640 by 480 lies within them; the refusals below are then
    // due to the zero side alone.
    server.SetTextureLimits(limits);
    ServerInterfaceMain iface(&server);
    ASSERT_TRUE(iface.Initialize());
    UIComponentFactory factory(&server);
    UIComponentFactory::Publish(&factory);
    auto* view = new RenderView(100, 100, false, 0);
    const uint64_t h = reinterpret_cast<uint64_t>(view);
    EXPECT_EQ(iface.InitView(h, 4, 0, 0, 480, 0), ServerInterfaceMain::kResultSizeNotSupported);
    EXPECT_EQ(iface.InitView(h, 4, 0, 640, 0, 0), ServerInterfaceMain::kResultSizeNotSupported);
    // The size is checked in the call itself, so a bad one never reaches the queue.
    EXPECT_EQ(iface.GetQueuedCount(), 0);
    EXPECT_EQ(iface.InitView(h, 4, 1, 640, 480, 0), ServerInterfaceMain::kResultQueued);
    // The queued record runs here, on this thread; until then the view keeps its old size and
    // state.
    iface.DrainOnCaller();
    EXPECT_TRUE(view->IsEnabled());
    EXPECT_EQ(view->GetWidth(), 640);
    EXPECT_TRUE(view->GetShadowViewSwitch());

    // The handle stays valid after the view lets the component go.
    RenderUIComponent* component = iface.AddUIComponent(h, 5, 0, 0, 0, 0, 1, 0);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(view->GetUIComponents().empty()); // not before the record runs
    iface.DrainOnCaller();
    ASSERT_EQ(view->GetUIComponents().size(), 1u);
    EXPECT_EQ(component->GetRefCount(), 2); // the view's and the caller's
    iface.RemoveUIComponent(h, component);
    iface.DrainOnCaller();
    EXPECT_TRUE(view->GetUIComponents().empty());
    EXPECT_EQ(component->GetRefCount(), 1);
    EXPECT_EQ(component->GetValue(), 5);
    component->Release();

    // The dump request only labels: nothing is deleted, the flags are stored.
    iface.SetViewName(h, 1, 1, Zel::PString("/tmp"));
    iface.DrainOnCaller();
    EXPECT_EQ(view->GetDumpRequest().applyToChildren, 1);
    EXPECT_EQ(view->GetDumpRequest().limitedToVisible, 1);
    // The tag names the dump file the cull pass opens (kept to a safe leaf there).
    EXPECT_EQ(std::string(view->GetDumpLabel().Text()), "/tmp");
    view->ReleaseViewResources();
    view->Release();
    UIComponentFactory::Publish(nullptr);
}

TEST(ShadowViews, SplitDistancesDepthsAndCropMatrices)
{
    auto* main = new RenderView(100, 100, false, 0);
    auto* camera = new RenderCamera();
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 100);
    // The split depths come from the camera's projection, so it must be up to date before
    // ComputeSplits.
    camera->UpdateProjection(0, 0, main);
    main->SetCamera(camera);
    RenderShadowView shadowView(main, 1024);
    // Four splits, weight 0.5: half logarithmic, half uniform.
    shadowView.ComputeSplits(*camera, 4, 0.5f, 1.0f, 100.0f);
    const std::vector<float>& d = shadowView.GetSplitDistances();
    ASSERT_EQ(d.size(), 5u);
    // Split i of 4 mixes 100^(i/4) with 1 + 99 * i / 4. For i = 1 that is 0.5 * 3.162 + 0.5 *
    // 25.75, about 14.46; for i = 2 it is 0.5 * 10 + 0.5 * 50.5 = 30.25.
    const float expected[5] = {1.0f, 0.5f * std::pow(100.0f, 0.25f) + 0.5f * 25.75f, 0.5f * 10.0f + 0.5f * 50.5f,
                               0.5f * std::pow(100.0f, 0.75f) + 0.5f * 75.25f, 100.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(d[i], expected[i], 1e-4) << i;
    EXPECT_NEAR(d[2], 30.25f, 1e-4);
    // Depth of the far end in the main projection: the far plane maps to 1.
    EXPECT_NEAR(shadowView.GetSplitDepths()[3], 1.0f, 1e-5);
    // Depth i belongs to the far end of split i, that is distance i + 1, so there is one depth
    // fewer than distances. A point at distance 14.46 has z = -14.46, as the camera looks along
    // -z, and lands at about 0.94: the first split already uses most of the depth range.
    const float n = 1, f = 100, z = -d[1];
    const float a = (f + n) / (n - f), b = 2 * f * n / (n - f);
    EXPECT_NEAR(shadowView.GetSplitDepths()[0], (z * a + b) / -z * 0.5f + 0.5f, 1e-5);

    // Two uniform splits, the sun along the camera's own axis: the crop of
    // each split is found by hand.
    auto* shadowCamera = new RenderCamera();
    shadowView.SetCamera(shadowCamera);
    // The shadow view holds its own reference, which keeps the pointer valid for the checks below.
    shadowCamera->Release();
    shadowView.ComputeSplits(*camera, 2, 0.0f, 1.0f, 100.0f);
    EXPECT_NEAR(shadowView.GetSplitDistances()[1], 50.5f, 1e-4);
    shadowView.FitShadowCamera(*camera, -1, 1, 1, -1, 1, 100, {0, 0, -1}, false);
    const std::vector<Matrix4>& crops = shadowView.GetCropMatrices();
    ASSERT_EQ(crops.size(), 2u);
    // At distance 50.5 the frustum is 50.5 to each side and the shadow camera covers 100, so the
    // first split fills -0.505 to 0.505 and needs a scale of 2 / 1.01. The second reaches the full
    // width, hence scale 1. In depth each split fills half of the -1 to 1 range, hence 2.
    EXPECT_NEAR(crops[0].m[0], 2.0f / 1.01f, 1e-4);
    EXPECT_NEAR(crops[0].m[5], 2.0f / 1.01f, 1e-4);
    EXPECT_NEAR(crops[0].m[10], 2.0f, 1e-4);
    EXPECT_NEAR(crops[0].m[12], 0.0f, 1e-4);
    EXPECT_NEAR(crops[0].m[14], 1.0f, 1e-4); // OpenGL: sz - 1
    EXPECT_NEAR(crops[1].m[0], 1.0f, 1e-4);
    EXPECT_NEAR(crops[1].m[10], 2.0f, 1e-4);
    EXPECT_NEAR(crops[1].m[15], 1.0f, 1e-6);
    EXPECT_NEAR(shadowCamera->GetRight(), 100.0f, 1e-3);
    // The shadow camera sits on the near plane at z = -1 and looks down the frustum, so its depth
    // range is 100 - 1 = 99.
    EXPECT_NEAR(shadowCamera->GetFar(), 99.0f, 1e-3);
    Vector3 p;
    shadowCamera->GetWorldPosition(p);
    EXPECT_NEAR(p.z, -1.0f, 1e-4);
    shadowView.FitShadowCamera(*camera, -1, 1, 1, -1, 1, 100, {0, 0, -1}, true);
    // 0..1 depth: the near half of the shadow camera's -1..1 is the first
    // split's, taken to 0..1.
    EXPECT_NEAR(shadowView.GetCropMatrices()[0].m[10], 1.0f, 1e-4);
    EXPECT_NEAR(shadowView.GetCropMatrices()[0].m[14], 1.0f, 1e-4);
    // shadowView is a local and is destroyed only after main's last Release below, so it has to
    // let go of its resources here.
    shadowView.ReleaseViewResources();
    main->ReleaseViewResources();
    camera->Release();
    main->Release();
}

// The options accept split weights up to 2; the splits must still rise from
// the near plane to the far one, a weight above 1 splitting as 1 does and one
// below 0 as 0 does.
TEST(ShadowViews, SplitWeightsOutsideZeroToOneStillRiseFromNearToFar)
{
    auto* main = new RenderView(100, 100, false, 0);
    auto* camera = new RenderCamera();
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 2000);
    camera->UpdateProjection(0, 0, main);
    main->SetCamera(camera);
    // A weight of 2 used as it stands would give 2 * 2000^0.25 - 500.75, about -487, for the first
    // split, far in front of the near plane. Limited to 1, the same split lies at about 6.69.
    const struct
    {
        float weight;
        float sameAs;
    } cases[] = {{2.0f, 1.0f}, {1.5f, 1.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}};
    for (const auto& c : cases) {
        RenderShadowView got(main, 1024), want(main, 1024);
        got.ComputeSplits(*camera, 4, c.weight, 1.0f, 2000.0f);
        want.ComputeSplits(*camera, 4, c.sameAs, 1.0f, 2000.0f);
        const std::vector<float>& d = got.GetSplitDistances();
        ASSERT_EQ(d.size(), 5u);
        // Both ends are compared exactly: they must be the near and far values themselves, not
        // results of the power formula.
        EXPECT_EQ(d.front(), 1.0f);
        EXPECT_EQ(d.back(), 2000.0f);
        for (size_t i = 1; i < d.size(); ++i) {
            EXPECT_GT(d[i], d[i - 1]) << "weight " << c.weight << " split " << i;
            EXPECT_NEAR(d[i], want.GetSplitDistances()[i], 1e-3) << "weight " << c.weight << " split " << i;
        }
        // Rising distances alone are not enough: the depths must also stay distinct after
        // projection, which crowds far points towards 1.
        for (size_t i = 1; i < got.GetSplitDepths().size(); ++i)
            EXPECT_GT(got.GetSplitDepths()[i], got.GetSplitDepths()[i - 1]) << "weight " << c.weight;
        got.ReleaseViewResources();
        want.ReleaseViewResources();
    }
    main->ReleaseViewResources();
    camera->Release();
    main->Release();
}

} // namespace
