/*
 * Converts influences stored per bone into weights and indexes stored per vertex. The first pass
 * gathers a map from bone name to weight for every vertex, the second fills empty maps, trims
 * large ones and marks the bones used, and the third writes the vertex elements. Bad influences
 * are found in the first pass, before the level is changed. A fault in the third pass leaves
 * earlier chunks written and bones marked, but the skin-weights flag is not set.
 */
#include "meshes/MeshSkinWeights.h"

#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cstring>
#include <map>
#include <vector>

namespace meshskinweights {

using VertexMap = std::map<Zel::PString, float, MeshNameLess>;

void Fail(const char* text)
{
    VoskLog::LogToCurrent(3, text);
}

// Keeps the four strongest entries: each goes into the first slot it
// strictly outweighs, the slots after it moving down and the last falling out.
void KeepStrongest(VertexMap& map)
{
    struct Slot
    {
        Zel::PString name;
        float weight = 0.0f;
    } slots[kMaxBonesPerVertex];
    for (const auto& [name, weight] : map) {
        for (uint32_t k = 0; k < kMaxBonesPerVertex; ++k) {
            if (weight > slots[k].weight) {
                // Runs from the end so that no slot is overwritten before it has been moved down.
                for (uint32_t j = kMaxBonesPerVertex - 1; j > k; --j)
                    slots[j] = slots[j - 1];
                slots[k] = Slot{name, weight};
                break;
            }
        }
    }
    // The slots hold copies, so the map can be emptied and refilled, which puts the survivors back
    // in name order.
    map.clear();
    for (const Slot& slot : slots)
        map[slot.name] += slot.weight;
}

} // namespace meshskinweights

void ConfigureMeshVertexWeights(HolvarIndexedMeshDefinition& lod)
{
    using meshskinweights::VertexMap;
    const uint32_t chunkCount = lod.GetChunkCount();
    std::vector<std::vector<VertexMap>> maps(chunkCount);
    for (uint32_t c = 0; c < chunkCount; ++c) {
        const MeshChunkData* chunk = lod.GetChunk(c);
        // A chunk without vertex bytes keeps an empty list, so any vertex index aimed at it fails
        // the range check below.
        if (chunk->GetVertexBytes())
            maps[c].resize(chunk->GetVertexCount());
    }
    for (const MeshBone& bone : lod.bones) {
        for (const MeshInfluence& influence : bone.influences) {
            if (influence.chunk >= chunkCount) {
                meshskinweights::Fail("ConfigureMeshVertexWeights> bad chunk");
                return;
            }
            std::vector<VertexMap>& vertices = maps[influence.chunk];
            // Weights run parallel to the vertices and must be at least as many.
            for (size_t w = 0; w < influence.vertices.size(); ++w) {
                if (influence.vertices[w] >= vertices.size()) {
                    meshskinweights::Fail("ConfigureMeshVertexWeights> bad index");
                    return;
                }
                // A bone that names the same vertex twice adds up: 0.25 and 0.25 give 0.5. Zero,
                // negative and NaN weights leave no entry.
                if (influence.weights[w] > 0.0f)
                    vertices[influence.vertices[w]][bone.name] += influence.weights[w];
            }
        }
    }

    // The first bone without a parent is the root; if every bone has one, the first bone stands
    // in.
    Zel::PString root = lod.bones.empty() ? Zel::PString() : lod.bones.front().name;
    for (const MeshBone& bone : lod.bones)
        if (bone.parent.Length() == 0) {
            root = bone.name;
            break;
        }
    bool influenced = false;
    for (uint32_t c = 0; c < chunkCount; ++c) {
        const auto named = lod.chunkBoneNames.find(c);
        const Zel::PString fallback = named != lod.chunkBoneNames.end() ? named->second : root;
        for (VertexMap& map : maps[c]) {
            // Following the fallback bone doesn't count as being influenced, so a level with only
            // such vertices never gets its flag set here.
            if (map.empty()) {
                map[fallback] = 1.0f;
            } else {
                influenced = true;
                // Trimming comes before the marking below, so a bone that loses its place on every
                // vertex isn't marked as used on their account.
                if (map.size() > kMaxBonesPerVertex)
                    meshskinweights::KeepStrongest(map);
            }
            for (const auto& entry : map) {
                const int32_t at = lod.FindBone(entry.first);
                if (at >= 0)
                    lod.bones[size_t(at)].used = true;
            }
        }
    }

    for (uint32_t c = 0; c < chunkCount; ++c) {
        MeshChunkData* chunk = lod.GetChunk(c);
        if (!chunk->GetVertexBytes())
            continue;
        if (!chunk->GetVertexDecl()) {
            meshskinweights::Fail("ConfigureMeshVertexWeights> null vertex format");
            return;
        }
        // Both elements must have four components, because the copies below write four floats and
        // four bytes for each vertex.
        if (chunk->GetElementComponents(VIT_Weightsf) != 4) {
            meshskinweights::Fail("ConfigureMeshVertexWeights> bad vertex format: missing weights");
            return;
        }
        if (chunk->GetElementComponents(VIT_WeightIndex) != 4) {
            meshskinweights::Fail("ConfigureMeshVertexWeights> bad vertex format: missing bone indexes");
            return;
        }
        const E2::ElementCursor weights = chunk->GetVertexElement(VIT_Weightsf);
        const E2::ElementCursor indexes = chunk->GetVertexElement(VIT_WeightIndex);
        for (uint32_t v = 0; v < chunk->GetVertexCount(); ++v) {
            float w[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            uint8_t b[4] = {0, 0, 0, 0};
            VertexMap& map = maps[c][v];
            float sum = 0.0f;
            for (const auto& entry : map)
                sum += entry.second;
            // Protects the division by the sum; the negated comparison catches NaN as well.
            if (map.empty() || !(sum > 0.0f)) {
                map.clear();
                map[Zel::PString()] = 1.0f;
                sum = 1.0f;
            }
            uint32_t k = 0;
            for (const auto& [name, weight] : map) {
                if (k == kMaxBonesPerVertex)
                    break;
                const int32_t bone = lod.FindBone(name);
                // Compared as signed, so a negative result for an unknown bone passes here and
                // becomes index 0 below.
                if (bone > int32_t(kMaxSkinBoneIndex)) {
                    VoskLog::LogToCurrent(3, CXString::Format("ConfigureMeshVertexWeights> bone %d of %s is past "
                                                              "index %u and cannot weight a vertex",
                                                              bone, lod.GetName().Text(), kMaxSkinBoneIndex)
                                                 .Text());
                    return;
                }
                // Weights are scaled to add up to 1: 0.6 and 0.2 sum to 0.8 and become 0.75 and
                // 0.25, with the other two slots at 0.
                w[k] = weight / sum;
                b[k] = uint8_t(bone < 0 ? 0 : bone);
                ++k;
            }
            for (; k < kMaxBonesPerVertex; ++k)
                w[k] = 0.0f;
            // The stride steps over whatever else shares the vertex, and the offset is widened
            // first so that it can't overflow 32 bits where size_t is 64.
            std::memcpy(weights.pointer + size_t(v) * size_t(weights.stride), w, sizeof w);
            std::memcpy(indexes.pointer + size_t(v) * size_t(indexes.stride), b, sizeof b);
        }
    }
    if (influenced)
        lod.hasSkinWeights = true;
}
