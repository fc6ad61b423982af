/*
 * Exercises the client side of the render interface against a fake server that records each call
 * as text, then checks the plain value types around it: colour packing, parameter sizes, mip
 * levels, vertex declarations, enum names and parameter blocks. The tests share one piece of
 * process-wide state, the global server interface. A server made as a local variable becomes that
 * global for its scope, so it has to be gone when its test ends. Proxies reach the server only
 * through that global, which is why each proxy test makes its server first.
 */
#include "interface/RenderEnumNames.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/RenderParameters.h"
#include "interface/VertexDecl.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records what the proxies ask of the server.
class RecordingServer : public E2::ServerInterface
{
public:
    // The answer becomes the handle held by the proxy; an answer of 0 means it got no server
    // object.
    uint64_t RegisterClientObject(int32_t kind, const Zel::String&) override
    {
        calls.push_back("register " + std::to_string(kind));
        return answer;
    }
    // Leaves the caller's handle as it was, so a handle that reads 0 after a release was cleared
    // on the proxy's side.
    void ReleaseServerObject(uint64_t* handle) override { calls.push_back("release " + std::to_string(*handle)); }
    void SetObjectFlags(uint64_t handle, uint32_t flags, void*) override
    {
        calls.push_back("flags " + std::to_string(handle) + " " + std::to_string(flags));
    }
    std::vector<std::string> calls;
    uint64_t answer = 77;
};

// An interface made unpublished is not the global while it is being made or
// destroyed: what Get() sees of it is whole.
class LatePublished : public E2::ServerInterface
{
public:
    // The tag keeps the base constructor from publishing. Member initialisers run before the body,
    // so the placeholder in seenWhileMade is already there when Get() overwrites it.
    LatePublished() : ServerInterface(Unpublished{})
    {
        seenWhileMade = Get();
        Publish();
    }
    // Withdraws here because the derived part is torn down before the base destructor runs. The
    // out pointer must be set before destruction, since it is written through without a check.
    ~LatePublished() override
    {
        Withdraw();
        *seenWhileDestroyed = Get();
    }
    // A non-null placeholder: a null read later proves that the constructor stored what Get()
    // returned.
    E2::ServerInterface* seenWhileMade = reinterpret_cast<E2::ServerInterface*>(1);
    E2::ServerInterface** seenWhileDestroyed = nullptr;
};

TEST(RenderInterface, AnInterfaceMadeUnpublishedIsGlobalOnlyWhileWhole)
{
    // An interface left alive by an earlier test would keep the global and make the checks below
    // meaningless, so stop here.
    ASSERT_EQ(E2::ServerInterface::Get(), nullptr);
    E2::ServerInterface* seenWhileDestroyed = reinterpret_cast<E2::ServerInterface*>(1);
    {
        LatePublished late;
        // The result lives outside the inner scope because the object itself is gone when it is
        // checked.
        late.seenWhileDestroyed = &seenWhileDestroyed;
        EXPECT_EQ(late.seenWhileMade, nullptr);
        EXPECT_EQ(E2::ServerInterface::Get(), &late);
    }
    EXPECT_EQ(seenWhileDestroyed, nullptr);
    EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
    // The server's own interface is made that way.
    {
        E2::ServerInterfaceMain server;
        EXPECT_EQ(E2::ServerInterface::Get(), &server);
    }
    EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
}

// Publishing takes the global only when it is free, and destroying an instance clears it only if
// that instance holds it. Without the second rule, the end of the inner scope would leave the
// first server unreachable. RenderUtilities keeps its own global by the same rule.
TEST(RenderInterface, TheFirstInstanceStaysGlobal)
{
    {
        RecordingServer first;
        {
            RecordingServer second;
            EXPECT_EQ(E2::ServerInterface::Get(), &first);
        }
        EXPECT_EQ(E2::ServerInterface::Get(), &first);
    }
    EXPECT_EQ(E2::ServerInterface::Get(), nullptr);
    E2::RenderUtilities a;
    {
        E2::RenderUtilities b;
        EXPECT_EQ(E2::RenderUtilities::Get(), &a);
    }
    EXPECT_EQ(E2::RenderUtilities::Get(), &a);
}

TEST(RenderInterface, ProxiesReleaseTheirServerObjectExactlyOnce)
{
    RecordingServer server;
    {
        E2::ClientObject mesh(E2::KindRenderMesh);
        mesh.SetFlags(5);
        mesh.ReleaseServerObject(); // early release: none at destruction
        EXPECT_EQ(mesh.GetServerHandle(), 0u);
    }
    // The whole list is compared, so a second release from the destructor would show up as an
    // extra entry.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"register 8", "flags 77 5", "release 77"}));
    server.calls.clear();
    {
        auto* material = new E2::RefClientObject(E2::KindMaterial);
        // The count starts at 1 for the creator: AddRef makes it 2, the two releases bring it to 1
        // and then 0. There must be no delete here as well.
        EXPECT_EQ(material->ReferenceCount(), 1u);
        material->AddRef();
        material->Release();
        material->Release(); // the last release deletes it
    }
    EXPECT_EQ(server.calls, (std::vector<std::string>{"register 17", "release 77"}));
    server.calls.clear();
    // A buffer proxy registers on demand, once.
    auto* buffer = new E2::RefClientObject;
    // The default constructor registers nothing. True means this call did the registering; false
    // means a handle was already there.
    EXPECT_TRUE(buffer->EnsureRegistered(E2::KindVertexBuffer));
    EXPECT_FALSE(buffer->EnsureRegistered(E2::KindVertexBuffer));
    EXPECT_EQ(server.calls, (std::vector<std::string>{"register 13"}));
    // No server object: nothing to release.
    server.answer = 0;
    server.calls.clear();
    {
        E2::ClientObject none(E2::KindLight);
    }
    // A proxy with handle 0 registers but sends no release, so the list ends after one entry.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"register 20"}));
    buffer->Release();
    // The buffer still holds the 77 from its own registration; changing the answer later does not
    // affect it.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"register 20", "release 77"}));
}

TEST(RenderInterface, ADestroyedProxyLeavesTheReleasedMark)
{
    RecordingServer server;
    // The test owns the memory, so the bytes can still be read after the destructor has run.
    // Placement new needs the alignment, and the destructor has to be called by hand.
    alignas(E2::ClientObject) unsigned char storage[sizeof(E2::ClientObject)];
    auto* proxy = new (storage) E2::ClientObject(E2::KindTexture);
    proxy->~ClientObject();
    uint64_t handle;
    // Relies on the handle lying directly after one pointer at the start of the object. Moving or
    // adding members before it breaks this offset.
    std::memcpy(&handle, storage + sizeof(void*), sizeof handle);
    EXPECT_EQ(handle, E2::kReleasedHandle);
}

TEST(RenderInterface, ColoursSizesAndCounts)
{
    E2::RenderUtilities utilities;
    // Channels are clamped to 0..1, scaled by 255 and truncated, first argument in the lowest
    // byte: 0.5 gives 127.5, stored as 127. NaN becomes 0.
    const uint32_t packed = utilities.PackColour(-0.5f, 0.5f, 2.0f, std::nanf(""));
    EXPECT_EQ(packed & 0xFF, 0u);
    EXPECT_EQ((packed >> 8) & 0xFF, 127u);
    EXPECT_EQ((packed >> 16) & 0xFF, 255u);
    EXPECT_EQ(packed >> 24, 0u);
    VertexP3fC01CT02f vertices[2] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    // The cursor starts at the colour, 12 bytes into the first vertex, and steps by the 24-byte
    // stride, so the second colour is written at byte 36.
    E2::ElementCursor cursor = MakeElementCursor(*GetVertexDeclP3fC01CT02f(), VIT_Color0, vertices);
    const float colours[2][4] = {{1, 1, 1, 1}, {1, 0, 0, 1}};
    utilities.PackColours(cursor, colours, 2);
    EXPECT_EQ(vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(vertices[1].colour, 0xFF0000FFu);

    // A single value of this type needs 4 bytes yet adds no payload, while the larger parameter
    // below counts in full for both sizes.
    EXPECT_EQ(ParameterPayloadSize(MaterialParameter{1, 0, 1, nullptr}), 0u);
    EXPECT_EQ(ParameterValueSize(MaterialParameter{1, 0, 1, nullptr}), 4u);
    EXPECT_EQ(ParameterValueSize(MaterialParameter{11, 0, 3, nullptr}), 192u);
    EXPECT_EQ(ParameterPayloadSize(MaterialParameter{11, 0, 3, nullptr}), 192u);
    EXPECT_EQ(ParameterValueSize(MaterialParameter{42, 0, 1, nullptr}), 0u);
    EXPECT_EQ(PrimitiveCount(4, 2), 0);
    // Only whole triangles count: 7 / 3 gives 2 and the spare vertex is dropped.
    EXPECT_EQ(PrimitiveCount(3, 7), 2);
    EXPECT_EQ(PrimitiveCount(4, 0), 0); // an empty strip draws nothing
    EXPECT_EQ(PrimitiveCount(2, 0), 0);
    EXPECT_EQ(PrimitiveCount(9, 10), 0);
}

TEST(RenderInterface, MipSourcesNeverFreeTheirLevels)
{
    // A zero in either of the first two arguments leaves the source without slices.
    MipSource none(0, 2);
    EXPECT_FALSE(none.HasSlices());
    MipSource noSlices(3, 0);
    EXPECT_FALSE(noSlices.HasSlices());
    // All levels in one array owned by the destructor object.
    uint8_t* pixels = new uint8_t[16 + 4];
    MipSource source(2, 2, 1, 4, 4, new E2::RenderIface::SingleArrayMipDestructor(pixels));
    uint8_t** slice = source.SliceAt(0);
    ASSERT_NE(slice, nullptr);
    // Levels start out null until SetLevel fills them.
    EXPECT_EQ(*MipSource::LevelAt(slice, 1), nullptr);
    MipSource::SetLevel(MipSource::LevelAt(slice, 0), pixels);
    // Level 0 takes 16 bytes for 4x4 and level 1 takes 4 for 2x2, so level 1 begins at byte 16.
    // That address is inside the array and could not be deleted on its own.
    MipSource::SetLevel(MipSource::LevelAt(slice, 1), pixels + 16);
    MipSource::SetLevel(MipSource::LevelAt(slice, 1), pixels + 16); // replacing frees nothing
    EXPECT_EQ(source.SliceAt(1), nullptr);
    E2::TextureDesc desc;
    // A non-zero width first, so the check shows that the initialiser really resets it.
    desc.width = 9;
    E2::InitTextureDesc(desc);
    EXPECT_EQ(desc.width, 0);
    EXPECT_EQ(desc.arrayCount, 1);
    E2::TextureLoadOptions options;
    E2::InitTextureLoadOptions(options);
    EXPECT_EQ(options.settings[3], 1);
    EXPECT_EQ(options.scale, 1.0f);
    E2::RenderIface::BlendOverride blend(3);
    EXPECT_EQ(blend.values[1], 2);
}

TEST(VertexDecl, TheSharedFormatsHaveTheirLayouts)
{
    struct Case
    {
        // Index into the list of format keys, also printed when a check fails.
        int number;
        int32_t stride;
        const char* name;
    };
    // Strides are the sums of the packed elements. Number 3 is 12 bytes of position, 4 of colour
    // and 8 of texture coordinates, 24 in all; number 24 is six elements of 16 bytes and one of
    // 12, 108 in all.
    const Case cases[] = {
        {1, 16, "S0_P3fC01C"},
        {3, 24, "S0_P3fC01CT02f"},
        {11, 48, "S0_P3fWi2BWg2NN3fTg3fT02f"},
        {12, 56, "S0_P3fWi2BWg2nN3fTg3fT02fT12f"},
        {13, 52, "S0_P3fC01CWi2BWg2NN3fTg3fT02f"},
        {22, 76, "S0_P3fC01CWi4BWg4fN3fTg3fT02fT12f"},
        {23, 108, "S0_G04fG14fG24fG34fG44fG53fG64f"},
        {24, 108, "S0_G04fG14fG24fG34fG44fG54fG63f"},
        {25, 104, "S0_G04fG14fG24fG34fG44fG54fG62f"},
        {28, 68, "S0_G04fG14fG24fG31fG44f"},
        {29, 40, "S0_P3fWi2BWg2NN3fT02fC01C"},
        {30, 20, "S0_P3fT02f"},
    };
    const std::vector<Zel::PString>& keys = VertexFormatKeys();
    // Case numbers run up to 30 and index this list directly, so a shorter list must stop the test
    // here.
    ASSERT_EQ(keys.size(), 31u);
    for (const Case& c : cases) {
        E2::VertexDecl* decl = E2::GetVertexDecl(keys[size_t(c.number)]);
        ASSERT_NE(decl, nullptr) << c.number;
        ASSERT_EQ(decl->GetStreamCount(), 1u) << c.number;
        EXPECT_EQ(decl->GetStream(0).stride, c.stride) << c.number;
        EXPECT_STREQ(decl->GetName().Text(), c.name) << c.number;
        EXPECT_EQ(decl->GetKind(), c.number >= 23 && c.number <= 28 ? 4 : 2) << c.number;
    }
    E2::VertexDecl* three = E2::GetVertexDecl(Zel::PString("S0_P3fC01CT02f"));
    // Looking up the same format by its text or by its key gives the same object, so declarations
    // can be compared by pointer.
    EXPECT_EQ(three, E2::GetVertexDecl(keys[3]));
    EXPECT_EQ(three->FindElementOffset(VIT_Position), 0);
    EXPECT_EQ(three->FindElementOffset(VIT_Color0), 12);
    EXPECT_EQ(three->FindElementOffset(VIT_Texture0), 16);
    EXPECT_STREQ(three->GetAttributeSignature().Text(), "p3c01t02");
    EXPECT_TRUE(three->GetSkinSignature().IsNull());
    EXPECT_EQ(three->GetUsageList(), (std::vector<int32_t>{VIT_Position, VIT_Color0, VIT_Texture0}));
    E2::VertexDecl* eleven = E2::GetVertexDecl(keys[11]);
    // Position takes 12 bytes and the two bone indices 2, which puts the weights at 14.
    EXPECT_EQ(eleven->FindElementOffset(VIT_Weightsb), 14);
    // Skinning elements are left out of the attribute signature and appear only in the skin
    // signature.
    EXPECT_STREQ(eleven->GetAttributeSignature().Text(), "p3n3tg3t02");
    EXPECT_STREQ(eleven->GetSkinSignature().Text(), "wi2wg2");
    E2::VertexDecl* generic24 = E2::GetVertexDecl(keys[24]);
    EXPECT_EQ(generic24->GetElementCount(VIT_Generic6), 3);
    // Six four-float elements come before it: 6 x 16 = 96.
    EXPECT_EQ(generic24->FindElementOffset(VIT_Generic6), 96);
    EXPECT_EQ(E2::GetVertexDecl(keys[25])->GetElementCount(VIT_Generic6), 2);
    int probe = 0;
    // A format without the element gives an empty cursor, not one that points at the caller's
    // data.
    const E2::ElementCursor noColour = MakeElementCursor(*E2::GetVertexDecl(keys[30]), VIT_Color0, &probe);
    EXPECT_EQ(noColour.stride, 0);
    EXPECT_EQ(noColour.pointer, nullptr);
    // Key 0 gives a real declaration with no streams, not null. Offsets and streams that cannot be
    // found are -1, because 0 is a valid answer for both.
    E2::VertexDecl* none = E2::GetVertexDecl(keys[0]);
    EXPECT_EQ(none->GetStreamCount(), 0u);
    EXPECT_EQ(none->FindElementOffset(VIT_Position), -1);
    EXPECT_EQ(none->GetElementSemantic(VIT_Position), 0);
    EXPECT_EQ(none->FindElementStream(VIT_Position), -1);
    EXPECT_STREQ(none->GetAttributeSignature().Text(), "nov");
    // One unreadable element rejects the whole name, even though the position before it is valid.
    EXPECT_EQ(E2::GetVertexDecl(Zel::PString("S0_P3fQ9z")), nullptr);
    EXPECT_EQ(UsageTableCount(), 24);
    EXPECT_FALSE(UsageTableMismatch());
    EXPECT_TRUE(UsageInfo(24).name.IsNull());
}

TEST(VertexDecl, HandBuiltDeclarationsNameEveryStreamAndDropExtraElements)
{
    // Order matters: streams first, then room for the elements of each stream, then the elements
    // themselves.
    E2::VertexDecl decl(2);
    decl.AllocateStreams(2);
    decl.AllocateElements(0, 1);
    decl.AllocateElements(1, 2);
    decl.AddElement(0, VIT_Position);
    decl.AddElement(1, VIT_Normal);
    decl.AddElement(1, VIT_Texture0);
    decl.AddElement(1, VIT_Texture1); // no room left
    EXPECT_STREQ(decl.GetName().Text(), "S0_P3f;S1_N3fT02f");
    EXPECT_EQ(decl.GetStream(1).ElementCount(), 2);
    EXPECT_EQ(decl.FindElementStream(VIT_Texture0), 1);
    // The dropped element leaves no trace: stream 1 still counts two, and asking for it gives -1.
    EXPECT_EQ(decl.GetElementCount(VIT_Texture1), -1);
    // The id counter hands out one number per declaration.
    E2::VertexDecl next(2);
    // Holds only while no other declaration is created between these two.
    EXPECT_EQ(next.GetId(), decl.GetId() + 1);
}

TEST(RenderEnumNames, LookupsIgnoreCaseAndGiveTheirDefaults)
{
    // Defaults differ per lookup: an unknown name gives -1 for blend groups, 0 for filters and 255
    // for alpha classes. A null name gives 0 for blend groups and alpha classes.
    EXPECT_EQ(BlendGroupFromName("distancesort"), 2);
    EXPECT_EQ(BlendGroupFromName("Opaque"), -1);
    EXPECT_EQ(BlendGroupFromName(nullptr), 0);
    EXPECT_EQ(FilterFromName("LINEAR"), 2);
    EXPECT_EQ(FilterFromName("Bilinear"), 0);
    EXPECT_EQ(BlendGroupName(6), nullptr);
    EXPECT_STREQ(BlendGroupName(5), "Decal");
    EXPECT_EQ(SlotOriginName(MaterialSlot(Zel::PString("diffuse"), 1, 4, 0, 0)), nullptr);
    EXPECT_EQ(SlotOriginFromName("geometry"), 3);
    EXPECT_EQ(SlotTypeFromName("uniform"), 2);
    EXPECT_EQ(AlphaClassFromName("masked"), 2);
    // Only case is ignored; the trailing space makes this an unknown name.
    EXPECT_EQ(AlphaClassFromName("opaque "), 255);
    EXPECT_EQ(AlphaClassFromName(nullptr), 0);
    EXPECT_EQ(RenderEnumNames::ClientObjectKinds().count, 23);
    EXPECT_STREQ(RenderEnumNames::ClientObjectKinds().Name(22), "PostProcEffect");
    EXPECT_STREQ(RenderEnumNames::FenceStates().Name(3), "FS_StartedAwatingFinish");

    MaterialSupport support(Zel::PString("Glass"));
    EXPECT_STREQ(support.EffectiveName().Text(), "UnknownMaterial");
    // The second argument is the replacement that is actually used; the requested name stays as it
    // was.
    support.SetStatus(3, Zel::PString("StdOneTex"));
    EXPECT_STREQ(support.RequestedName().Text(), "Glass");
    EXPECT_STREQ(support.EffectiveName().Text(), "StdOneTex");
    EXPECT_STREQ(SupportStatusName(support), "Fallback");
    // A status without a name is stored as given, but its material name is ignored and the earlier
    // replacement stays in effect.
    support.SetStatus(7, Zel::PString("Other"));
    EXPECT_EQ(support.Status(), 7);
    EXPECT_STREQ(support.EffectiveName().Text(), "StdOneTex");
    EXPECT_EQ(SupportStatusName(support), nullptr);
    support.SetStatus(2, Zel::PString());
    EXPECT_STREQ(support.EffectiveName().Text(), "UnsupportedMaterial");
}

TEST(RenderParameters, InitialValuesAndEquality)
{
    ViewShadowSettings a, b;
    EXPECT_TRUE(a.Equals(b));
    b.values[6] = std::nanf("");
    // Values are compared as floats; a bytewise comparison would call the object equal to itself.
    EXPECT_FALSE(b.Equals(b)); // a NaN never compares equal
    RenderOptions options;
    EXPECT_EQ(options.option4, 1024);
    EXPECT_EQ(options.flags6to8[1], 0);
    CameraLensState lens;
    EXPECT_EQ(lens.size, 256);
    CameraProjectionParameters projection;
    const uint8_t given[4] = {1, 2, 3, 4};
    projection.Set(1, 2, 3, 640, 480, given);
    EXPECT_EQ(projection.bytes[0], 0);
    // The four given bytes land one place further on: given[3] ends up in bytes[4], and bytes[0]
    // stays 0.
    EXPECT_EQ(projection.bytes[4], 4);
    Block4x4 block;
    block.rows[2][3] = 9;
    block.Clear();
    EXPECT_EQ(block.rows[2][3], 0u);
}

} // namespace
