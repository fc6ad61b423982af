/*
 * Builds meshes and animations in memory, writes them to bytes with the writer and reads those
 * bytes back through the program's own readers, comparing the result with what went in. The mesh
 * tests make their geometry with MakeBox, pass it to WriteIndexedMesh as chunks, with attachment
 * points and bones where a test needs them, and parse the bytes with ReadIndexedMeshFile. The
 * animation test does the same with WriteAnimation and AnimationResource. Input that must not be
 * written is tried too, and the writer then has to return false and give a reason.
 */
#include "IndexedMeshWriter.h"
#include "LogCapture.h"
#include "animation/AnimationResource.h"
#include "chunks/IndexedMeshFile.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace {

using meshwriter::MeshChunk;

// The three values of colourA differ (0.25, 0.5, 0.75), so channels in the wrong order would show
// after reading back. The other colours are grey but differ from one another, so one colour stored
// in another's place would show too. A null texture gives a material with an empty texture list.
IndexedMeshMaterial TexturedMaterial(const char* name, const char* texture)
{
    IndexedMeshMaterial m;
    m.name = Zel::PString(name);
    m.opacity = 0.75f;
    m.doubleSided = true;
    for (int i = 0; i < 3; ++i) {
        m.colourA[i] = 0.25f * float(i + 1);
        m.diffuse[i] = 0.5f;
        m.specular[i] = 0.125f;
        m.colourD[i] = 0.2f;
    }
    m.specularPower = 24.0f;
    if (texture) {
        IndexedMeshTexture t;
        t.type = 1;
        t.fileName = Zel::PString(texture);
        t.amount = 1.0f;
        m.textures.push_back(t);
    }
    return m;
}

// Appends the reader's log lines to log without clearing it, so the caller passes an empty string.
// The lines are gathered before the result is returned, so a failed read can still be explained in
// the assertion's message.
bool ReadBack(const std::vector<uint8_t>& bytes, IndexedMeshFile& mesh, std::string& log)
{
    LogCapture capture;
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String("body.im"));
    const bool ok = ReadIndexedMeshFile(buffer, mesh);
    for (const auto& line : capture.Take())
        log += line.text + "\n";
    return ok;
}

// Names and geometry must match exactly, while the material's single floats are compared with
// EXPECT_FLOAT_EQ, which allows a few units in the last place.
TEST(IndexedMeshWriter, WhatItWritesReadsBackAsWritten)
{
    const float a0[3] = {-1, -2, 0}, a1[3] = {1, 2, 3};
    const float b0[3] = {5, 5, 5}, b1[3] = {6, 7, 8};
    struct Case
    {
        const char* name;
        std::vector<MeshChunk> chunks;
    };
    // The capitals in "Body.Texture" make the lower-casing visible. The second case puts an
    // untextured chunk after a textured one, so a texture carried over from the first chunk would
    // be noticed.
    const std::vector<Case> cases = {
        {"one textured box", {meshwriter::MakeBox(TexturedMaterial("body.m.onetex", "Body.Texture"), a0, a1)}},
        {"two boxes, one untextured",
         {meshwriter::MakeBox(TexturedMaterial("body.m.onetex", "body.texture"), a0, a1),
          meshwriter::MakeBox(TexturedMaterial("shadow.m.notex", nullptr), b0, b1)}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(meshwriter::WriteIndexedMesh(c.chunks, bytes, error)) << c.name << ": " << error;
        IndexedMeshFile mesh;
        std::string log;
        ASSERT_TRUE(ReadBack(bytes, mesh, log)) << c.name << "\n" << log;
        // A read can succeed and still log a complaint, so the log has to be empty as well.
        EXPECT_EQ(log, "") << c.name;
        EXPECT_FALSE(mesh.trailingData) << c.name;
        EXPECT_EQ(mesh.emptyChunks, 0u) << c.name;
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(mesh.chunks.size(), c.chunks.size()) << c.name;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const MeshChunk& wrote = c.chunks[i];
            const IndexedMeshChunk& read = mesh.chunks[i];
            EXPECT_EQ(read.material.name, wrote.material.name) << c.name;
            EXPECT_EQ(read.material.doubleSided, wrote.material.doubleSided) << c.name;
            EXPECT_FLOAT_EQ(read.material.opacity, wrote.material.opacity) << c.name;
            EXPECT_FLOAT_EQ(read.material.specularPower, wrote.material.specularPower) << c.name;
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(read.material.colourA[k], wrote.material.colourA[k]) << c.name;
                EXPECT_FLOAT_EQ(read.material.diffuse[k], wrote.material.diffuse[k]) << c.name;
                EXPECT_FLOAT_EQ(read.material.specular[k], wrote.material.specular[k]) << c.name;
                EXPECT_FLOAT_EQ(read.material.colourD[k], wrote.material.colourD[k]) << c.name;
            }
            ASSERT_EQ(read.material.textures.size(), wrote.material.textures.size()) << c.name;
            if (!wrote.material.textures.empty()) {
                // The reader keeps the name after its folder, lower-cased.
                std::string lowered = wrote.material.textures[0].fileName.TextOrEmpty();
                // The cast matters because std::tolower is undefined for negative values other
                // than EOF, and a plain char may be signed.
                for (char& ch : lowered)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_EQ(std::string(read.material.textures[0].fileName.TextOrEmpty()), lowered) << c.name;
                EXPECT_EQ(read.material.textures[0].type, 1u) << c.name;
            }
            // A box has 6 sides with 4 corners each, which gives 24 vertices. Corners are not
            // shared between sides, since each side needs its own normal.
            EXPECT_EQ(read.geometry.vertexCount, 24u) << c.name;
            EXPECT_EQ(read.geometry.indices, wrote.indices) << c.name;
            EXPECT_EQ(read.geometry.positions, wrote.positions) << c.name;
            EXPECT_EQ(read.geometry.texCoords, wrote.texCoords) << c.name;
            EXPECT_EQ(read.geometry.normals, wrote.normals) << c.name;
        }
    }
}

// Checks two separate things for each triangle: that its stored normal points away from the box's
// middle, and that the order of its corners agrees with that normal.
TEST(IndexedMeshWriter, ABoxFacesOutwardOnEverySide)
{
    const float from[3] = {-1, -2, 0}, to[3] = {1, 2, 3};
    const MeshChunk box = meshwriter::MakeBox(IndexedMeshMaterial(), from, to);
    // 6 sides of 2 triangles with 3 corners each make 36 indices.
    ASSERT_EQ(box.indices.size(), 36u);
    for (size_t t = 0; t < box.indices.size(); t += 3) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = &box.positions[size_t(box.indices[t + size_t(k)]) * 3];
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The cross product of the two edges points to the side from which the corners run
        // counter-clockwise. For corners (-1,-2,3), (1,-2,3), (1,2,3) the edges are (2,0,0) and
        // (2,4,0) and the product is (0,0,8), which is up. Swapping the last two corners would
        // give (0,0,-8).
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        const float* n = &box.normals[size_t(box.indices[t]) * 3];
        // The midpoint of from and to; in z that is (0 + 3) / 2 = 1.5. It has to change whenever
        // the box does.
        const float centre[3] = {0, 0, 1.5f};
        float outward = 0, along = 0;
        for (int k = 0; k < 3; ++k) {
            // On the bottom side, for example, this sums to (0 - 1.5) * -1 = 1.5, which is
            // positive because the normal points down and away from the centre.
            outward += (p[0][k] - centre[k]) * n[k];
            along += cross[k] * n[k];
        }
        EXPECT_GT(outward, 0.0f) << "triangle " << t / 3;
        // Zero fails as well, so a triangle without area is caught along with one wound the wrong
        // way.
        EXPECT_GT(along, 0.0f) << "triangle " << t / 3 << " is wound inward";
    }
}

TEST(IndexedMeshWriter, RefusesWhatTheReaderCouldNotLoad)
{
    const float from[3] = {0, 0, 0}, to[3] = {1, 1, 1};
    const MeshChunk good = meshwriter::MakeBox(IndexedMeshMaterial(), from, to);
    // Each broken chunk is a copy of the good box with one thing changed, so that change alone is
    // the reason for the refusal.
    MeshChunk badIndex = good;
    // The box has vertices 0 to 23, so 24 is the first index out of range.
    badIndex.indices[5] = 24;
    MeshChunk fewNormals = good;
    fewNormals.normals.pop_back();
    MeshChunk fewCoords = good;
    fewCoords.texCoords.resize(4);
    MeshChunk noIndices = good;
    noIndices.indices.clear();
    // All three arrays grow together to one vertex over the limit. If they differed in length, the
    // chunk could be refused for disagreeing arrays instead of for its size.
    MeshChunk tooMany = good;
    tooMany.positions.assign(size_t(kMaxMeshChunkVertices + 1) * 3, 0.0f);
    tooMany.normals.assign(size_t(kMaxMeshChunkVertices + 1) * 3, 0.0f);
    tooMany.texCoords.assign(size_t(kMaxMeshChunkVertices + 1) * 2, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<MeshChunk> chunks;
        const char* error;
    };
    // The bad index sits in the second chunk, so the expected message also proves that chunks are
    // numbered from 0 and that later ones are checked. The texts are compared whole, so rewording
    // an error in the writer means changing it here.
    const std::vector<Case> cases = {
        {"no chunks", {}, "no chunks"},
        {"index past the end", {good, badIndex}, "chunk 1: index 24 past the last vertex"},
        {"a normal short", {fewNormals}, "chunk 0: positions, normals and texture coordinates disagree"},
        {"texture coordinates short", {fewCoords}, "chunk 0: positions, normals and texture coordinates disagree"},
        {"no indices", {noIndices}, "chunk 0: no geometry"},
        {"more vertices than u16 reach", {tooMany}, "chunk 0: more vertices than u16 indices reach"},
    };
    for (const Case& c : cases) {
        // Starts with bytes in it, so the check for emptiness below shows that a refusal clears
        // the output and does not merely leave it untouched.
        std::vector<uint8_t> bytes = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(meshwriter::WriteIndexedMesh(c.chunks, bytes, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
}

} // namespace

namespace meshpointtest {

// Attachment points are written after the chunks and read back by name and
// position; a point without a name is refused.
TEST(IndexedMeshWriter, AttachmentPointsReadBackByNameAndPosition)
{
    IndexedMeshMaterial material;
    material.name = Zel::PString("m.notex");
    const float from[3] = {-1, -2, 0}, to[3] = {1, 2, 1};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(meshwriter::WriteIndexedMesh({meshwriter::MakeBox(material, from, to)},
                                             {{"a.limfront", {0, -2, 0.5f}}, {"a.limback", {0, 2, 0.5f}}}, bytes,
                                             error))
        << error;
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String("points.im"));
    IndexedMeshFile mesh;
    ASSERT_TRUE(ReadIndexedMeshFile(buffer, mesh));
    // No data may be left over once the points are read, so the reader has consumed all that the
    // writer put after the chunks.
    EXPECT_FALSE(mesh.trailingData);
    ASSERT_EQ(mesh.attachmentPoints.size(), 2u);
    EXPECT_STREQ(mesh.attachmentPoints[0].name.TextOrEmpty(), "a.limfront");
    EXPECT_EQ(mesh.attachmentPoints[0].position[1], -2.0f);
    EXPECT_STREQ(mesh.attachmentPoints[1].name.TextOrEmpty(), "a.limback");
    EXPECT_EQ(mesh.attachmentPoints[1].position[2], 0.5f);
    // The writer is given only a name and a position for a point, so the orientation read back is
    // a default.
    EXPECT_EQ(mesh.attachmentPoints[1].orientation[3], 1.0f) << "unrotated";
    EXPECT_FALSE(
        meshwriter::WriteIndexedMesh({meshwriter::MakeBox(material, from, to)}, {{"", {0, 0, 0}}}, bytes, error));
    EXPECT_EQ(error, "an attachment point without a name");
}

} // namespace meshpointtest

namespace meshbonetest {

// Bones are written after the chunks, each with every vertex of its chunks
// weighted 1 to it, and read back as written; what the reader or the mesh
// could not use is refused.
TEST(IndexedMeshWriter, BonesReadBackWithTheirChunksVerticesWeightedToThem)
{
    IndexedMeshMaterial material;
    material.name = Zel::PString("m.notex");
    const float a0[3] = {-1, -1, 0}, a1[3] = {1, 1, 1}, b0[3] = {-1, 2, 0}, b1[3] = {1, 3, 1};
    const std::vector<MeshChunk> chunks = {meshwriter::MakeBox(material, a0, a1), meshwriter::MakeBox(material, b0, b1)};
    std::vector<uint8_t> bytes;
    std::string error;
    // A bone here is a name, a parent, a position and the list of chunks it moves; an empty parent
    // marks the root. The wheel's position is the middle of the second box: y is (2 + 3) / 2 = 2.5
    // and z is 0.5.
    ASSERT_TRUE(meshwriter::WriteIndexedMesh(chunks, {{"a.top", {0, 0, 1}}},
                                             {{"b.frame", "", {0, 0, 0}, {0}}, {"b.wheel", "b.frame", {0, 2.5f, 0.5f}, {1}}},
                                             bytes, error))
        << error;
    IndexedMeshFile mesh;
    std::string log;
    ASSERT_TRUE(ReadBack(bytes, mesh, log)) << log;
    EXPECT_TRUE(log.empty()) << log;
    EXPECT_FALSE(mesh.trailingData);
    EXPECT_TRUE(mesh.hasInfluences);
    ASSERT_EQ(mesh.bones.size(), 2u);
    // The reader names bones without their "b." prefix.
    EXPECT_STREQ(mesh.bones[1].name.TextOrEmpty(), "wheel");
    EXPECT_STREQ(mesh.bones[1].parent.TextOrEmpty(), "frame");
    EXPECT_EQ(mesh.bones[1].position[1], 2.5f);
    EXPECT_EQ(mesh.bones[1].rotation[4], 1.0f) << "unrotated";
    ASSERT_EQ(mesh.bones[1].influences.size(), 1u);
    const MeshInfluence& wheel = mesh.bones[1].influences[0];
    EXPECT_EQ(wheel.chunk, 1u);
    ASSERT_EQ(wheel.vertices.size(), chunks[1].positions.size() / 3);
    for (size_t v = 0; v < wheel.vertices.size(); ++v) {
        // Vertices are numbered within their own chunk. Counted across the whole mesh, the wheel's
        // would start at 24, after the frame's chunk.
        EXPECT_EQ(wheel.vertices[v], v);
        EXPECT_EQ(wheel.weights[v], 1.0f);
    }
    ASSERT_EQ(mesh.attachmentPoints.size(), 1u) << "the points follow the bones";

    struct Refused
    {
        const char* what;
        std::vector<meshwriter::MeshBone> bones;
    };
    // A parent has to come before its children in the list. With two chunks the valid numbers are
    // 0 and 1, so 2 is past the last, and a chunk may belong to one bone only.
    const Refused refused[] = {
        {"a bone without a name", {{"", "", {0, 0, 0}, {0}}}},
        {"a parent after its child", {{"b.wheel", "b.frame", {0, 0, 0}, {1}}, {"b.frame", "", {0, 0, 0}, {0}}}},
        {"a chunk past the last", {{"b.frame", "", {0, 0, 0}, {2}}}},
        {"a chunk two bones name", {{"b.frame", "", {0, 0, 0}, {0}}, {"b.wheel", "b.frame", {0, 0, 0}, {0}}}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        bytes = {1};
        EXPECT_FALSE(meshwriter::WriteIndexedMesh(chunks, {}, r.bones, bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace meshbonetest

namespace animationwritertest {

// An animation reads back through the animation reader: its frames and
// rate, its bone tree and each bone's key in each frame; what has no tree
// or lacks keys is refused.
TEST(AnimationWriter, WhatItWritesReadsBackAsTheBonesTreeAndKeys)
{
    const std::vector<meshwriter::AnimationBone> bones = {
        {"b.frame", ""}, {"b.wheel0", "b.frame"}, {"b.arm", ""}, {"b.wheel1", "b.frame"}};
    // The outer list is by frame and the inner one by bone, in the order of the bone list: 3
    // frames with 4 keys each.
    std::vector<std::vector<meshwriter::AnimationKey>> frames(3, std::vector<meshwriter::AnimationKey>(4));
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t b = 0; b < 4; ++b) {
            // The position marks each key with its bone in x and its frame in z, so a key that
            // ends up under another bone or frame is recognised. The rotation alone could not do
            // this: frame 1 of bone 2 and frame 2 of bone 1 share the angle 0.3.
            frames[f][b].position[0] = float(b);
            frames[f][b].position[2] = float(f);
            // The sine and cosine of one angle keep the squares of these two components summing to
            // 1, as a unit quaternion needs.
            frames[f][b].rotation[0] = std::sin(0.1f * float(f + b));
            frames[f][b].rotation[3] = std::cos(0.1f * float(f + b));
        }
    std::vector<uint8_t> bytes;
    std::string error;
    // "b.arm" names no parent and is not the root.
    EXPECT_FALSE(meshwriter::WriteAnimation(bones, frames, 30, bytes, error));
    EXPECT_FALSE(error.empty());
    const std::vector<meshwriter::AnimationBone> tree = {{"b.frame", ""}, {"b.wheel0", "b.frame"},
                                                         {"b.arm", "b.wheel0"}, {"b.wheel1", "b.frame"}};
    ASSERT_TRUE(meshwriter::WriteAnimation(tree, frames, 30, bytes, error)) << error;

    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the stream at its end, so it goes back to the start before the reader uses
    // it.
    stream.Seek(0, 0);
    CXAutoReference<AnimationResource> read = AnimationResource::Create();
    {
        LogCapture capture;
        read->ReadFromStream(stream, CXString("wheels.kin"));
        EXPECT_TRUE(capture.Take().empty());
    }
    EXPECT_EQ(read->GetFrameCount(), 3u);
    EXPECT_EQ(read->GetFramesPerSecond(), 30u);
    // The reader names bones without their "b." prefix.
    const AnimationBone& root = read->GetRoot();
    EXPECT_STREQ(root.name.TextOrEmpty(), "frame");
    ASSERT_EQ(root.children.size(), 2u);
    const AnimationBone& wheel0 = root.children[0];
    EXPECT_STREQ(wheel0.name.TextOrEmpty(), "wheel0");
    ASSERT_EQ(wheel0.children.size(), 1u);
    EXPECT_STREQ(wheel0.children[0].name.TextOrEmpty(), "arm");
    EXPECT_STREQ(root.children[1].name.TextOrEmpty(), "wheel1");
    // Each bone's keys as given, by the bone's place in the list.
    const std::pair<const AnimationBone*, size_t> placed[] = {
        {&root, 0}, {&wheel0, 1}, {&wheel0.children[0], 2}, {&root.children[1], 3}};
    // Pairs each bone found in the tree with its place in the flat list, which is also the number
    // stored in its keys' x. The arm is the wheel's child in the tree but third in the list, so
    // its keys carry 2.
    for (const auto& [bone, index] : placed)
        for (uint32_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(std::string(bone->name.TextOrEmpty()) + " frame " + std::to_string(f));
            const auto key = bone->keys.find(f);
            // Stops the test before a missing key's iterator is dereferenced.
            ASSERT_NE(key, bone->keys.end());
            EXPECT_EQ(key->second.position[0], float(index));
            EXPECT_EQ(key->second.position[2], float(f));
            EXPECT_NEAR(key->second.rotation[0], frames[f][index].rotation[0], 1e-6f);
            EXPECT_NEAR(key->second.rotation[3], frames[f][index].rotation[3], 1e-6f);
        }

    // Done last, because the comparisons above still need the full frames. Frame 1 now has 3 keys
    // for 4 bones while frames 0 and 2 stay complete, so the error has to name the right frame.
    frames[1].pop_back();
    EXPECT_FALSE(meshwriter::WriteAnimation(tree, frames, 30, bytes, error));
    EXPECT_EQ(error, "frame 1: not one key a bone");
    // An animation with neither bones nor frames has no root and is refused.
    EXPECT_FALSE(meshwriter::WriteAnimation({}, {}, 30, bytes, error));
}

} // namespace animationwritertest
