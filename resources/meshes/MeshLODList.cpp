/*
 * Builds a mesh's table of detail levels from a configuration text and brings the bones of
 * neighbouring levels into line. LoadE2MeshObjectLMTXT gathers the levels in a local list, loading
 * each through LoadE2MeshObject, and touches the table only after every load succeeded, so a
 * failure leaves the table as it was. The list is sorted by rising detail and then read backwards
 * to fill the table. NormaliseMeshBones may change both levels of a pair, so it has to run before
 * the levels are shared.
 */
#include "meshes/MeshLODList.h"

#include "config/ConfigNode.h"
#include "config/ConfigParser.h"
#include "files/HolvarAssetAccessor.h"
#include "helpers/KOBTextHelpers.h"
#include "io/ZelMemoryBuffer.h"
#include "meshes/IndexedMeshLoader.h"
#include "meshes/MeshSkinWeights.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStreamHolvarAsset.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace meshlodlist {

void Log(const CXString& text)
{
    VoskLog::LogToCurrent(3, text.Text());
}

float NodeValue(const ConfigNode& node)
{
    switch (node.GetKind()) {
    case ConfigNode::KindInt:
        return float(node.GetInt());
    case ConfigNode::KindFloat:
        return node.GetFloat();
    case ConfigNode::KindString:
        // A quoted value such as "0.25" arrives as a string. Text that does not begin with a
        // number gives 0, the same as an absent value.
        return float(std::strtod(node.GetString().TextOrEmpty(), nullptr));
    default:
        return 0.0f;
    }
}

struct Level
{
    float detail = 0.0f;
    CXAutoReference<HolvarIndexedMeshDefinition> lod;
};

} // namespace meshlodlist

bool LoadE2MeshObjectLMTXT(MeshLODTable& mesh, HolvarAssetAccessor* accessor, const CXString& listPath, bool skinned)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor || !accessor->OpenAssetFileForReading(stream, listPath, 0) || !stream || !stream->IsOpen()) {
        meshlodlist::Log(CXString::Format("LoadE2MeshObjectLMTXT> unable to open file: %s", listPath.Text()));
        return false;
    }
    Zel::MemoryBuffer buffer;
    // The size is tested before the read, so an oversized list is never brought into memory;
    // exactly 65536 bytes still pass.
    const bool read = stream->GetSize() <= kMaxLMTXTBytes && buffer.LoadFromStream(*stream);
    stream = CXAutoReference<CXStreamHolvarAsset>();
    ConfigParser parser;
    if (!read || parser.ParseStream(listPath.Text(), buffer) != ConfigParser::ResultOK || !parser.GetRoot()) {
        meshlodlist::Log(
            CXString::Format("LoadE2MeshObjectLMTXT> unable to parse Zel ConfigData file: %s", listPath.Text()));
        return false;
    }

    // The list's path without its last component, to which each level's file name is appended.
    CXString folder = listPath;
    CXString removed;
    folder.RemoveLastPathComponent(removed);
    std::vector<meshlodlist::Level> levels;
    const ConfigNode* root = parser.GetRoot();
    for (uint32_t i = 0; i < root->GetChildCount(); ++i) {
        const ConfigNode* entry = root->GetChild(i);
        if (!entry || !(entry->GetName() == Zel::PString("mesh")))
            continue;
        const ConfigNode* name = entry->FindChild("name");
        const Zel::PString text = name ? name->GetString() : Zel::PString();
        // The name comes from the asset: one that is absolute or climbs out
        // with ".." names no file of it.
        const CXString canonical = KOBCanonicalPath(text.TextOrEmpty(), false);
        const CXString inside = HolvarBaseSpec::MakeFilePath(canonical.Text());
        // One refused name fails the whole list; the level is not just left out.
        if (inside.IsEmpty()) {
            meshlodlist::Log(CXString::Format("LoadE2MeshObjectLMTXT> refused mesh name '%s' in %s", text.TextOrEmpty(),
                                              listPath.Text()));
            return false;
        }
        CXString file = folder;
        file.AppendPathComponent(inside.Text());
        CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(file);
        // Has to be set before the load, which chooses the vertex formats and runs the weight pass
        // by it.
        lod->skinned = skinned;
        if (!LoadE2MeshObject(*lod, accessor, file))
            return false;
        levels.push_back(meshlodlist::Level{meshlodlist::NodeValue(*entry), lod});
    }
    if (levels.empty()) {
        meshlodlist::Log(CXString::Format("LoadE2MeshObjectLMTXT> no 'mesh' keys found in Zel ConfigData file: %s",
                                          listPath.Text()));
        return false;
    }
    if (levels.size() > kManyLODs)
        meshlodlist::Log(CXString::Format("LoadE2MeshObjectLMTXT> %d LODs in LM.txt file: %s", int32_t(levels.size()),
                                          listPath.Text()));
    // Details 1.0 and 0.25 sort to 0.25, 1.0, and the loop below reads from the end, so 1.0
    // becomes level 0. The sort is stable, so of two equal details the one later in the file comes
    // first in the table.
    std::stable_sort(levels.begin(), levels.end(),
                     [](const meshlodlist::Level& a, const meshlodlist::Level& b) { return a.detail < b.detail; });

    const uint32_t n = uint32_t(levels.size());
    // No placeholder levels are asked for, because the loop fills every entry.
    mesh.SetLODCount(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        const meshlodlist::Level& level = levels[n - 1 - i];
        mesh.SetLOD(i, level.lod.Get(), FLT_MAX);
        if (i + 1 < n) {
            // Replaces the FLT_MAX just set for every level but the last. Detail 1.0 gives 50 and
            // 0.25 gives 200; a detail of 0 or less is raised to 0.001 and gives 50000, which
            // avoids a division by zero.
            mesh.SetLODDistance(i, 50.0f / std::max(level.detail, 0.001f));
            // The more detailed level is passed as a. The list that b takes over here goes on into
            // the next pair, where b stands as a.
            NormaliseMeshBones(level.lod.Get(), levels[n - 2 - i].lod.Get());
        }
    }
    return true;
}

void NormaliseMeshBones(HolvarIndexedMeshDefinition* a, HolvarIndexedMeshDefinition* b)
{
    if (!a || !b || !a->skinned || !b->skinned)
        return;
    bool grew = false, changed = false;
    // Entry k is the place in a's list of b's bone k. With a = {root, arm} and b = {arm, hand},
    // arm is found at 1 and hand is appended at 2, so remap is {1, 2}, and vertex bytes 0 and 1
    // become 1 and 2.
    std::vector<uint32_t> remap(b->bones.size());
    for (size_t k = 0; k < b->bones.size(); ++k) {
        int32_t at = a->FindBone(b->bones[k].name);
        if (at < 0) {
            a->bones.push_back(b->bones[k]);
            at = int32_t(a->bones.size() - 1);
            grew = true;
        }
        remap[k] = uint32_t(at);
        // Stays false while b's bones already stand at the same places in a's list, and the vertex
        // bytes then need no rewriting.
        if (remap[k] != k)
            changed = true;
    }
    if (changed) {
        for (uint32_t c = 0; c < b->GetChunkCount(); ++c) {
            MeshChunkData* chunk = b->GetChunk(c);
            if (!chunk->GetVertexDecl()) {
                meshlodlist::Log(CXString("NormaliseMeshBones> null vertex format"));
                return;
            }
            // The loop below rewrites four one-byte indexes a vertex, so a format with any other
            // count is turned down.
            if (chunk->GetElementComponents(VIT_WeightIndex) != 4) {
                meshlodlist::Log(CXString("NormaliseMeshBones> bad vertex format: missing bone indexes"));
                return;
            }
            const E2::ElementCursor indexes = chunk->GetVertexElement(VIT_WeightIndex);
            // A chunk whose vertex block is absent has nothing to rewrite.
            if (!indexes.pointer)
                continue;
            for (uint32_t v = 0; v < chunk->GetVertexCount(); ++v) {
                uint8_t* slots = indexes.pointer + size_t(v) * size_t(indexes.stride);
                for (int s = 0; s < 4; ++s) {
                    // An index past b's own list has no entry in remap and is left as it is. The
                    // weights are not looked at, so slots of zero weight are remapped too.
                    if (slots[s] >= remap.size())
                        continue;
                    // A bone past 255 cannot be named by a vertex byte.
                    if (remap[slots[s]] > kMaxSkinBoneIndex) {
                        meshlodlist::Log(CXString::Format("NormaliseMeshBones> bone %u of %s is past index %u",
                                                          remap[slots[s]], b->GetName().Text(), kMaxSkinBoneIndex));
                        return;
                    }
                    slots[s] = uint8_t(remap[slots[s]]);
                }
            }
        }
    }
    // Also needed when a only grew. The records are copied whole, so for a name in both lists b
    // takes a's bone data and not just its position.
    if (grew || changed)
        b->bones = a->bones;
}
