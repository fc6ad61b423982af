/*
 * Serialises meshes and skeletal animations into nested chunks: a four-letter tag, a 32-bit byte
 * length, then the body. Lengths are not known up front, so Hold reserves each one and Fill
 * patches it once the body is written, inner chunks before outer. Both writers build into a local
 * buffer and move it to the caller at the very end, so a failure leaves the output empty and the
 * error text set. MakeBox makes a chunk in the form the mesh writer expects.
 */
#include "IndexedMeshWriter.h"

#include <cstring>
#include <string>

namespace meshwriter {

namespace {

// Appends to a vector it only refers to, which must outlive it. Integers go out low byte first by
// shifting, whatever the host's byte order.
class Out
{
public:
    explicit Out(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v)
    {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    void F32(float f)
    {
        // The float's bits are copied unchanged into an integer, so 1.0f becomes 0x3F800000 and is
        // written 00 00 80 3F.
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The array type admits only four characters and a terminator, so a tag literal of another
    // length does not compile. The terminator is not written.
    void Tag(const char (&text)[5])
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(text[i]));
    }
    // Narrow text: its length, then its bytes; the empty text is the marker alone.
    void Str(const char* text)
    {
        // Null counts as empty. "info" becomes 04 00 00 00 and its four letters, with no
        // terminator.
        const size_t n = text ? std::strlen(text) : 0;
        if (n == 0) {
            U32(0xFFFFFFFFu);
            return;
        }
        U32(uint32_t(n));
        m_bytes.insert(m_bytes.end(), text, text + n);
    }
    // A length field to fill in once its body is written.
    size_t Hold()
    {
        // An offset, not a pointer: later writes may reallocate the vector.
        const size_t at = m_bytes.size();
        U32(0);
        return at;
    }
    void Fill(size_t at)
    {
        // The length leaves out the tag and the length field itself. The mesh's INFO has its field
        // at offset 16 and ends at 88, giving 88 - 16 - 4 = 68: one word and then sixteen more.
        const uint32_t length = uint32_t(m_bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[at + size_t(i)] = uint8_t(length >> (8 * i));
    }

private:
    std::vector<uint8_t>& m_bytes;
};

// Writes three components; the fourth is dropped.
void Colour(Out& out, const float (&colour)[4])
{
    for (int i = 0; i < 3; ++i)
        out.F32(colour[i]);
}

// Guards the unchecked indexing in WriteIndexedMesh. The vertex count rounds down, so two floats
// report no geometry, while ten make three vertices and fail the remainder test.
bool Check(const MeshChunk& chunk, size_t index, std::string& error)
{
    const size_t vertices = chunk.positions.size() / 3;
    const std::string which = "chunk " + std::to_string(index) + ": ";
    if (vertices == 0 || chunk.indices.empty()) {
        error = which + "no geometry";
        return false;
    }
    if (chunk.positions.size() % 3 != 0 || chunk.normals.size() != vertices * 3 ||
        chunk.texCoords.size() != vertices * 2) {
        error = which + "positions, normals and texture coordinates disagree";
        return false;
    }
    if (vertices > kMaxMeshChunkVertices) {
        error = which + "more vertices than u16 indices reach";
        return false;
    }
    for (uint16_t i : chunk.indices) {
        if (i >= vertices) {
            error = which + "index " + std::to_string(i) + " past the last vertex";
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, std::vector<uint8_t>& out, std::string& error)
{
    return WriteIndexedMesh(chunks, {}, out, error);
}

bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, const std::vector<MeshPoint>& points,
                      std::vector<uint8_t>& out, std::string& error)
{
    return WriteIndexedMesh(chunks, points, {}, out, error);
}

bool WriteIndexedMesh(const std::vector<MeshChunk>& chunks, const std::vector<MeshPoint>& points,
                      const std::vector<MeshBone>& bones, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    error.clear();
    if (chunks.empty()) {
        error = "no chunks";
        return false;
    }
    for (size_t i = 0; i < chunks.size(); ++i)
        if (!Check(chunks[i], i, error))
            return false;
    std::vector<uint8_t> bytes;
    Out o(bytes);
    o.Tag("ZIRF");
    // Filled last of all, so that its length spans every chunk after it.
    const size_t file = o.Hold();
    o.Tag("IDXM");
    o.Tag("INFO");
    const size_t info = o.Hold();
    o.U32(104);
    // Word 7 of the sixteen carries the chunk count; the others are zero.
    for (uint32_t w = 0; w < 16; ++w)
        o.U32(w == 7 ? uint32_t(chunks.size()) : 0);
    o.Fill(info);
    for (const MeshChunk& chunk : chunks) {
        o.Tag("CHNK");
        const size_t record = o.Hold();
        o.U32(100);
        o.U32(0);
        const IndexedMeshMaterial& m = chunk.material;
        o.Tag("MATL");
        const size_t material = o.Hold();
        o.U32(103);
        o.Str(m.name.TextOrEmpty());
        o.U32(0); // properties
        o.U32(m.doubleSided ? 1 : 0);
        o.F32(m.opacity);
        Colour(o, m.colourA);
        Colour(o, m.diffuse);
        Colour(o, m.specular);
        // The reader halves colour D.
        const float d[4] = {m.colourD[0] * 2, m.colourD[1] * 2, m.colourD[2] * 2, 1};
        // Doubling cancels the halving: 0.25 is written as 0.5 and read back as 0.25.
        Colour(o, d);
        o.F32(m.specularPower);
        o.U32(uint32_t(m.textures.size()));
        for (const IndexedMeshTexture& t : m.textures) {
            o.U32(t.type);
            o.Str(t.fileName.TextOrEmpty());
            o.F32(t.amount);
        }
        o.Fill(material);
        const uint32_t vertices = uint32_t(chunk.positions.size() / 3);
        o.Tag("GEOM");
        const size_t geometry = o.Hold();
        o.U32(102);
        o.U32(chunk.geometryType);
        o.U32(0);
        o.U32(vertices);
        o.U32(vertices); // second count
        o.U32(uint32_t(chunk.indices.size()));
        o.U32(0); // extras
        o.U32(0);
        // Position and texture coordinates are interleaved, 20 bytes a vertex, but the normals
        // follow as a block after the indices. For a MakeBox chunk the body is 32 + 24 * 20 + 36 *
        // 2 + 24 * 12 = 872 bytes.
        for (uint32_t v = 0; v < vertices; ++v) {
            for (int c = 0; c < 3; ++c)
                o.F32(chunk.positions[size_t(v) * 3 + size_t(c)]);
            o.F32(chunk.texCoords[size_t(v) * 2]);
            o.F32(chunk.texCoords[size_t(v) * 2 + 1]);
        }
        for (uint16_t i : chunk.indices)
            o.U16(i);
        for (float n : chunk.normals)
            o.F32(n);
        o.Fill(geometry);
        o.Fill(record);
    }
    if (!bones.empty()) {
        // Marks the chunks already taken, so a chunk belongs to at most one bone. A chunk that no
        // bone names is accepted.
        std::vector<bool> named(chunks.size(), false);
        for (size_t b = 0; b < bones.size(); ++b) {
            const MeshBone& bone = bones[b];
            // An empty parent makes a root, and several roots are allowed here. Only earlier bones
            // are searched, so a bone cannot be its own parent and no cycle can form.
            bool parentBefore = bone.parent.empty();
            for (size_t a = 0; a < b; ++a)
                parentBefore = parentBefore || bones[a].name == bone.parent;
            if (bone.name.empty() || !parentBefore) {
                error = "bone " + std::to_string(b) + ": no name, or its parent is not before it";
                return false;
            }
            for (uint32_t c : bone.chunks) {
                // The range test must come first, as it keeps named[c] within the vector.
                if (c >= chunks.size() || named[c]) {
                    error = "bone " + bone.name + ": chunk " + std::to_string(c) + " is past the last or named twice";
                    return false;
                }
                named[c] = true;
            }
        }
        o.Tag("INFL");
        const size_t influences = o.Hold();
        o.U32(100);
        o.U32(uint32_t(bones.size()));
        for (const MeshBone& bone : bones) {
            o.Str(bone.name.c_str());
            o.Str(bone.parent.c_str());
            for (float p : bone.position)
                o.F32(p);
            // The bone's rotation is the identity; only its position varies.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    o.F32(r == c ? 1.0f : 0.0f);
            o.U32(uint32_t(bone.chunks.size()));
            for (uint32_t c : bone.chunks) {
                const uint32_t vertices = uint32_t(chunks[c].positions.size() / 3);
                o.U32(c);
                o.U32(vertices);
                // A bone takes whole chunks: each vertex is listed at full weight 1.0, numbered
                // from 0 within its own chunk.
                for (uint32_t v = 0; v < vertices; ++v) {
                    o.U32(v);
                    o.F32(1.0f);
                    o.U32(0);
                    o.U32(0);
                    o.U32(0);
                }
            }
        }
        o.Fill(influences);
    }
    if (!points.empty()) {
        o.Tag("ATCH");
        const size_t attachments = o.Hold();
        o.U32(100);
        o.U32(uint32_t(points.size()));
        for (const MeshPoint& point : points) {
            if (point.name.empty()) {
                error = "an attachment point without a name";
                return false;
            }
            o.Str(point.name.c_str());
            // A turned point gets the diagonal -1, -1, 1, a half turn about the third axis that
            // takes (1, 2, 3) to (-1, -2, 3).
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    o.F32(r != c ? 0.0f : point.turned && r < 2 ? -1.0f : 1.0f);
            // The position follows the matrix here, whereas a bone's comes before it.
            for (float p : point.position)
                o.F32(p);
        }
        o.Fill(attachments);
    }
    o.Fill(file);
    out = std::move(bytes);
    return true;
}

namespace {

// The bone's BONE chunk with its children's inside it, in the list's order.
void WriteBone(Out& o, const std::vector<AnimationBone>& bones, size_t index)
{
    o.Tag("BONE");
    const size_t record = o.Hold();
    o.U32(100);
    o.Str(bones[index].name.c_str());
    // The count precedes the children, so they are counted in a pass of their own. Both passes
    // start after index because a parent comes before its children in the list, which also ends
    // the recursion.
    uint32_t children = 0;
    for (size_t i = index + 1; i < bones.size(); ++i)
        children += bones[i].parent == bones[index].name ? 1 : 0;
    o.U32(children);
    for (size_t i = index + 1; i < bones.size(); ++i)
        if (bones[i].parent == bones[index].name)
            WriteBone(o, bones, i);
    o.Fill(record);
}

// The bones in the tree's depth-first order (the order of the frames' keys).
void TreeOrder(const std::vector<AnimationBone>& bones, size_t index, std::vector<size_t>& order)
{
    // Must visit bones exactly as WriteBone does, or keys would land on the wrong bones. With a
    // root, its children a and b, then c under a, list order 0 1 2 3 becomes 0 1 3 2.
    order.push_back(index);
    for (size_t i = index + 1; i < bones.size(); ++i)
        if (bones[i].parent == bones[index].name)
            TreeOrder(bones, i, order);
}

} // namespace

bool WriteAnimation(const std::vector<AnimationBone>& bones, const std::vector<std::vector<AnimationKey>>& frames,
                    uint32_t framesPerSecond, std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    error.clear();
    if (bones.empty() || frames.empty()) {
        error = "no bones or no frames";
        return false;
    }
    for (size_t b = 0; b < bones.size(); ++b) {
        // Bone 0 must be the root and the only one: a later bone with an empty parent matches no
        // earlier name, as those are all non-empty. Walking from bone 0 therefore reaches every
        // bone.
        bool parentBefore = b == 0 ? bones[b].parent.empty() : false;
        for (size_t a = 0; a < b; ++a)
            parentBefore = parentBefore || bones[a].name == bones[b].parent;
        if (bones[b].name.empty() || !parentBefore) {
            error = "bone " + std::to_string(b) + ": no name, or its parent is not before it";
            return false;
        }
    }
    for (size_t f = 0; f < frames.size(); ++f)
        if (frames[f].size() != bones.size()) {
            error = "frame " + std::to_string(f) + ": not one key a bone";
            return false;
        }
    std::vector<size_t> order;
    TreeOrder(bones, 0, order);
    std::vector<uint8_t> bytes;
    Out o(bytes);
    o.Tag("ZIRF");
    const size_t file = o.Hold();
    o.Tag("ANIM");
    o.Tag("INFO");
    const size_t info = o.Hold();
    o.U32(101);
    o.Str("info");
    o.U32(uint32_t(frames.size()));
    o.U32(framesPerSecond);
    o.F32(0.0f);
    o.Fill(info);
    o.Tag("EVNT");
    const size_t events = o.Hold();
    o.U32(100);
    o.U32(0);
    o.Fill(events);
    o.Tag("SKEL");
    const size_t skeleton = o.Hold();
    o.U32(100);
    WriteBone(o, bones, 0);
    o.Fill(skeleton);
    for (size_t f = 0; f < frames.size(); ++f) {
        o.Tag("FRAM");
        const size_t frame = o.Hold();
        o.U32(100);
        o.U32(uint32_t(f));
        // The caller's keys are in list order; they are written in tree order.
        for (size_t b : order) {
            for (float p : frames[f][b].position)
                o.F32(p);
            for (float q : frames[f][b].rotation)
                o.F32(q);
        }
        o.Fill(frame);
    }
    o.Fill(file);
    out = std::move(bytes);
    return true;
}

// Each face has four vertices of its own, so normals stay flat and the texture spans 0 to 1 on
// every face: 24 vertices and 36 indices. Each coordinate of from should be below that of to, or
// the winding no longer agrees with the normals.
MeshChunk MakeBox(const IndexedMeshMaterial& material, const float (&from)[3], const float (&to)[3])
{
    MeshChunk chunk;
    chunk.material = material;
    // Each face: its normal axis and sign, and two tangent axes (u, v) with
    // u x v along the outward normal.
    struct Face
    {
        int axis;
        float sign;
        int u, v;
    };
    static const Face kFaces[6] = {{0, 1, 1, 2},  {0, -1, 2, 1}, {1, 1, 2, 0},
                                   {1, -1, 0, 2}, {2, 1, 0, 1},  {2, -1, 1, 0}};
    // Corners run counterclockwise seen from outside, and so do both triangles cut from them. On
    // the first face corner (1, 0) gives (to[0], to[1], from[2]).
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Face& f : kFaces) {
        // Offsets the shared index pattern to this face: the second face has base 4 and gets 4 5 6
        // 4 6 7.
        const uint16_t base = uint16_t(chunk.positions.size() / 3);
        for (const auto& corner : kCorners) {
            float p[3];
            p[f.axis] = f.sign > 0 ? to[f.axis] : from[f.axis];
            p[f.u] = corner[0] > 0 ? to[f.u] : from[f.u];
            p[f.v] = corner[1] > 0 ? to[f.v] : from[f.v];
            chunk.positions.insert(chunk.positions.end(), p, p + 3);
            chunk.texCoords.push_back(corner[0]);
            chunk.texCoords.push_back(corner[1]);
            float n[3] = {0, 0, 0};
            n[f.axis] = f.sign;
            chunk.normals.insert(chunk.normals.end(), n, n + 3);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            chunk.indices.push_back(uint16_t(base + i));
    }
    return chunk;
}

} // namespace meshwriter
