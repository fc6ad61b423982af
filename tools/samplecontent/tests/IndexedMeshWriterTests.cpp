#include "IndexedMeshWriter.h"
#include "LogCapture.h"
#include "chunks/IndexedMeshFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using meshwriter::MeshChunk;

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

TEST(IndexedMeshWriter, WhatItWritesReadsBackAsWritten)
{
    const float a0[3] = {-1, -2, 0}, a1[3] = {1, 2, 3};
    const float b0[3] = {5, 5, 5}, b1[3] = {6, 7, 8};
    struct Case
    {
        const char* name;
        std::vector<MeshChunk> chunks;
    };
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
        EXPECT_EQ(log, "") << c.name;
        EXPECT_FALSE(mesh.trailingData) << c.name;
        EXPECT_EQ(mesh.emptyChunks, 0u) << c.name;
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
                for (char& ch : lowered)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_EQ(std::string(read.material.textures[0].fileName.TextOrEmpty()), lowered) << c.name;
                EXPECT_EQ(read.material.textures[0].type, 1u) << c.name;
            }
            EXPECT_EQ(read.geometry.vertexCount, 24u) << c.name;
            EXPECT_EQ(read.geometry.indices, wrote.indices) << c.name;
            EXPECT_EQ(read.geometry.positions, wrote.positions) << c.name;
            EXPECT_EQ(read.geometry.texCoords, wrote.texCoords) << c.name;
            EXPECT_EQ(read.geometry.normals, wrote.normals) << c.name;
        }
    }
}

TEST(IndexedMeshWriter, ABoxFacesOutwardOnEverySide)
{
    const float from[3] = {-1, -2, 0}, to[3] = {1, 2, 3};
    const MeshChunk box = meshwriter::MakeBox(IndexedMeshMaterial(), from, to);
    ASSERT_EQ(box.indices.size(), 36u);
    for (size_t t = 0; t < box.indices.size(); t += 3) {
        const float* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = &box.positions[size_t(box.indices[t + size_t(k)]) * 3];
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        const float* n = &box.normals[size_t(box.indices[t]) * 3];
        const float centre[3] = {0, 0, 1.5f};
        float outward = 0, along = 0;
        for (int k = 0; k < 3; ++k) {
            outward += (p[0][k] - centre[k]) * n[k];
            along += cross[k] * n[k];
        }
        EXPECT_GT(outward, 0.0f) << "triangle " << t / 3;
        EXPECT_GT(along, 0.0f) << "triangle " << t / 3 << " is wound inward";
    }
}

TEST(IndexedMeshWriter, RefusesWhatTheReaderCouldNotLoad)
{
    const float from[3] = {0, 0, 0}, to[3] = {1, 1, 1};
    const MeshChunk good = meshwriter::MakeBox(IndexedMeshMaterial(), from, to);
    MeshChunk badIndex = good;
    badIndex.indices[5] = 24;
    MeshChunk fewNormals = good;
    fewNormals.normals.pop_back();
    MeshChunk fewCoords = good;
    fewCoords.texCoords.resize(4);
    MeshChunk noIndices = good;
    noIndices.indices.clear();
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
    const std::vector<Case> cases = {
        {"no chunks", {}, "no chunks"},
        {"index past the end", {good, badIndex}, "chunk 1: index 24 past the last vertex"},
        {"a normal short", {fewNormals}, "chunk 0: positions, normals and texture coordinates disagree"},
        {"texture coordinates short", {fewCoords}, "chunk 0: positions, normals and texture coordinates disagree"},
        {"no indices", {noIndices}, "chunk 0: no geometry"},
        {"more vertices than u16 reach", {tooMany}, "chunk 0: more vertices than u16 indices reach"},
    };
    for (const Case& c : cases) {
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
    EXPECT_FALSE(mesh.trailingData);
    ASSERT_EQ(mesh.attachmentPoints.size(), 2u);
    EXPECT_STREQ(mesh.attachmentPoints[0].name.TextOrEmpty(), "a.limfront");
    EXPECT_EQ(mesh.attachmentPoints[0].position[1], -2.0f);
    EXPECT_STREQ(mesh.attachmentPoints[1].name.TextOrEmpty(), "a.limback");
    EXPECT_EQ(mesh.attachmentPoints[1].position[2], 0.5f);
    EXPECT_EQ(mesh.attachmentPoints[1].orientation[3], 1.0f) << "unrotated";
    EXPECT_FALSE(
        meshwriter::WriteIndexedMesh({meshwriter::MakeBox(material, from, to)}, {{"", {0, 0, 0}}}, bytes, error));
    EXPECT_EQ(error, "an attachment point without a name");
}

} // namespace meshpointtest
