#include "resource/MeshResourceServices.h"

#include "chunks/IndexedMeshFile.h"
#include "files/HolvarAssetAccessor.h"
#include "interface/VertexDecl.h"
#include "io/ZelMemoryBuffer.h"
#include "results/VoskLogContext.h"
#include "system/VoskLog.h"
#include "streams/CXStream.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<MeshResourceServices*> gMeshResourceServices{nullptr};

void MeshAppendFloats(std::vector<uint8_t>& out, const float* values, size_t n)
{
    const size_t at = out.size();
    out.resize(at + n * 4);
    std::memcpy(out.data() + at, values, n * 4);
}

// One indexed-mesh chunk as interleaved vertices of the standard formats:
// position, normal, (tangent,) first texture coordinates.
bool MeshChunkFromFile(const IndexedMeshChunk& in, MeshChunk& out)
{
    const IndexedMeshGeometry& g = in.geometry;
    const bool tangents = g.tangents.size() >= size_t(g.vertexCount) * 3;
    static const Zel::PString plain("S0_P3fN3fT02f");
    static const Zel::PString withTangents("S0_P3fN3fTg3fT02f");
    out.format = tangents ? withTangents : plain;
    if (!out.GetDecl() || g.positions.size() < size_t(g.vertexCount) * 3 || g.normals.size() < size_t(g.vertexCount) * 3)
        return false;
    out.stride = uint32_t(out.GetDecl()->GetStream(0).stride);
    out.vertexCount = g.vertexCount;
    out.vertices.reserve(size_t(g.vertexCount) * out.stride);
    const uint32_t sets = g.texCoordSets ? g.texCoordSets : 1;
    for (uint32_t i = 0; i < g.vertexCount; ++i) {
        MeshAppendFloats(out.vertices, &g.positions[size_t(i) * 3], 3);
        MeshAppendFloats(out.vertices, &g.normals[size_t(i) * 3], 3);
        if (tangents)
            MeshAppendFloats(out.vertices, &g.tangents[size_t(i) * 3], 3);
        float uv[2] = {0, 0};
        if (g.texCoords.size() >= (size_t(i) * sets + 1) * 2)
            std::memcpy(uv, &g.texCoords[size_t(i) * sets * 2], sizeof uv);
        MeshAppendFloats(out.vertices, uv, 2);
    }
    out.indices = g.indices;
    auto material = CXAutoReference<MeshMaterial>::Adopt(new MeshMaterial);
    material->name = in.material.name;
    material->doubleSided = in.material.doubleSided;
    std::memcpy(material->diffuse, in.material.diffuse, sizeof material->diffuse);
    static const Zel::PString texture0("texture0");
    for (const IndexedMeshTexture& t : in.material.textures) {
        material->textures.push_back(MeshMaterial::Texture{texture0, t.fileName});
        break; // the first texture is the diffuse one
    }
    out.material = material;
    out.intParam = in.material.doubleSided ? MeshChunk::kParamDoubleSided : 0;
    return true;
}

} // namespace

CXAutoReference<MeshLOD> MeshResourceServices::ReadIndexedMesh(HolvarAssetAccessor& accessor, const CXString& subPath,
                                                               bool loadAnimationData)
{
    Zel::MemoryBuffer memory;
    memory.SetName(Zel::String(subPath.Text()));
    std::unique_ptr<CXStream> stream = accessor.OpenForReading(subPath, 0);
    if (!stream || !memory.LoadFromStream(*stream)) {
        VoskLog::LogToCurrent(3, CXString::Format("MeshResourceServices::ReadIndexedMesh> cannot read %s", subPath.Text()).Text());
        return {};
    }
    IndexedMeshFile file;
    if (!ReadIndexedMeshFile(memory, file))
        return {};
    auto lod = CXAutoReference<MeshLOD>::Adopt(new MeshLOD);
    lod->name = Zel::PString(subPath.Text());
    lod->loadAnimationData = loadAnimationData;
    lod->boneCount = uint32_t(file.bones.size());
    for (const IndexedMeshChunk& c : file.chunks) {
        MeshChunk chunk;
        if (MeshChunkFromFile(c, chunk))
            lod->chunks.push_back(std::move(chunk));
    }
    return lod;
}

bool MeshResourceServices::ReadLODList(MeshGeometry&, HolvarAssetAccessor&, const CXString& textPath, bool)
{
    VoskLog::LogToCurrent(3, CXString::Format("MeshResourceServices::ReadLODList> no LOD list reader for %s", textPath.Text()).Text());
    return false;
}

void MeshResourceServices::Upload(MeshGeometry&) {}

int32_t MeshResourceServices::GetLoadState(const MeshGeometry&)
{
    return 1;
}

void MeshResourceServices::Install(MeshResourceServices* services)
{
    gMeshResourceServices.store(services);
}

MeshResourceServices& MeshResourceServices::Get()
{
    static MeshResourceServices base;
    MeshResourceServices* installed = gMeshResourceServices.load();
    return installed ? *installed : base;
}
