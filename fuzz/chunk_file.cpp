// Indexed-mesh chunk files (".im") as assets bring them: whatever the bytes,
// the reader stays inside the buffer, and what it accepts is consistent: every
// array has the size its counts give and every index names a vertex.

#include "FuzzSupport.h"
#include "chunks/ChunkFile.h"
#include "chunks/IndexedMeshFile.h"
#include "meshes/IndexedMeshLoader.h"

#include <cstring>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Zel::MemoryBuffer buffer;
    if (!buffer.Wrap(data, uint32_t(size)))
        return 0;
    buffer.SetName(Zel::String("fuzz.im"));
    IndexedMeshFile mesh;
    if (ReadIndexedMeshFile(buffer, mesh)) {
        for (const IndexedMeshChunk& chunk : mesh.chunks) {
            const IndexedMeshGeometry& g = chunk.geometry;
            VFUZZ_CHECK(g.vertexCount > 0 && g.indexCount > 0);
            VFUZZ_CHECK(g.positions.size() == size_t(g.vertexCount) * 3);
            VFUZZ_CHECK(g.texCoords.size() == size_t(g.vertexCount) * 2 * g.texCoordSets);
            VFUZZ_CHECK(g.normals.size() == size_t(g.vertexCount) * 3);
            VFUZZ_CHECK(g.indices.size() == g.indexCount);
            VFUZZ_CHECK(g.tangents.empty() || g.tangents.size() == size_t(g.vertexCount) * 3);
            for (uint16_t index : g.indices)
                VFUZZ_CHECK(index < g.vertexCount);
            // Everything read came out of the file's bytes.
            VFUZZ_CHECK(uint64_t(g.vertexCount) * 32 <= size);
            // The vertex blocks the loader makes of it hold every vertex.
            for (bool skinned : {false, true}) {
                auto built = MeshChunkData::Create();
                VFUZZ_CHECK(BuildChunkGeometry(g, chunk.material.name, skinned, *built));
                VFUZZ_CHECK(built->GetVertexCount() == g.vertexCount && built->GetIndexCount() == g.indexCount);
                VFUZZ_CHECK(built->GetStride() >= 12 + 12 + 8 * g.texCoordSets);
            }
        }
        VFUZZ_CHECK(mesh.bones.size() <= 1024);
    }
    // The string form alone: never past the end, never more than it stated.
    buffer.Seek(0, 0);
    std::string text;
    const bool whole = chunkfile::ReadPaddedString(buffer, text);
    VFUZZ_CHECK(buffer.Position() <= size);
    VFUZZ_CHECK(text.size() <= size);
    // A string that falls short ends at the end of the data, unless its header
    // is missing (nothing read) or its UTF-16 bytes were cut at 2046 first.
    uint32_t header = 0;
    if (size >= 4)
        std::memcpy(&header, data, 4);
    VFUZZ_CHECK(whole || size < 4 || buffer.Position() == size ||
                ((header & chunkfile::kWideStringBit) && buffer.Position() == 4 + chunkfile::kMaxWideBytes));
    return 0;
}
