/*
 * Parses an indexed mesh file into an IndexedMeshFile, front to back over one shared buffer
 * cursor. After the file header and the info chunk come as many mesh chunks as the info states,
 * each a material, then a geometry, then an optional NINF block. Bones and attachment points
 * follow if the stated file length leaves room for them. A failure up to the last mesh chunk fails
 * the whole read; after that point the results of the chunk readers are not checked, and leftover
 * bytes only set a flag. Counts from the file are held against a fixed limit or the bytes left
 * before they size an array.
 */
#include "chunks/IndexedMeshFile.h"

#include "chunks/ChunkFile.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cmath>
#include <cstring>

using namespace chunkfile;

namespace {

constexpr uint32_t kZIRF = Tag("ZIRF");
constexpr uint32_t kIDXM = Tag("IDXM");
constexpr uint32_t kINFO = Tag("INFO");
constexpr uint32_t kCHNK = Tag("CHNK");
constexpr uint32_t kMATL = Tag("MATL");
constexpr uint32_t kGEOM = Tag("GEOM");
constexpr uint32_t kNINF = Tag("NINF");
constexpr uint32_t kINFL = Tag("INFL");
constexpr uint32_t kSKEL = Tag("SKEL");
constexpr uint32_t kBONE = Tag("BONE");
constexpr uint32_t kATCH = Tag("ATCH");
constexpr uint32_t kPMIN = Tag("PMIN");

constexpr uint32_t kMaxProperties = 1024;
constexpr uint32_t kMaxBones = 1024;
// A skeleton deeper than this is not a skeleton; the bound keeps the
// recursion off the end of the stack.
constexpr uint32_t kMaxBoneDepth = 256;
// Greatest distance from the origin that a vertex may have before the geometry is refused.
constexpr float kMaxPositionLength = 5000.0f;

const char* PathOf(const Zel::MemoryBuffer& buffer)
{
    return buffer.GetName().Text();
}

void Log(int32_t level, const CXString& text)
{
    VoskLog::LogToCurrent(level, text.Text());
}

double Version(uint32_t version)
{
    return double(version) / 100.0;
}

// The position where a chunk's body ends: after its length field + length.
uint64_t EndAfterLength(const Zel::MemoryBuffer& buffer, uint32_t length)
{
    // Counts from the cursor, so it must be called right after the length was read and before the
    // version. The sum is 64-bit, so a length near 4 GiB does not wrap.
    return uint64_t(buffer.Position()) + length;
}

// Only ever clears whole, never sets it. The caller starts with true, reads several strings and
// tests the flag once; the return value covers all strings so far, not just this one.
bool ReadString(Zel::MemoryBuffer& buffer, std::string& out, bool& whole)
{
    if (!ReadPaddedString(buffer, out))
        whole = false;
    return whole;
}

void ReadColour(Zel::MemoryBuffer& buffer, float (&colour)[4])
{
    for (int i = 0; i < 3; ++i)
        colour[i] = ReadF32(buffer);
    // The file stores three components; the fourth is filled in and takes no bytes.
    colour[3] = 1.0f;
}

// Keeps what follows the last slash or backslash and lowers ASCII letters only, whatever the
// locale: "Textures\Wood.DDS" gives "wood.dds". The scan starts at 1, so a separator in first
// place is kept when it is the only one.
Zel::PString TextureFileName(const std::string& path)
{
    size_t from = 0;
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\')
            from = i + 1;
    std::string name = path.substr(from);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return Zel::PString(name.c_str(), uint32_t(name.size()));
}

// Serves normals and tangents alike; they differ only in the fallback direction. On too little
// data it returns before out is touched.
bool ReadNormals(Zel::MemoryBuffer& buffer, uint32_t count, std::vector<float>& out, const float (&fallback)[3])
{
    if (!Holds(buffer, uint64_t(count) * 12))
        return false;
    out.resize(size_t(count) * 3);
    for (uint32_t v = 0; v < count; ++v) {
        float n[3];
        for (float& c : n)
            c = ReadF32(buffer);
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The negated comparison also catches a NaN length. A vector too short to give a direction
        // is replaced by the fallback, and length becomes 1 so the division below leaves that as
        // it is; (0, 0, 2) is simply scaled to (0, 0, 1).
        if (std::isnan(n[0]) || std::isnan(n[1]) || std::isnan(n[2]) || !(length >= 0.01f)) {
            std::memcpy(n, fallback, sizeof n);
            length = 1.0f;
        }
        for (int c = 0; c < 3; ++c)
            out[size_t(v) * 3 + c] = n[c] / length;
    }
    return true;
}

// Rows are the rotated axes; the quaternion comes out unit.
void MatrixToQuaternion(const float (&m)[9], float (&q)[4])
{
    // The branches pick the component to take from the diagonal so that s, the divisor, stays well
    // away from zero for a rotation matrix. Identity has trace 3, so s is 4 and q is (0, 0, 0, 1).
    // A half turn about x has diagonal (1, -1, -1) and trace -1, so the second branch runs, s is 4
    // again and q is (1, 0, 0, 0).
    const float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (m[5] - m[7]) / s;
        q[1] = (m[6] - m[2]) / s;
        q[2] = (m[1] - m[3]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        const float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2.0f;
        q[3] = (m[5] - m[7]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[1] + m[3]) / s;
        q[2] = (m[6] + m[2]) / s;
    } else if (m[4] > m[8]) {
        const float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2.0f;
        q[3] = (m[6] - m[2]) / s;
        q[0] = (m[1] + m[3]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[5] + m[7]) / s;
    } else {
        const float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2.0f;
        q[3] = (m[1] - m[3]) / s;
        q[0] = (m[6] + m[2]) / s;
        q[1] = (m[5] + m[7]) / s;
        q[2] = 0.25f * s;
    }
    // A matrix that is no rotation can give a zero, infinite or NaN length; the result is then the
    // identity quaternion.
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f && std::isfinite(length))
        for (float& c : q)
            c /= length;
    else
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
}

// Uses the same row layout as MatrixToQuaternion: a quarter turn about z, q = (0, 0, 0.707,
// 0.707), gives a first row of about (0, 1, 0). The input is not normalised here, so it has to be
// unit for the result to be a pure rotation. All zeros give the identity matrix.
void QuaternionToMatrix3(const float (&q)[4], float (&m)[9])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                           2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                           2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
    std::memcpy(m, rows, sizeof rows);
}

} // namespace

bool ReadInfoChunk(Zel::MemoryBuffer& buffer, uint32_t (&info)[16])
{
    // Words that an older version does not store stay 0.
    std::memset(info, 0, sizeof info);
    if (!ReadTag(buffer, kINFO)) {
        Log(3, CXString::Format("ReadInfoChunk> %s: No Chunk Info Header (\"INFO\") found in file.", PathOf(buffer)));
        return false;
    }
    SkipU32(buffer);
    const uint32_t version = buffer.ReadU32();
    if (version < 100 || version > 104) {
        Log(3, CXString::Format("ReadInfoChunk> %s: Incompatible Chunk Info file version %.2f - expected %.2f",
                                PathOf(buffer), Version(version), 1.04));
        return false;
    }
    // Versions 100 and 101 hold 8 words, 102 and 103 hold 10, and 104 holds 16. Even the shortest
    // form reaches info[7], which ReadIndexedMeshFile takes as its chunk count.
    const uint32_t words = version <= 101 ? 8 : version <= 103 ? 10 : 16;
    for (uint32_t i = 0; i < words; ++i)
        info[i] = buffer.ReadU32();
    return true;
}

bool ReadMaterialChunk(Zel::MemoryBuffer& buffer, IndexedMeshMaterial& material)
{
    const char* path = PathOf(buffer);
    if (!ReadTag(buffer, kMATL)) {
        Log(3, CXString::Format("ReadMaterialChunk> %s: No Material Definition Header (\"MATL\") found in file", path));
        return false;
    }
    SkipU32(buffer);
    const uint32_t version = buffer.ReadU32();
    if (version != 102 && version != 103) {
        Log(3, CXString::Format(
                   "ReadMaterialChunk> %s: Incompatible Material Definition file version %.2f - expected %.2f to %.2f",
                   path, Version(version), 1.02, 1.03));
        return false;
    }
    const CXString corrupt = CXString::Format("ReadMaterialChunk> %s: corrupt file", path);
    // Gathers the outcome of each string read below; it is tested once, at the end.
    bool whole = true;
    std::string text;
    ReadString(buffer, text, whole);
    material.name = Zel::PString(text.c_str(), uint32_t(text.size()));
    const uint32_t properties = buffer.ReadU32();
    // Bounds the loop before it starts. A count above zero with no bytes left is refused, while
    // zero properties at the end of the data pass this check.
    if (properties > kMaxProperties || (properties != 0 && buffer.Remaining() == 0)) {
        Log(3, corrupt);
        return false;
    }
    for (uint32_t i = 0; i < properties; ++i) {
        if (buffer.Remaining() == 0) {
            Log(3, corrupt);
            return false;
        }
        // A property is a pair of strings. Both are read only to bring the cursor to the next
        // field; text is overwritten each time.
        ReadString(buffer, text, whole);
        ReadString(buffer, text, whole);
    }
    material.doubleSided = buffer.ReadU32() != 0;
    material.opacity = ReadF32(buffer);
    ReadColour(buffer, material.colourA);
    ReadColour(buffer, material.diffuse);
    ReadColour(buffer, material.specular);
    ReadColour(buffer, material.colourD);
    // Halves the three stored components and leaves the fourth at 1: a stored 0.8 becomes 0.4.
    for (int i = 0; i < 3; ++i)
        material.colourD[i] *= 0.5f;
    material.specularPower = ReadF32(buffer);
    // Version 102 has these fields too, so they must be read to keep the cursor in step, but their
    // values are dropped. The power set to 0 here is raised to 10 by the minimum below.
    if (version == 102) {
        std::memset(material.specular, 0, sizeof material.specular);
        material.specularPower = 0.0f;
    }
    if (material.specularPower < 10.0f)
        material.specularPower = 10.0f;
    const uint32_t textures = buffer.ReadU32();
    // Each texture takes at least 12 bytes: a count the rest of the file
    // cannot hold is corrupt before anything is made for it.
    if (textures != 0 && !Holds(buffer, uint64_t(textures) * 12)) {
        Log(3, corrupt);
        return false;
    }
    material.textures.clear();
    for (uint32_t i = 0; i < textures; ++i) {
        if (buffer.Remaining() == 0) {
            Log(3, corrupt);
            return false;
        }
        IndexedMeshTexture texture;
        texture.type = buffer.ReadU32();
        ReadString(buffer, text, whole);
        texture.fileName = TextureFileName(text);
        texture.amount = ReadF32(buffer);
        material.textures.push_back(texture);
    }
    // A string cut short leaves the cursor at the end of the data, where later numbers read as 0,
    // so the material filled in so far must not be used.
    if (!whole) {
        Log(3, corrupt);
        return false;
    }
    return true;
}

bool ReadGeometryChunk(Zel::MemoryBuffer& buffer, IndexedMeshGeometry& geometry, uint32_t index, bool& empty)
{
    const char* path = PathOf(buffer);
    empty = false;
    if (!ReadTag(buffer, kGEOM)) {
        Log(3, CXString::Format("ReadGeometryChunk> %s: No Chunk Geometry Header (\"GEOM\") found in file, chunk:%u",
                                path, index));
        return false;
    }
    const uint32_t length = buffer.ReadU32();
    // Taken before the version is read, because the length includes it.
    const uint64_t end = EndAfterLength(buffer, length);
    const uint32_t version = buffer.ReadU32();
    if (version < 101 || version > 201) {
        Log(3, CXString::Format(
                   "ReadGeometryChunk> %s: Incompatible Chunk Geometry file version %.2f - expected %.2f, chunk:%u",
                   path, Version(version), 2.01, index));
        return false;
    }
    geometry.version = version;
    // Only the low five bits count, and they must be zero or a single set bit: 4 passes, 3 is
    // refused.
    const uint32_t type = buffer.ReadU32() & 0x1F;
    if (type != 0 && type != 1 && type != 2 && type != 4 && type != 8 && type != 16) {
        Log(3, CXString::Format("ReadGeometryChunk> %s: Illegal geometry type:%x, chunk:%u", path, type, index));
        return false;
    }
    geometry.type = type;
    // A version below 201 has no flags word, so nothing may be read for it. The zero also turns
    // off the tangent block further down.
    geometry.flags = version >= 201 ? buffer.ReadU32() : 0;
    SkipU32(buffer);
    geometry.vertexCount = buffer.ReadU32();
    const uint32_t second = buffer.ReadU32();
    geometry.indexCount = buffer.ReadU32();
    geometry.extraCount = buffer.ReadU32();
    // Success with empty set. The cursor stays in the middle of the chunk, and ReadChunk moves it
    // on. The second count is used for this test alone.
    if (geometry.vertexCount == 0 || second == 0 || geometry.indexCount == 0) {
        empty = true;
        return true;
    }
    // Only versions 103 to 199 store the number of sets; the others have one, and reading a word
    // for them would shift each later field.
    geometry.texCoordSets = (version >= 103 && version <= 199) ? buffer.ReadU32() : 1;
    if (version >= 102)
        SkipU32(buffer);
    if (version >= 200) {
        std::string bone;
        if (!ReadPaddedString(buffer, bone)) {
            Log(3, CXString::Format("ReadGeometryChunk> %s: Unexpected end of file while reading vertex data", path));
            return false;
        }
        bone = WithoutPrefix(bone, "b.");
        geometry.boneName = Zel::PString(bone.c_str(), uint32_t(bone.size()));
    }
    // Checked before the arrays are sized from the count.
    if (geometry.vertexCount > kMaxMeshChunkVertices) {
        Log(3, CXString::Format("ReadGeometryChunk> %s: %u vertices, more than %u, chunk:%u", path,
                                geometry.vertexCount, kMaxMeshChunkVertices, index));
        return false;
    }
    if (geometry.texCoordSets != 1 && geometry.texCoordSets != 2) {
        Log(3, CXString::Format("Chunk type not supported!!!  TexCoord sets = %d", int32_t(geometry.texCoordSets)));
        return false;
    }
    const uint32_t sets = geometry.texCoordSets;
    // Three floats of position and two per texture coordinate set: 20 bytes for one set, 28 for
    // two. Position and coordinates of a vertex lie together, so the whole block is checked at
    // once before it is read.
    const uint64_t stride = 12 + 8 * uint64_t(sets);
    if (!Holds(buffer, stride * geometry.vertexCount)) {
        Log(3, CXString("Unexpected end of file while reading vertex data"));
        return false;
    }
    geometry.positions.resize(size_t(geometry.vertexCount) * 3);
    geometry.texCoords.resize(size_t(geometry.vertexCount) * 2 * sets);
    for (uint32_t v = 0; v < geometry.vertexCount; ++v) {
        float* p = &geometry.positions[size_t(v) * 3];
        for (int c = 0; c < 3; ++c)
            p[c] = ReadF32(buffer);
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The negated comparison refuses a NaN length, and an infinite one as well.
        if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]) || !(length <= kMaxPositionLength)) {
            Log(3, CXString("Invalid position data"));
            return false;
        }
        for (uint32_t c = 0; c < 2 * sets; ++c)
            geometry.texCoords[size_t(v) * 2 * sets + c] = ReadF32(buffer);
    }
    if (!Holds(buffer, uint64_t(geometry.indexCount) * 2)) {
        Log(3, CXString("Unexpected end of file while reading indices"));
        return false;
    }
    geometry.indices.resize(geometry.indexCount);
    for (uint32_t i = 0; i < geometry.indexCount; ++i) {
        geometry.indices[i] = buffer.ReadU16();
        // Each index must name an existing vertex, so later code can use it to look into
        // positions, normals and texCoords.
        if (geometry.indices[i] >= geometry.vertexCount) {
            Log(3, CXString::Format("Bad index data in geometry chunk:%u at #%d", index, int32_t(i)));
            return false;
        }
    }
    // Straight up the z axis, for vertices whose stored normal gives no direction.
    static const float kUp[3] = {0, 0, 1};
    if (!ReadNormals(buffer, geometry.vertexCount, geometry.normals, kUp)) {
        Log(3, CXString("Unexpected end of file while reading normal data"));
        return false;
    }
    // Versions 104 to 199 keep 4 more bytes per vertex here, which are stepped over so that the
    // blocks behind them line up.
    if (version >= 104 && version <= 199)
        Advance(buffer, uint64_t(geometry.vertexCount) * 4);
    // extraCount items of 12 bytes each are passed without being read.
    Advance(buffer, uint64_t(geometry.extraCount) * 12);
    // Bit 0 of the flags says that tangents follow, one per vertex in the same form as the
    // normals.
    if (geometry.flags & 1) {
        static const float kAlong[3] = {0, 1, 0};
        if (!ReadNormals(buffer, geometry.vertexCount, geometry.tangents, kAlong)) {
            Log(3, CXString("Unexpected end of file while reading tangent data"));
            return false;
        }
    }
    // Goes to the end that the chunk states, wherever reading stopped, so the next tag is looked
    // for at the right place.
    MoveTo(buffer, end);
    return true;
}

bool ReadNinfChunk(Zel::MemoryBuffer& buffer, uint32_t indexCount)
{
    if (!ReadTag(buffer, kNINF))
        return false;
    SkipU32(buffer);
    if (buffer.ReadU32() != 100)
        return false;
    // Twelve bytes for each whole triangle: 36 indices make 12 triangles and 144 bytes. If fewer
    // remain, the cursor stays behind the version and the call still succeeds.
    const uint64_t bytes = uint64_t(indexCount / 3) * 12;
    if (Holds(buffer, bytes))
        Advance(buffer, bytes);
    return true;
}

bool ReadChunk(Zel::MemoryBuffer& buffer, IndexedMeshChunk& chunk, uint32_t index, bool& empty)
{
    const char* path = PathOf(buffer);
    empty = false;
    if (!ReadTag(buffer, kCHNK)) {
        Log(3, CXString::Format("ReadChunk> %s: No Chunk header (\"CHNK\") found in file.", path));
        return false;
    }
    const uint32_t length = buffer.ReadU32();
    const uint64_t end = EndAfterLength(buffer, length);
    const uint32_t version = buffer.ReadU32();
    if (version != 100) {
        Log(3, CXString::Format("ReadChunk> %s: Incompatible Chunk file version %.2f - expected %.2f", path,
                                Version(version), 1.00));
        return false;
    }
    SkipU32(buffer);
    // The material always comes before the geometry, and neither reader searches for its tag, so
    // the order of these calls is fixed.
    if (!ReadMaterialChunk(buffer, chunk.material))
        return false;
    if (!ReadGeometryChunk(buffer, chunk.geometry, index, empty))
        return false;
    // An empty geometry stops early, so the length of the enclosing chunk is what finds the next
    // one. A filled chunk does not take this jump: its cursor stays where the geometry or the NINF
    // block ended.
    if (empty) {
        MoveTo(buffer, end);
        return true;
    }
    // The block is optional. Peeking leaves the cursor alone, so another tag here is still there
    // for the next reader.
    if (buffer.Position() < end && PeekTag(buffer, kNINF)) {
        if (!ReadNinfChunk(buffer, chunk.geometry.indexCount))
            return false;
        chunk.hasNinf = true;
    }
    return true;
}

// Reads one bone and then its children by recursion, so mesh.bones lists a parent before its
// children, depth first. A failure anywhere ends the whole walk, but bones already added stay in
// the mesh.
bool ReadBoneChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh, const Zel::PString& parent, uint32_t depth)
{
    if (depth > kMaxBoneDepth || !ReadTag(buffer, kBONE))
        return false;
    SkipU32(buffer);
    const uint32_t version = buffer.ReadU32();
    if (version != 1 && version != 20 && version != 50 && version != 100 && version != 102)
        return false;
    MeshBone bone;
    std::string name;
    if (!ReadPaddedString(buffer, name))
        return false;
    name = WithoutPrefix(name, "b.");
    bone.name = Zel::PString(name.c_str(), uint32_t(name.size()));
    bone.parent = parent;
    for (float& c : bone.position)
        c = ReadF32(buffer);
    float q[4];
    for (float& c : q)
        c = ReadF32(buffer);
    // Stored as a quaternion here, while the influence chunk holds the nine matrix numbers; both
    // end up in bone.rotation.
    QuaternionToMatrix3(q, bone.rotation);
    const uint32_t children = buffer.ReadU32();
    // Limits the total over the whole tree, where the depth check limits a single branch.
    if (mesh.bones.size() >= kMaxBones)
        return false;
    // Copied before the move below, since the children need the name and bone may no longer hold
    // it.
    const Zel::PString self = bone.name;
    mesh.bones.push_back(std::move(bone));
    // The child count needs no limit of its own: a child without its BONE tag fails, so the loop
    // stops when the data runs out.
    for (uint32_t i = 0; i < children; ++i)
        if (!ReadBoneChunk(buffer, mesh, self, depth + 1))
            return false;
    return true;
}

bool ReadInfluenceChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh)
{
    // Bones come in one of two forms: a SKEL tree, or a flat INFL list with vertex weights in
    // which each bone names its parent. With neither tag the call succeeds and the cursor does not
    // move, so the attachment reader can look at the same spot.
    if (PeekTag(buffer, kSKEL)) {
        ReadTag(buffer, kSKEL);
        SkipU32(buffer);
        if (buffer.ReadU32() != 100)
            return false;
        mesh.hasSkeleton = true;
        return ReadBoneChunk(buffer, mesh, Zel::PString(), 0);
    }
    if (!PeekTag(buffer, kINFL))
        return true;
    ReadTag(buffer, kINFL);
    const uint32_t length = buffer.ReadU32();
    const uint64_t end = EndAfterLength(buffer, length);
    if (buffer.ReadU32() != 100)
        return false;
    mesh.hasInfluences = true;
    uint32_t count = buffer.ReadU32();
    if (count >= kMaxBones) {
        Log(3, CXString::Format("HolvarIndexedMeshDefinition::ReadInfluenceChunk> invalid bone count: %d",
                                int32_t(count)));
        // No bones are read for a refused count. The size check at the end then fails, unless the
        // chunk length is 8, just the version and the count.
        count = 0;
    }
    bool sound = true;
    for (uint32_t b = 0; b < count && sound; ++b) {
        MeshBone bone;
        std::string text;
        sound = ReadPaddedString(buffer, text) && sound;
        text = WithoutPrefix(text, "b.");
        bone.name = Zel::PString(text.c_str(), uint32_t(text.size()));
        sound = ReadPaddedString(buffer, text) && sound;
        text = WithoutPrefix(text, "b.");
        bone.parent = text.empty() ? Zel::PString() : Zel::PString(text.c_str(), uint32_t(text.size()));
        for (float& c : bone.position)
            c = ReadF32(buffer);
        // Reads all nine numbers or none; with too few bytes the rotation keeps its initial value.
        if (Holds(buffer, 36))
            for (float& c : bone.rotation)
                c = ReadF32(buffer);
        const uint32_t entries = buffer.ReadU32();
        // An entry takes at least 8 bytes, its chunk number and its weight count, so a count the
        // data cannot hold is refused before the loop.
        if (!Holds(buffer, uint64_t(entries) * 8)) {
            sound = false;
            break;
        }
        for (uint32_t e = 0; e < entries; ++e) {
            MeshInfluence influence;
            influence.chunk = buffer.ReadU32();
            const uint32_t weights = buffer.ReadU32();
            // Twenty bytes per weight: a vertex number, the weight itself and 12 bytes that are
            // skipped. Testing this first keeps the two resizes within what the data can fill.
            if (!Holds(buffer, uint64_t(weights) * 20)) {
                sound = false;
                // Leaves only the entry loop. The bone is still added, and the cleared flag then
                // ends the bone loop.
                break;
            }
            influence.vertices.resize(weights);
            influence.weights.resize(weights);
            for (uint32_t w = 0; w < weights; ++w) {
                influence.vertices[w] = uint16_t(buffer.ReadU32());
                influence.weights[w] = ReadF32(buffer);
                Advance(buffer, 12);
            }
            // An entry without weights is passed over and does not reach the bone.
            if (weights != 0)
                bone.influences.push_back(std::move(influence));
        }
        mesh.bones.push_back(std::move(bone));
    }
    // The bytes used must match the stated length exactly. Bones added before a failure stay in
    // the mesh, and hasInfluences stays set.
    if (!sound || buffer.Position() != end) {
        Log(3, CXString("HolvarIndexedMeshDefinition::ReadInfluenceChunk> Influence Chunk not of reported size or "
                        "error in reading influence chunk"));
        return false;
    }
    return true;
}

bool ReadAttachmentChunk(Zel::MemoryBuffer& buffer, IndexedMeshFile& mesh)
{
    if (!PeekTag(buffer, kATCH))
        return true;
    ReadTag(buffer, kATCH);
    SkipU32(buffer);
    if (buffer.ReadU32() != 100)
        return false;
    const uint32_t count = buffer.ReadU32();
    // A point takes at least its string header and 48 bytes of numbers.
    if (!Holds(buffer, uint64_t(count) * 52))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string path;
        if (!ReadPaddedString(buffer, path))
            return false;
        MeshAttachmentPoint point;
        // The last slash parts the name from its parent path: "a.root/hand:CULL" gives the name
        // "hand" and the parent "root". With no slash the parent is empty.
        const size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
        // Doubled slashes would leave one at the end of the parent: "root//hand" still gives
        // "root".
        while (!parent.empty() && parent.back() == '/')
            parent.pop_back();
        if (name.size() >= 5 && CXString(name.c_str() + name.size() - 5).EqualsTextNoCase(":cull"))
            name.resize(name.size() - 5);
        parent = WithoutPrefix(parent, "a.");
        point.name = Zel::PString(name.c_str(), uint32_t(name.size()));
        point.parent = parent.empty() ? Zel::PString() : Zel::PString(parent.c_str(), uint32_t(parent.size()));
        // The matrix is turned into a quaternion; if fewer than 36 bytes remain, the orientation
        // keeps its initial value.
        if (Holds(buffer, 36)) {
            float m[9];
            for (float& c : m)
                c = ReadF32(buffer);
            MatrixToQuaternion(m, point.orientation);
        }
        for (float& c : point.position)
            c = ReadF32(buffer);
        mesh.attachmentPoints.push_back(std::move(point));
    }
    return true;
}

bool ReadIndexedMeshFile(Zel::MemoryBuffer& buffer, IndexedMeshFile& out)
{
    // Clears what an earlier read left, since the chunk, bone and attachment lists below are only
    // appended to.
    out = IndexedMeshFile();
    const char* path = PathOf(buffer);
    if (!ReadTag(buffer, kZIRF)) {
        Log(3, CXString::Format("LoadE2MeshObject> %s: No Header (\"ZIRF\") found in file.", path));
        return false;
    }
    const uint32_t length = buffer.ReadU32();
    const uint64_t end = EndAfterLength(buffer, length);
    if (!ReadTag(buffer, kIDXM)) {
        Log(3, CXString::Format("LoadE2MeshObject> %s: No Indexed Mesh Header (\"IDXM\") found in file.", path));
        return false;
    }
    if (!ReadInfoChunk(buffer, out.info)) {
        Log(3, CXString::Format("LoadE2MeshObject> %s: Error reading mesh file.", path));
        return false;
    }
    uint32_t n = out.info[7];
    // An empty chunk lowers n and leaves i alone, so i always equals the number of chunks kept.
    // With three chunks and the second empty, i goes 0, 1, 1, 2 while n drops to 2. Each round
    // either raises i, lowers n or returns, so the loop ends.
    for (uint32_t i = 0; i < n;) {
        IndexedMeshChunk chunk;
        bool empty = false;
        if (!ReadChunk(buffer, chunk, i, empty)) {
            Log(3, CXString::Format("LoadE2MeshObject> %s: Chunk:%d invalid", path, int32_t(i)));
            return false;
        }
        if (empty) {
            Log(1, CXString::Format("LoadE2MeshObject> %s: Empty chunk found at %d", path, int32_t(i)));
            ++out.emptyChunks;
            --n;
            continue;
        }
        out.chunks.push_back(std::move(chunk));
        ++i;
    }
    // Both calls drop the result: a mesh with a bad influence or attachment chunk still loads,
    // with whatever was read before the failure. The influences must come first, as that is their
    // order in the file.
    if (buffer.Position() < end)
        ReadInfluenceChunk(buffer, out);
    if (buffer.Position() < end)
        ReadAttachmentChunk(buffer, out);
    // Eight bytes are a tag and a length, the least this block can have.
    if (buffer.Position() < end && Holds(buffer, 8)) {
        const uint32_t at = buffer.Position();
        // The PMIN block is stepped over unread. From a start at 1000 with a length of 40 the
        // cursor goes to 1048: 8 bytes for tag and length, then the body.
        if (ReadTag(buffer, kPMIN))
            MoveTo(buffer, uint64_t(at) + 8 + buffer.ReadU32());
        else
            MoveTo(buffer, at);
    }
    // Bytes left before the stated end are logged and flagged, but the mesh still counts as read.
    if (buffer.Position() < end) {
        Log(3, CXString("ReadInfluenceChunk> unexpected extra data at end of file"));
        out.trailingData = true;
    }
    return true;
}
