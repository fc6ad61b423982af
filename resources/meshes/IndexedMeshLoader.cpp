/*
 * Turns one indexed-mesh file into a filled level of detail. LoadE2MeshObject reads the whole file
 * into memory, parses it, and for each record builds a chunk and a material that are appended
 * together, so their indexes stay equal. The bones and attachment points are moved in after that,
 * then the weight pass runs for a skinned level, and the data needed only by the load is dropped.
 * A failure returns at once and leaves the level partly filled.
 */
#include "meshes/IndexedMeshLoader.h"

#include "files/HolvarAssetAccessor.h"
#include "io/ZelMemoryBuffer.h"
#include "meshes/MeshMaterials.h"
#include "meshes/MeshSkinWeights.h"
#include "streams/CXStreamHolvarAsset.h"
#include "system/VoskLog.h"

#include <cstring>

namespace indexedmeshloader {

constexpr uint32_t kManyChunks = 16;

void Log(int32_t level, const CXString& text)
{
    VoskLog::LogToCurrent(level, text.Text());
}

void WriteFloats(const E2::ElementCursor& at, uint32_t vertex, const float* values, size_t count)
{
    // Copies bytes, so an element may lie at any offset in the interleaved vertex. With a stride
    // of 32, vertex 2 is written 64 bytes after the first vertex's element.
    std::memcpy(at.pointer + size_t(vertex) * size_t(at.stride), values, count * sizeof(float));
}

bool EndsWith(const Zel::PString& name, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length is tested first, as a shorter name would put the start of the comparison before
    // its text: ".tbumptex" needs at least 9 characters.
    return name.Length() >= n && std::memcmp(name.Text() + name.Length() - n, suffix, n) == 0;
}

} // namespace indexedmeshloader

const char* ChooseMeshVertexFormat(uint32_t texCoordSets, bool skinned, bool tangents)
{
    // Skinned is tested before tangents because the skinned formats carry a tangent slot either
    // way; the tangents argument matters only for unskinned chunks.
    if (texCoordSets == 1)
        return skinned ? "S0_P3fWi4BWg4fN3fTg3fT02f" : tangents ? "S0_P3fN3fTg3fT02f" : "S0_P3fN3fT02f";
    if (texCoordSets == 2)
        return skinned ? "S0_P3fWi4BWg4fN3fTg3fT02fT12f" : tangents ? "S0_P3fN3fTg3fT02fT12f" : "S0_P3fN3fT02fT12f";
    return nullptr;
}

bool MaterialWantsTangents(const Zel::PString& materialName)
{
    return indexedmeshloader::EndsWith(materialName, ".tbumptex") ||
           indexedmeshloader::EndsWith(materialName, ".tbumpenv");
}

bool BuildChunkGeometry(const IndexedMeshGeometry& geometry, const Zel::PString& materialName, bool skinned,
                        MeshChunkData& chunk)
{
    // The name alone is not enough: bit 0 of the geometry's flags must be set too, or an unskinned
    // chunk gets the format without a tangent slot.
    const bool tangents = MaterialWantsTangents(materialName) && (geometry.flags & 1) != 0;
    const char* format = ChooseMeshVertexFormat(geometry.texCoordSets, skinned, tangents);
    const E2::VertexDecl* decl = format ? E2::GetVertexDecl(Zel::PString(format)) : nullptr;
    if (!decl || decl->GetStreamCount() == 0) {
        indexedmeshloader::Log(
            3, CXString::Format("Chunk type not supported!!!  TexCoord sets = %d", int32_t(geometry.texCoordSets)));
        return false;
    }
    const uint32_t count = geometry.vertexCount;
    const uint64_t stride = uint64_t(decl->GetStream(0).stride);
    // Zeroed, so what the file does not give goes to the server as 0.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(stride * count)]());
    const E2::ElementCursor position = MakeElementCursor(*decl, VIT_Position, bytes.get());
    const E2::ElementCursor normal = MakeElementCursor(*decl, VIT_Normal, bytes.get());
    const E2::ElementCursor uv0 = MakeElementCursor(*decl, VIT_Texture0, bytes.get());
    const E2::ElementCursor uv1 = MakeElementCursor(*decl, VIT_Texture1, bytes.get());
    // The tangent and weight elements are missing from some formats. Their cursors then stay
    // empty, and the null pointer makes the vertex loop skip them.
    const E2::ElementCursor tangent = decl->FindElementOffset(VIT_Tangent) >= 0
                                          ? MakeElementCursor(*decl, VIT_Tangent, bytes.get())
                                          : E2::ElementCursor{};
    const E2::ElementCursor weights = decl->FindElementOffset(VIT_Weightsf) >= 0
                                          ? MakeElementCursor(*decl, VIT_Weightsf, bytes.get())
                                          : E2::ElementCursor{};
    const uint32_t sets = geometry.texCoordSets;
    // A skinned format has a tangent slot even when the file has no tangents. The exact size test,
    // three floats a vertex, keeps the loop from reading past the array; otherwise the slot keeps
    // its zeros.
    const bool fileTangents = tangent.pointer && geometry.tangents.size() == size_t(count) * 3;
    static const float kFirstBoneOnly[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t v = 0; v < count; ++v) {
        indexedmeshloader::WriteFloats(position, v, &geometry.positions[size_t(v) * 3], 3);
        // The sets are interleaved by vertex in the source. With two sets, vertex 3 has its first
        // pair at 3 * 2 * 2 = 12 and its second at 3 * 4 + 2 = 14.
        indexedmeshloader::WriteFloats(uv0, v, &geometry.texCoords[size_t(v) * 2 * sets], 2);
        if (sets == 2 && uv1.pointer)
            indexedmeshloader::WriteFloats(uv1, v, &geometry.texCoords[size_t(v) * 4 + 2], 2);
        indexedmeshloader::WriteFloats(normal, v, &geometry.normals[size_t(v) * 3], 3);
        if (fileTangents)
            indexedmeshloader::WriteFloats(tangent, v, &geometry.tangents[size_t(v) * 3], 3);
        if (weights.pointer)
            indexedmeshloader::WriteFloats(weights, v, kFirstBoneOnly, 4);
    }
    std::unique_ptr<uint16_t[]> indices(new uint16_t[geometry.indexCount]);
    std::memcpy(indices.get(), geometry.indices.data(), size_t(geometry.indexCount) * 2);
    // Both blocks pass to the chunk only here, after the format check, so a false return leaves
    // the chunk as it was.
    chunk.SetVertexData(decl, count, std::move(bytes));
    chunk.SetIndexData(geometry.indexCount, std::move(indices));
    return true;
}

bool LoadE2MeshObject(HolvarIndexedMeshDefinition& lod, HolvarAssetAccessor* accessor, const CXString& path)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor || !accessor->OpenAssetFileForReading(stream, path, 0) || !stream || !stream->IsOpen()) {
        indexedmeshloader::Log(3, CXString::Format("LoadE2MeshObject> Could not read file for %s.", path.Text()));
        return false;
    }
    Zel::MemoryBuffer buffer;
    const bool read = buffer.LoadFromStream(*stream);
    stream = CXAutoReference<CXStreamHolvarAsset>();
    if (!read) {
        indexedmeshloader::Log(3,
                               CXString::Format("LoadE2MeshObject> Could not read memory file for %s.", path.Text()));
        return false;
    }
    buffer.SetName(Zel::String(path.Text()));
    IndexedMeshFile file;
    const bool parsed = ReadIndexedMeshFile(buffer, file);
    // The parsed file is used from here on without the buffer, so nothing in it may point into the
    // buffer's bytes.
    buffer.Clear();
    if (!parsed)
        return false;

    CXString location;
    accessor->GetLocationString(location);
    for (uint32_t i = 0; i < file.chunks.size(); ++i) {
        const IndexedMeshChunk& record = file.chunks[i];
        CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
        if (!BuildChunkGeometry(record.geometry, record.material.name, lod.skinned, *chunk)) {
            indexedmeshloader::Log(3,
                                   CXString::Format("LoadE2MeshObject> %s: Chunk:%d invalid", path.Text(), int32_t(i)));
            return false;
        }
        // Keyed by the record's index, which is also the chunk's place in the level as long as the
        // level had no chunks before the load.
        if (record.geometry.boneName.Length() > 0)
            lod.chunkBoneNames[i] = record.geometry.boneName;
        CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
        CreateChunkMaterial(accessor, path, *material, i, record.material);
        if (record.material.doubleSided)
            chunk->SetIntParam(chunk->GetIntParam() | MeshChunkData::kDoubleSided);
        if (material->GetBlendMode() == MeshRenderMaterial::kMasked ||
            material->GetBlendMode() == MeshRenderMaterial::kBlended)
            chunk->SetFlags(MeshChunkData::kBlendedFlags);
        // The key joins location, path and material name, so "pack/", "body.im" and "skin" give
        // "pack/body.im**skin". Chunks of one file that name the same material get the same key.
        const CXString key =
            CXString::Format("%s%s**%s", location.Text(), path.Text(), record.material.name.TextOrEmpty());
        // The returned material replaces the local one, so the level holds whichever object the
        // sharing gives back. The blend mode is read and the material is filled in before this
        // point.
        material = ShareMeshMaterial(key, material.Get());
        lod.AddChunk(chunk.Get());
        lod.AddMaterial(material.Get());
    }
    lod.bones = std::move(file.bones);
    // The name serves as the map key before the assignment moves the point, since std::move by
    // itself moves nothing.
    for (MeshAttachmentPoint& point : file.attachmentPoints)
        lod.attachmentPoints[point.name] = std::move(point);

    if (lod.skinned) {
        // Vertices start out on bone 0, so a level without bones gets one default bone to make
        // that index valid. This has to come before the weight pass.
        if (lod.bones.empty())
            lod.bones.emplace_back();
        ConfigureMeshVertexWeights(lod);
    }
    // Cleared only after the weight pass, which must still find the influences and the chunks'
    // default bones in the level. Unskinned levels drop them as well.
    for (MeshBone& bone : lod.bones)
        bone.influences.clear();
    lod.chunkBoneNames.clear();

    lod.triangleCount = 0;
    for (uint32_t i = 0; i < lod.GetChunkCount(); ++i) {
        MeshChunkData* chunk = lod.GetChunk(i);
        // Three indexes make a triangle and a remainder is not counted: 7 indexes add 2.
        lod.triangleCount += chunk->GetIndexCount() / 3;
        chunk->SetFloatParam(ComputeChunkUVScale(chunk));
    }
    // A large count is only logged and the load still succeeds; 17 chunks are the first to be
    // reported.
    if (lod.GetChunkCount() > indexedmeshloader::kManyChunks)
        indexedmeshloader::Log(2, CXString::Format("LoadE2MeshObject> %d chunks in IM.txt file: %s",
                                                   int32_t(lod.GetChunkCount()), path.Text()));
    return true;
}
