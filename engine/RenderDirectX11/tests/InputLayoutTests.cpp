/*
 * Checks how a vertex declaration becomes a Direct3D input layout. The plain tests look at the
 * generated shader text, the element descriptions and the format tables; the fixture tests let
 * EnsureInputLayout compile that text, create the layout and keep it on the declaration for the
 * code that binds geometry. Most run with the fixture's compiler, which returns the source as byte
 * code, and the last one uses the real compiler.
 */
#include "DirectX11TestSupport.h"
#include "D3DGlslang.h"
#include "InputLayoutDirectX11.h"
#include "RenderBufferManagerDirectX11.h"

#include <cstring>

using namespace E2;
using namespace dx11test;

namespace {

// Builds a declaration with a single stream. The stream and its element slots are allocated before
// the elements are added, and they are added in list order, which is the order the generated
// structure shows.
std::unique_ptr<VertexDecl> MakeDecl(const char* name, std::initializer_list<VertexDecl::Element> elements)
{
    auto decl = std::make_unique<VertexDecl>(0);
    decl->SetNames(Zel::PString(name), Zel::PString(), Zel::PString());
    decl->AllocateStreams(1);
    decl->AllocateElements(0, int32_t(elements.size()));
    for (const VertexDecl::Element& e : elements)
        decl->AddElement(0, e.usage, e.count, e.type, e.semantic, e.name.Text(), e.offset, 0);
    return decl;
}

// The arguments run usage, name, offset, count, type, semantic. AddElement above takes the offset
// last but one, after the name, so the numbers cannot be carried over from one call to the other
// as they stand.
VertexDecl::Element Element(int32_t usage, const char* name, int32_t offset, int32_t count, int32_t type,
                            int32_t semantic)
{
    VertexDecl::Element e;
    e.usage = usage;
    e.name = Zel::PString(name);
    e.offset = offset;
    e.count = count;
    e.type = type;
    e.semantic = semantic;
    return e;
}

} // namespace

TEST(InputLayout, GeneratedStructureLines)
{
    // The colour is one component of type 10: four bytes packed into one, from offset 24 to 28,
    // which the shader reads as a float4. The other types give one shader component for each
    // counted one, so normal with count 3 is a float3.
    auto decl = MakeDecl("PosNormUV", {Element(0, "position", 0, 1, 9, 0), Element(3, "normal", 4, 3, 9, 3),
                                       Element(9, "uv1", 16, 2, 9, 6), Element(2, "colour", 24, 1, 10, 7),
                                       Element(17, "extra", 28, 4, 6, 10)});
    const InputLayoutSource source = BuildInputLayoutSource(*decl);
    EXPECT_EQ(source.text, "struct VertIn\n{\n"
                           "float  position : POSITION0;\n"
                           "float3 normal : NORMAL0;\n"
                           "float2 uv1 : TEXCOORD1;\n"
                           "float4  colour : COLOR0;\n"
                           "uint4 extra : Generic1;\n"
                           "};\n\nstruct FragIn\n{\nfloat4 gl_Position : SV_POSITION;\nfloat2 fp_texture0uv : "
                           "TEXCOORD0;\n};\nFragIn main( VertIn input )\n{\nFragIn output = (FragIn)0;\nreturn "
                           "output;\n}\n");
    // Fatal on a wrong count, because the checks below index up to element 4.
    ASSERT_EQ(source.elements.size(), 5u);
    EXPECT_EQ(source.elements[0].Format, DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(source.elements[1].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(source.elements[2].SemanticIndex, 1u);
    EXPECT_EQ(source.elements[2].AlignedByteOffset, 16u);
    EXPECT_EQ(source.elements[3].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(source.elements[4].Format, DXGI_FORMAT_R16G16B16A16_UINT);
    // The description keeps name and index apart, "Generic" and 1, where the shader text joins
    // them to Generic1.
    EXPECT_STREQ(source.elements[4].SemanticName, "Generic");
}

TEST(InputLayout, ElementFormats)
{
    // Type 0 and type 11 lie just outside the known types. Three 8-bit components have no format
    // because DXGI offers none, type 10 is valid only with count 1, and a count of 5 is more than
    // a format can hold.
    const struct
    {
        int32_t type, count;
        DXGI_FORMAT format;
    } rows[] = {
        {0, 4, DXGI_FORMAT_INVALID},         {1, 2, DXGI_FORMAT_R8G8_SINT},
        {1, 3, DXGI_FORMAT_INVALID},         {3, 4, DXGI_FORMAT_R8G8B8A8_SNORM},
        {5, 2, DXGI_FORMAT_R16G16_SINT},     {7, 4, DXGI_FORMAT_R32G32B32A32_SINT},
        {8, 2, DXGI_FORMAT_R32G32_UINT},     {9, 4, DXGI_FORMAT_R32G32B32A32_FLOAT},
        {10, 1, DXGI_FORMAT_R8G8B8A8_UNORM}, {10, 4, DXGI_FORMAT_INVALID},
        {9, 5, DXGI_FORMAT_INVALID},         {11, 1, DXGI_FORMAT_INVALID},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ElementFormat(row.type, row.count), row.format) << row.type << " x" << row.count;
    // Usages 15 and 23 both end a run of eight: 15 - 8 = 7 and 23 - 16 = 7, in step with 9 and 17
    // giving 1 in the test above. 24 lies past the last run and gives -1.
    EXPECT_EQ(SemanticIndexOfUsage(15), 7);
    EXPECT_EQ(SemanticIndexOfUsage(23), 7);
    EXPECT_EQ(SemanticIndexOfUsage(24), -1);
    EXPECT_EQ(SemanticNameOfKind(11), nullptr);
}

using InputLayoutFixture = DeviceFixture;

TEST_F(InputLayoutFixture, TheLayoutIsMadeOnceFromTheGeneratedShader)
{
    auto decl = MakeDecl("Pos3", {Element(1, "position", 0, 3, 9, 2)});
    ASSERT_TRUE(EnsureInputLayout(*decl));
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_EQ(compiled[0].sourceName, decl->GetName().Text());
    EXPECT_EQ(compiled[0].entryPoint, "main");
    EXPECT_EQ(compiled[0].target, "vs_5_0");
    EXPECT_EQ(compiled[0].include, nullptr);
    EXPECT_TRUE(compiled[0].defines.empty());
    auto* item = dynamic_cast<VertexDeclDirectX11*>(decl->GetAPIItem());
    ASSERT_NE(item, nullptr);
    const d3d11rec::ObjectRecord layout = Recorder().Object(d3d11rec::IdOf(item->GetLayout()));
    EXPECT_EQ(layout.kind, "InputLayout");
    // Since the fixture's compiler returns the source, equal texts prove that the layout was
    // created against the generated shader.
    EXPECT_EQ(layout.byteCode, BuildInputLayoutSource(*decl).text);
    ASSERT_EQ(layout.semanticNames, std::vector<std::string>{"POSITION"});
    EXPECT_EQ(layout.elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);

    // Binders set it with their buffers; the layout is not made again.
    RenderBufferManagerDirectX11 manager(server);
    // Six floats make two vertices of 12 bytes; the 12 returns as the stride in the recorded
    // IASetVertexBuffers call.
    const float positions[6] = {};
    RenderStaticBuffer* vertices =
        manager.CreateVertexBuffer(draw, 2, 12, true, 0, reinterpret_cast<const uint8_t*>(positions), false);
    ASSERT_NE(vertices, nullptr);
    auto* chunk = new VertexCacheChunkAPIInfoDirectX11();
    Immediate().ClearCalls();
    ASSERT_TRUE(chunk->Setup(decl.get(), vertices, nullptr));
    // Still one compile after Setup: the binder used the layout already kept on the declaration.
    EXPECT_EQ(compiled.size(), 1u);
    EXPECT_EQ(
        Immediate().Calls(),
        (std::vector<std::string>{
            "IASetInputLayout " + Ref(item->GetLayout()),
            "IASetVertexBuffers 0 " +
                Ref(static_cast<RenderBufferManagerDirectX11::StaticBufferData*>(vertices)->GetBuffer()) + " 12 0"}));
    EXPECT_TRUE(chunk->Unbind());
    chunk->Release();
    vertices->Release();
}

TEST_F(InputLayoutFixture, ADeclarationWithoutAFormatNeverBinds)
{
    // Type 1 with count 3 is the pair without a format in the table above, so the layout cannot be
    // created.
    auto decl = MakeDecl("Bad", {Element(1, "position", 0, 3, 1, 2)});
    EXPECT_FALSE(EnsureInputLayout(*decl));
    EXPECT_EQ(decl->GetAPIItem(), nullptr);
    VertexBindCacheDirectX11 cache;
    // The cache is a local object, so it holds a reference that is not given back here; paired
    // AddRef and Release calls cannot bring its count to zero.
    cache.AddRef();
    EXPECT_FALSE(cache.BindGeometry(draw, nullptr, nullptr, decl.get()));
    auto* chunk = new VertexCacheChunkAPIInfoDirectX11();
    EXPECT_FALSE(chunk->Setup(decl.get(), nullptr, nullptr));
    chunk->Release();
    EXPECT_FALSE(BindInputLayout(*decl));
    // More than one failed creation is recorded, so a failure is not remembered: later binds try
    // again.
    EXPECT_EQ(Recorder().Matching("CreateInputLayout failed").size(), 3u);

    // Without a compiler the layout cannot be made either.
    ::D3DInstallCompiler({});
    // The same element as in Pos3, which gets its layout above, so only the missing compiler can
    // make this fail.
    auto good = MakeDecl("Good", {Element(1, "position", 0, 3, 9, 2)});
    EXPECT_FALSE(EnsureInputLayout(*good));
}

TEST_F(InputLayoutFixture, TheRealCompilerAcceptsTheGeneratedShader)
{
    // Replaces the fixture's compiler, so the layout's byte code is now real compiler output and
    // no longer the source text.
    D3DInstallGlslangCompiler();
    auto decl = MakeDecl("Lit", {Element(1, "position", 0, 3, 9, 2), Element(3, "normal", 12, 3, 9, 3),
                                 Element(8, "uv0", 24, 2, 9, 6), Element(2, "colour", 32, 1, 10, 7)});
    ASSERT_TRUE(EnsureInputLayout(*decl));
    auto* item = dynamic_cast<VertexDeclDirectX11*>(decl->GetAPIItem());
    ASSERT_NE(item, nullptr);
    const std::string code = Recorder().Object(d3d11rec::IdOf(item->GetLayout())).byteCode;
    ASSERT_GE(code.size(), 4u);
    uint32_t magic = 0;
    // Copied out rather than read through a cast pointer, since string data need not be aligned
    // for a 32-bit read; the size check above guarantees the four bytes.
    std::memcpy(&magic, code.data(), 4);
    EXPECT_EQ(magic, 0x07230203u); // SPIR-V
}
