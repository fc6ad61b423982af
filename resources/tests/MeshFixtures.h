/*
 * Builds the bytes of indexed meshes and animations from plain structs and writes them to disk.
 * Materials and geometry turn into chunks with their Chunk methods, MeshFile joins them behind an
 * INFO chunk, and bones and attachment points are added as trailing chunks. Kin does the same for
 * an animation, nesting bone chunks by recursion. WriteTestCar puts it all together as a small
 * asset folder. Fields are written just as given, so a test can also state counts and versions
 * that do not fit the data.
 */
#pragma once

// Hand-made indexed meshes (".im") and animations (".kin") for the mesh and
// animation tests: each builder writes the chunks field by field, so a test
// can give exactly the bytes it is about.

#include "ChunkFileTestSupport.h"
#include "textures/TextureFile.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace meshtest {

using chunktest::Bytes;

struct Texture
{
    uint32_t type = 1;
    std::string file;
    float amount = 1.0f;
};

// The version is only stamped on the chunk; the fields are the same for all versions.
struct Material
{
    std::string name = "body.m";
    uint32_t version = 103;
    bool doubleSided = false;
    float opacity = 1.0f;
    std::array<float, 3> colourA{0.2f, 0.2f, 0.2f};
    std::array<float, 3> diffuse{0.8f, 0.6f, 0.4f};
    std::array<float, 3> specular{0.1f, 0.1f, 0.1f};
    float power = 20.0f;
    std::vector<Texture> textures;

    Bytes Chunk() const
    {
        Bytes b;
        b.Str(name).U32(0).U32(doubleSided ? 1 : 0).F32(opacity);
        for (float c : colourA)
            b.F32(c);
        for (float c : diffuse)
            b.F32(c);
        for (float c : specular)
            b.F32(c);
        // The three zeros take the place of one more colour before the power. With the three
        // colours above, that makes the 13 floats that stand before the texture count.
        b.F32(0).F32(0).F32(0).F32(power).U32(uint32_t(textures.size()));
        for (const Texture& t : textures)
            b.U32(t.type).Str(t.file).F32(t.amount);
        Bytes chunk;
        return chunk.Chunk("MATL", version, b);
    }
};

// The order of the fields lets a short initialiser such as {0, 0, z, 0, 0} set the position and
// the first texture coordinates and leave the rest at their defaults.
struct Vertex
{
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float u2 = 0, v2 = 0;
    std::array<float, 3> normal{0, 0, 1};
    std::array<float, 3> tangent{1, 0, 0};
};

// The version decides which fields reach the file. Below 201 the flags word is not written, yet
// bit 1 of flags would still add tangents, so leave flags at 0 there.
struct Geometry
{
    uint32_t version = 201;
    uint32_t flags = 0;
    uint32_t sets = 1; // written for versions 103 to 199
    std::string bone;  // versions 200 and above
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;

    // The leading words depend on the version. Version 201 has eight and then the bone name,
    // version 104 has eight with the set count among them and no name, and version 100 has six.
    Bytes Chunk() const
    {
        Bytes b;
        b.U32(0);
        if (version >= 201)
            b.U32(flags);
        b.U32(0).U32(uint32_t(vertices.size())).U32(1).U32(uint32_t(indices.size())).U32(0);
        if (version >= 103 && version <= 199)
            b.U32(sets);
        if (version >= 102)
            b.U32(0);
        if (version >= 200)
            b.Str(bone);
        // With no vertices or no indices, the arrays are left out but the counts above still state
        // the sizes given, which is how an empty chunk is made.
        if (!vertices.empty() && !indices.empty()) {
            // Two sets make a vertex 28 bytes instead of 20. Other values of sets go into the file
            // as they are but write one pair of coordinates.
            const uint32_t written = (version >= 103 && version <= 199) ? sets : 1;
            for (const Vertex& v : vertices) {
                b.F32(v.x).F32(v.y).F32(v.z).F32(v.u).F32(v.v);
                if (written == 2)
                    b.F32(v.u2).F32(v.v2);
            }
            for (uint16_t i : indices)
                b.U16(i);
            for (const Vertex& v : vertices)
                b.F32(v.normal[0]).F32(v.normal[1]).F32(v.normal[2]);
            // Versions 104 to 199 have one more word per vertex between the normals and the
            // tangents.
            if (version >= 104 && version <= 199)
                for (size_t i = 0; i < vertices.size(); ++i)
                    b.U32(0);
            if (flags & 1)
                for (const Vertex& v : vertices)
                    b.F32(v.tangent[0]).F32(v.tangent[1]).F32(v.tangent[2]);
        }
        Bytes chunk;
        return chunk.Chunk("GEOM", version, b);
    }
};

// A unit quad in the xy plane at height z, texture coordinates 0..1.
inline Geometry Quad(float z = 0.0f, float size = 1.0f)
{
    Geometry g;
    g.vertices = {{0, 0, z, 0, 0}, {size, 0, z, 1, 0}, {size, size, z, 1, 1}, {0, size, z, 0, 1}};
    // Two triangles that share the diagonal from 0 to 2. Both run anticlockwise seen from +z,
    // which agrees with the default normal (0, 0, 1).
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// The weights one bone has in one chunk record, as pairs of a vertex index and a weight; chunk is
// the record's place in the file, from 0.
struct Influence
{
    uint32_t chunk = 0;
    std::vector<std::pair<uint32_t, float>> weights;
};

// The parent is given by name and is empty for a root, so bones may stand in any order.
struct Bone
{
    std::string name;
    std::string parent;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<Influence> influences;
};

// The position goes before the rotation here, while AttachmentChunk writes the rotation first.
inline Bytes InfluenceChunk(const std::vector<Bone>& bones)
{
    Bytes b;
    b.U32(uint32_t(bones.size()));
    for (const Bone& bone : bones) {
        b.Str(bone.name).Str(bone.parent);
        for (float c : bone.position)
            b.F32(c);
        for (float c : bone.rotation)
            b.F32(c);
        b.U32(uint32_t(bone.influences.size()));
        for (const Influence& entry : bone.influences) {
            b.U32(entry.chunk).U32(uint32_t(entry.weights.size()));
            // One weight takes five words, 20 bytes, of which the last three are zero.
            for (const auto& [vertex, weight] : entry.weights)
                b.U32(vertex).F32(weight).U32(0).U32(0).U32(0);
        }
    }
    Bytes chunk;
    return chunk.Chunk("INFL", 100, b);
}

struct Point
{
    std::string path;
    std::array<float, 3> position{0, 0, 0};
};

inline Bytes AttachmentChunk(const std::vector<Point>& points)
{
    Bytes b;
    b.U32(uint32_t(points.size()));
    for (const Point& p : points) {
        b.Str(p.path);
        // The rotation is fixed to the identity, so a point can only set its path and position.
        for (float c : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
            b.F32(c);
        for (float c : p.position)
            b.F32(c);
    }
    Bytes chunk;
    return chunk.Chunk("ATCH", 100, b);
}

struct Chunk
{
    Material material;
    Geometry geometry;
};

// A whole file: INFO, the chunk records, then the optional trailing chunks.
inline Bytes MeshFile(const std::vector<Chunk>& chunks, const Bytes& trailing = Bytes())
{
    // The count in INFO comes from the list, so it agrees with the records. Trailing chunks go in
    // as they come; without any, the file ends after the last record.
    Bytes body;
    body.Append(chunktest::Info(uint32_t(chunks.size())));
    for (const Chunk& c : chunks)
        body.Append(chunktest::ChunkRecord(c.material.Chunk(), c.geometry.Chunk()));
    body.Append(trailing);
    return chunktest::IndexedMesh(body);
}

// Animations.
struct Key
{
    // The rotation is a quaternion with w last, so the default is no rotation.
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

struct AnimBone
{
    std::string name;
    std::vector<AnimBone> children;
};

struct Event
{
    uint32_t frame = 0;
    uint32_t value = 0;
    std::string name;
};

// The keys have no bone names and are matched by position: a bone first, then its children in
// order, each with its own children. The number of keys is not checked against the skeleton.
struct Frame
{
    uint32_t number = 0;
    std::vector<Key> keys; // one per bone, skeleton order
};

// Bit 2 of flags adds three floats to each key, but the flags themselves are written only for INFO
// version 102, so set that version along with the bit.
struct Kin
{
    uint32_t infoVersion = 101;
    uint32_t frameCount = 0; // 0: the number of frames given
    uint32_t framesPerSecond = 30;
    uint32_t flags = 0; // written for INFO 102
    uint32_t frameVersion = 100;
    std::vector<Event> events;
    AnimBone root;
    std::vector<Frame> frames;

    // The children are written into the parent's bytes before the parent's chunk is closed, so its
    // length covers the whole branch.
    static void WriteBone(Bytes& out, const AnimBone& bone)
    {
        Bytes b;
        b.Str(bone.name).U32(uint32_t(bone.children.size()));
        for (const AnimBone& child : bone.children)
            WriteBone(b, child);
        out.Chunk("BONE", 100, b);
    }

    Bytes File() const
    {
        Bytes file;
        Bytes info;
        // A frameCount other than 0 is written even if it differs from the frames given, which
        // lets a test make the two disagree.
        info.Str("info").U32(frameCount ? frameCount : uint32_t(frames.size())).U32(framesPerSecond).F32(0);
        if (infoVersion == 102)
            info.U32(flags);
        Bytes events;
        // The local buffer hides the member of the same name, hence this-> here and in the loop.
        events.U32(uint32_t(this->events.size()));
        for (const Event& e : this->events)
            events.U32(e.frame).U32(e.value).Str(e.name);
        Bytes skeleton;
        WriteBone(skeleton, root);
        Bytes body;
        body.Chunk("INFO", infoVersion, info).Chunk("EVNT", 100, events).Chunk("SKEL", 100, skeleton);
        for (const Frame& f : frames) {
            Bytes fram;
            fram.U32(f.number);
            for (const Key& k : f.keys) {
                for (float c : k.position)
                    fram.F32(c);
                for (float c : k.rotation)
                    fram.F32(c);
                if (flags & 2)
                    fram.F32(1).F32(1).F32(1);
            }
            body.Chunk("FRAM", frameVersion, fram);
        }
        // The stated length covers the body and the four bytes of the ANIM tag, but not the ZIRF
        // tag or the length itself.
        file.Tag("ZIRF").U32(uint32_t(body.Size() + 4)).Tag("ANIM").Append(body);
        return file;
    }
};

// Makes the missing folders first, and replaces a file that is already there.
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The test car's files, made field by field: three levels whose bone tables
// differ, and an animation of its arm and wheel.
inline void WriteTestCar(const std::filesystem::path& asset)
{
    for (const auto& [name, alpha] :
         {std::pair<const char*, uint32_t>{"paint.texture", 2}, {"bump.texture", 1}, {"plain.texture", 1}}) {
        // The textures go into both folders because meshes are written to both, and a mesh in
        // "Parts" can then find its texture beside it.
        texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
        image.alphaKind = alpha;
        WriteFile(asset / name, texturefile::WriteTextureFile(image));
        WriteFile(asset / "Parts" / name, texturefile::WriteTextureFile(image));
    }
    Chunk body;
    body.material.name = "body.tbumptex";
    // The folder and the capitals are there on purpose: the mesh reader keeps what follows the
    // last separator, in lower case, which gives the "paint.texture" written above.
    body.material.textures = {{1, "Maps\\PAINT.texture", 1.0f}, {8, "bump.texture", 1.0f}};
    body.geometry = Quad(0.0f, 2.0f);
    body.geometry.flags = 1;
    Chunk glass;
    glass.material.name = "glass.m";
    glass.material.opacity = 0.5f;
    glass.material.doubleSided = true;
    glass.geometry = Quad(1.0f);
    // The glass hangs on the arm as a whole by this name; the influences below refer to chunk 0,
    // the body, and not to chunk 1.
    glass.geometry.bone = "b.arm";

    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Vertex 1 is shared half and half between root and arm, and vertex 3 has no weight in this
    // level.
    Bone root{"b.root", "", {0, 0, 0}, identity, {{0, {{0, 1.0f}, {1, 0.5f}}}}};
    Bone arm{"b.arm", "b.root", {1, 0, 0}, identity, {{0, {{1, 0.5f}, {2, 1.0f}}}}};
    Bytes high = InfluenceChunk({root, arm});
    high.Append(AttachmentChunk({{"a.root/a.lamp:cull", {0.5f, 0, 1}}}));
    WriteFile(asset / "high.im", MeshFile({body, glass}, high).Data());

    Bone wheel{"b.wheel", "b.root", {0, 1, 0}, identity, {{0, {{3, 1.0f}}}}};
    // The arm comes first in this level and the root last, so index 0 is the arm here but the root
    // in high.im. Code that carries a bone index from one level to another would move the wrong
    // bone.
    Bone midArm{"b.arm", "b.root", {1, 0, 0}, identity, {{0, {{2, 1.0f}}}}};
    Bone midRoot{"b.root", "", {0, 0, 0}, identity, {{0, {{0, 1.0f}}}}};
    WriteFile(asset / "mid.im", MeshFile({body}, InfluenceChunk({midArm, wheel, midRoot})).Data());

    Chunk plain;
    plain.material.name = "plain.m";
    plain.material.textures = {{1, "plain.texture", 1.0f}};
    plain.geometry = Quad(0.0f, 4.0f);
    WriteFile(asset / "Parts/Low.im", MeshFile({plain}, InfluenceChunk({midRoot})).Data());

    Kin kin;
    kin.root = AnimBone{"b.root", {AnimBone{"b.arm", {}}, AnimBone{"b.wheel", {}}}};
    kin.events = {{2, 1, "lamp-on"}, {5, 7, "horn"}, {9, 0, "lamp-off"}};
    const float quarter = float(M_PI / 4);
    // Eleven frames, 0 to 10, let s run from 0 to 1 with both ends included; the events at 2, 5
    // and 9 fall inside.
    for (uint32_t f = 0; f < 11; ++f) {
        const float s = float(f) / 10.0f;
        Key root, arm, wheel;
        root.position = {0, s, 0};
        arm.position = {1, 0, s};
        // A quaternion holds half the angle, so the arm turns 90 degrees about z by the last frame
        // and the wheel 180 degrees about x. At frame 5, s is 0.5 and they stand at 45 and 90
        // degrees.
        arm.rotation = {0, 0, std::sin(quarter * s), std::cos(quarter * s)};
        wheel.position = {0, 1, 0};
        wheel.rotation = {std::sin(2 * quarter * s), 0, 0, std::cos(2 * quarter * s)};
        // Root, arm, wheel is the order in which the skeleton above is written, and the keys have
        // to follow it.
        kin.frames.push_back(Frame{f, {root, arm, wheel}});
    }
    WriteFile(asset / "wave.kin", kin.File().Data());
}

} // namespace meshtest
