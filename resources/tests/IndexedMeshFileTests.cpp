/*
 * Feeds hand-built indexed mesh bytes to ReadIndexedMeshFile and checks both the parsed mesh and
 * the lines it logs. The helpers build a body of chunks, IndexedMesh wraps it as a file, and
 * ReadBytes runs the reader under a log capture. A case ends in a clean read, a read that succeeds
 * with a logged line or the trailing-data flag, or a refusal with a message. Faults in the header
 * or the chunk records refuse the file, while the faults tried here in the chunks after them still
 * give ok. Messages are compared word for word, so a change of wording in the reader must be made
 * here too.
 */
#include "ChunkFileTestSupport.h"
#include "LogCapture.h"
#include "chunks/ChunkFile.h"
#include "chunks/IndexedMeshFile.h"

#include <gtest/gtest.h>

using namespace chunktest;

namespace {

struct Read
{
    bool ok = false;
    IndexedMeshFile mesh;
    std::vector<LogCapture::Line> lines;
};

// The capture is set up before the read and emptied right after it, so lines holds what this one
// read logged. The buffer's name is what appears as "meshes/body.im" in the expected messages.
Read ReadBytes(const Bytes& bytes)
{
    LogCapture capture;
    Read r;
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.Data().data(), uint32_t(bytes.Size()));
    buffer.SetName(Zel::String("meshes/body.im"));
    r.ok = ReadIndexedMeshFile(buffer, r.mesh);
    r.lines = capture.Take();
    return r;
}

// Gives one "level: text" row for each line, to be shown when a check fails; it is empty after a
// silent read.
std::string Errors(const Read& r)
{
    std::string all;
    for (const auto& line : r.lines)
        all += std::to_string(line.level) + ": " + line.text + "\n";
    return all;
}

// The record count in INFO matches the records that follow. Only the first record asks for the
// optional third part, which the reader reports as hasNinf.
Bytes GoodMesh(uint32_t records = 2)
{
    Bytes body = Info(records);
    for (uint32_t i = 0; i < records; ++i)
        body.Append(ChunkRecord(Material("body.m.tbumptex"), Geometry(), i == 0));
    return body;
}

// Two points, each a path, nine floats of rotation and three of position. The paths differ on
// purpose: one has parents and a ":CULL" suffix, the other is a bare name.
Bytes Attachments()
{
    Bytes b;
    b.U32(2).Str("a.Body/b.Hinge/Door:CULL");
    for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f})
        b.F32(f);
    b.F32(1).F32(2).F32(3).Str("a.light");
    for (float f : {0.f, 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, 1.f})
        b.F32(f);
    b.F32(4).F32(5).F32(6);
    Bytes chunk;
    return chunk.Chunk("ATCH", 100, b);
}

} // namespace

TEST(IndexedMeshFile, AGoodFileGivesItsRecordsMaterialsBonesAndPoints)
{
    Bytes body = GoodMesh(2);
    Bytes skeleton, root, child;
    // A bone gives its name, seven floats and a child count, and the children sit inside its own
    // chunk. The prefix is dropped in either case: "b.Wheel" reads as "Wheel" and "B.Root" as
    // "Root".
    child.Str("b.Wheel").F32(0).F32(1).F32(0).F32(0).F32(0).F32(0).F32(1).U32(0);
    root.Str("B.Root").F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).U32(1);
    // The child carries version 50 and its parent 100; both must be read without a logged line.
    root.Chunk("BONE", 50, child);
    skeleton.Chunk("BONE", 100, root);
    body.Chunk("SKEL", 100, skeleton);
    body.Append(Attachments());
    Bytes pmin;
    // PMIN has a tag, a byte count and raw bytes, but no version word as other chunks do. The
    // reader must step over all five bytes, or trailingData would be set below.
    pmin.Tag("PMIN").U32(5).Raw({1, 2, 3, 4, 5});
    body.Append(pmin);
    const Read r = ReadBytes(IndexedMesh(body));
    ASSERT_TRUE(r.ok) << Errors(r);
    EXPECT_TRUE(r.lines.empty()) << Errors(r);
    ASSERT_EQ(r.mesh.chunks.size(), 2u);
    EXPECT_TRUE(r.mesh.chunks[0].hasNinf);
    EXPECT_FALSE(r.mesh.chunks[1].hasNinf);
    const IndexedMeshChunk& c = r.mesh.chunks[0];
    EXPECT_STREQ(c.material.name.Text(), "body.m.tbumptex");
    EXPECT_TRUE(c.material.doubleSided);
    EXPECT_FLOAT_EQ(c.material.opacity, 0.5f);
    EXPECT_FLOAT_EQ(c.material.specularPower, 10.0f) << "raised to 10";
    EXPECT_FLOAT_EQ(c.material.colourD[1], 0.25f) << "halved";
    EXPECT_FLOAT_EQ(c.material.diffuse[3], 1.0f);
    ASSERT_EQ(c.material.textures.size(), 1u);
    EXPECT_STREQ(c.material.textures[0].fileName.Text(), "body_0.tga") << "after the last separator, lower-cased";
    EXPECT_EQ(c.geometry.vertexCount, 3u);
    EXPECT_EQ(c.geometry.indices.size(), 3u);
    EXPECT_STREQ(c.geometry.boneName.Text(), "Root");
    EXPECT_FLOAT_EQ(c.geometry.normals[2], 1.0f) << "normalised";
    ASSERT_EQ(r.mesh.bones.size(), 2u);
    EXPECT_STREQ(r.mesh.bones[0].name.Text(), "Root");
    EXPECT_STREQ(r.mesh.bones[1].name.Text(), "Wheel");
    EXPECT_EQ(r.mesh.bones[1].parent, r.mesh.bones[0].name);
    ASSERT_EQ(r.mesh.attachmentPoints.size(), 2u);
    // "a.Body/b.Hinge/Door:CULL" splits at the last slash. The suffix goes, and so does the "a."
    // at the front of the path, while the "b." further in stays.
    EXPECT_STREQ(r.mesh.attachmentPoints[0].name.Text(), "Door");
    EXPECT_STREQ(r.mesh.attachmentPoints[0].parent.Text(), "Body/b.Hinge");
    EXPECT_FLOAT_EQ(r.mesh.attachmentPoints[0].position[2], 3.0f);
    EXPECT_STREQ(r.mesh.attachmentPoints[1].name.Text(), "a.light") << "the name keeps its a.";
    EXPECT_TRUE(r.mesh.attachmentPoints[1].parent.IsNull());
    // The second point's matrix is a quarter turn about z, so the quaternion's z is sin(45
    // degrees) = 0.7071.
    EXPECT_NEAR(r.mesh.attachmentPoints[1].orientation[2], 0.7071f, 1e-3);
    EXPECT_FALSE(r.mesh.trailingData);
}

// Versions are stored as hundredths, so 105 is reported as 1.05. Each file is wrong in one place,
// and its first logged line must name that place.
TEST(IndexedMeshFile, HeaderAndVersionFailuresGiveTheirMessages)
{
    struct Case
    {
        const char* what;
        Bytes file;
        const char* message;
    };
    Bytes notZirf;
    notZirf.Tag("ZIRX").U32(4).Tag("IDXM");
    Bytes notIdxm;
    notIdxm.Tag("ZIRF").U32(4).Tag("ANIM");
    Bytes info105 = Info(0, 104);
    // Byte 8 is the low byte of the version, after the four-byte tag and the four-byte length.
    // Patching it leaves the chunk laid out as 1.04, so the version alone is at fault.
    info105.Data()[8] = 105;
    Bytes chunk101;
    {
        // Written out by hand because the version to be refused belongs to the CHNK that holds the
        // material and geometry.
        Bytes body;
        body.U32(0).Append(Material("m")).Append(Geometry());
        chunk101.Chunk("CHNK", 101, body);
    }
    const Case cases[] = {
        {"no ZIRF", notZirf, "LoadE2MeshObject> meshes/body.im: No Header (\"ZIRF\") found in file."},
        {"no IDXM", notIdxm, "LoadE2MeshObject> meshes/body.im: No Indexed Mesh Header (\"IDXM\") found in file."},
        {"INFO 1.05", IndexedMesh(info105),
         "ReadInfoChunk> meshes/body.im: Incompatible Chunk Info file version 1.05 - expected 1.04"},
        {"CHNK 1.01", IndexedMesh(Info(1).Append(chunk101)),
         "ReadChunk> meshes/body.im: Incompatible Chunk file version 1.01 - expected 1.00"},
        {"MATL 1.01", IndexedMesh(Info(1).Append(ChunkRecord(Material("m", 101), Geometry()))),
         "ReadMaterialChunk> meshes/body.im: Incompatible Material Definition file version 1.01 - expected 1.02 to "
         "1.03"},
        {"GEOM 2.02", IndexedMesh(Info(1).Append(ChunkRecord(Material("m"), Geometry(202)))),
         "ReadGeometryChunk> meshes/body.im: Incompatible Chunk Geometry file version 2.02 - expected 2.01, chunk:0"},
        {"no MATL", IndexedMesh(Info(1).Append(ChunkRecord(Geometry(), Geometry()))),
         "ReadMaterialChunk> meshes/body.im: No Material Definition Header (\"MATL\") found in file"},
    };
    for (const Case& c : cases) {
        const Read r = ReadBytes(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        ASSERT_FALSE(r.lines.empty()) << c.what;
        // Level 3 marks the failures here; the warning about an empty chunk further down has level
        // 1.
        EXPECT_EQ(r.lines[0].level, 3) << c.what;
        EXPECT_EQ(r.lines[0].text, c.message) << c.what;
    }
}

// Tries each length from 0 up to one byte short of the whole file. A cut among the records has to
// fail with a message, while a cut in the attachments may pass if the loss shows in the result.
TEST(IndexedMeshFile, EveryTruncationFailsOrIsReportedAndNeverReadsPastTheEnd)
{
    const Bytes whole = IndexedMesh(GoodMesh(2).Append(Attachments()));
    uint32_t failed = 0;
    for (size_t cut = 0; cut < whole.Size(); ++cut) {
        Bytes part;
        // The part is a copy holding exactly the bytes before the cut, so the reader cannot find
        // the missing ones behind it.
        part.Raw(std::vector<uint8_t>(whole.Data().begin(), whole.Data().begin() + long(cut)));
        const Read r = ReadBytes(part);
        if (!r.ok) {
            ++failed;
            EXPECT_FALSE(r.lines.empty()) << "a failure at " << cut << " says why";
        } else {
            EXPECT_TRUE(r.mesh.trailingData || r.mesh.attachmentPoints.size() < 2) << cut;
        }
    }
    // The records make up most of the file, so a reader that let most of the cuts pass would fail
    // here.
    EXPECT_GT(failed, whole.Size() / 2);
}

// INFO promises three records, and the two kept plus the one skipped make up that number. If the
// empty one did not count, the reader would look for another record after "c".
TEST(IndexedMeshFile, EmptyChunksAreSkippedAndCountAgainstTheRecordCount)
{
    Bytes body = Info(3);
    body.Append(ChunkRecord(Material("a"), Geometry(150, 0, 3)));
    body.Append(ChunkRecord(Material("b"), Geometry()));
    body.Append(ChunkRecord(Material("c"), Geometry(101)));
    const Read r = ReadBytes(IndexedMesh(body));
    ASSERT_TRUE(r.ok) << Errors(r);
    EXPECT_EQ(r.mesh.chunks.size(), 2u);
    EXPECT_EQ(r.mesh.emptyChunks, 1u);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].level, 1);
    EXPECT_EQ(r.lines[0].text, "LoadE2MeshObject> meshes/body.im: Empty chunk found at 0");
}

// Should the reader take the wrong number of words for a version, it would not stand at the CHNK
// tag afterwards and the record would be lost.
TEST(IndexedMeshFile, TheInfoChunkReadsItsWordsByVersionNotByItsLength)
{
    for (uint32_t version : {100u, 101u, 102u, 103u, 104u}) {
        Bytes body = Info(1, version);
        body.Append(ChunkRecord(Material("m"), Geometry()));
        const Read r = ReadBytes(IndexedMesh(body));
        EXPECT_TRUE(r.ok) << version << Errors(r);
        EXPECT_EQ(r.mesh.chunks.size(), 1u) << version;
    }
}

TEST(IndexedMeshFile, BadGeometryFailsTheChunk)
{
    struct Case
    {
        const char* what;
        Bytes geometry;
        const char* message;
    };
    // GEOM 2.01: 12 bytes of framing, 8 words, the bone name "b.Root" (10 bytes),
    // then the vertices (20 bytes each) and the indices.
    const size_t vertices = 12 + 32 + 10;
    // The vertices start at 12 + 32 + 10 = 54. Three of them take 60 bytes, so the indices start
    // at 114 and the last two-byte index at 118. Writing its low byte is enough, as the value is
    // small.
    Bytes badIndex = Geometry(201, 3, 3);
    // The last index (of three) becomes 3, the vertex count.
    badIndex.Data()[vertices + 3 * 20 + 4] = 3;
    Bytes farAway = Geometry(201, 3, 3);
    // Just past the limit of 5000, and written over the first float of the first vertex.
    const float far = 5000.5f;
    std::memcpy(&farAway.Data()[vertices], &far, 4);
    Bytes badType = Geometry(201, 3, 3);
    // Byte 12 is the first one after the framing, the low byte of the geometry type.
    badType.Data()[12] = 3;
    const Case cases[] = {
        {"index out of range", badIndex, "Bad index data in geometry chunk:0 at #2"},
        {"position beyond 5000 m", farAway, "Invalid position data"},
        {"type 3", badType, "ReadGeometryChunk> meshes/body.im: Illegal geometry type:3, chunk:0"},
    };
    for (const Case& c : cases) {
        const Read r = ReadBytes(IndexedMesh(Info(1).Append(ChunkRecord(Material("m"), c.geometry))));
        EXPECT_FALSE(r.ok) << c.what;
        ASSERT_GE(r.lines.size(), 2u) << c.what << Errors(r);
        EXPECT_EQ(r.lines[0].text, c.message) << c.what;
        // The cause is logged first, then the line that gives up the chunk, so the order of the
        // two matters.
        EXPECT_EQ(r.lines[1].text, "LoadE2MeshObject> meshes/body.im: Chunk:0 invalid") << c.what;
    }
}

// The counts here are far larger than the few bytes behind them. The checks ask for a refusal and
// a logged line, whatever its wording.
TEST(IndexedMeshFile, CountsTheFileCannotHoldAreRefusedBeforeAnyAllocation)
{
    struct Case
    {
        const char* what;
        Bytes body;
    };
    Bytes hugeVertices;
    // At 20 bytes a vertex, 0x40000000 vertices need 0x500000000 bytes. In 32 bits that product
    // wraps to 0 and would seem to fit, so the size has to be worked out in a wider type.
    hugeVertices.U32(0).U32(0).U32(0).U32(0x40000000).U32(1).U32(3).U32(0).U32(0).Str("");
    Bytes hugeTextures;
    hugeTextures.Str("m").U32(0).U32(0).F32(1);
    for (int i = 0; i < 13; ++i)
        hugeTextures.F32(0);
    // The 13 floats before this bring the reader to the texture count. Each texture takes at least
    // 12 bytes, so this many would need about 3 GB.
    hugeTextures.U32(0x10000000);
    Bytes geometryChunk, materialChunk;
    geometryChunk.Chunk("GEOM", 201, hugeVertices);
    materialChunk.Chunk("MATL", 103, hugeTextures);
    const Case cases[] = {
        {"a billion vertices", Info(1).Append(ChunkRecord(Material("m"), geometryChunk))},
        {"a quarter billion textures", Info(1).Append(ChunkRecord(materialChunk, Geometry()))},
        {"four billion records", Info(0xFFFFFFFFu).Append(ChunkRecord(Material("m"), Geometry()))},
    };
    for (const Case& c : cases) {
        const Read r = ReadBytes(IndexedMesh(c.body));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.lines.empty()) << c.what;
    }
}

TEST(IndexedMeshFile, InfluencesAreReadAndAWrongSizeIsReported)
{
    Bytes infl;
    infl.U32(1).Str("b.Arm").Str("");
    // The first three floats are the position and the other nine the rotation, so the ones at 3, 7
    // and 11 form the diagonal of an identity matrix.
    for (int i = 0; i < 12; ++i)
        infl.F32(i == 3 || i == 7 || i == 11 ? 1.0f : 0.0f);
    infl.U32(2);
    // Chunk 0 with two weights: vertex 1 at 0.75 and vertex 2 at 0.25, each followed by three
    // unused words.
    infl.U32(0).U32(2).U32(1).F32(0.75f).U32(0).U32(0).U32(0).U32(2).F32(0.25f).U32(0).U32(0).U32(0);
    infl.U32(0).U32(0); // no weights: dropped
    Bytes good = GoodMesh(1);
    good.Chunk("INFL", 100, infl);
    const Read r = ReadBytes(IndexedMesh(good));
    ASSERT_TRUE(r.ok) << Errors(r);
    EXPECT_TRUE(r.lines.empty()) << Errors(r);
    ASSERT_EQ(r.mesh.bones.size(), 1u);
    EXPECT_STREQ(r.mesh.bones[0].name.Text(), "Arm");
    ASSERT_EQ(r.mesh.bones[0].influences.size(), 1u);
    EXPECT_EQ(r.mesh.bones[0].influences[0].vertices, (std::vector<uint16_t>{1, 2}));
    EXPECT_TRUE(r.mesh.hasInfluences);

    Bytes longer = GoodMesh(1);
    Bytes padded = infl;
    padded.U32(0);
    longer.Chunk("INFL", 100, padded);
    // The added word counts in the chunk's length but is cut off again, so the influences are
    // complete while the length points four bytes past the end.
    longer.Data().resize(longer.Size() - 4); // the stated length now passes the end
    const Read bad = ReadBytes(IndexedMesh(longer));
    // A wrong size is logged but does not refuse the mesh.
    ASSERT_TRUE(bad.ok);
    ASSERT_FALSE(bad.lines.empty());
    EXPECT_EQ(bad.lines[0].text, "HolvarIndexedMeshDefinition::ReadInfluenceChunk> Influence Chunk not of reported "
                                 "size or error in reading influence chunk");
}

// A tag the reader does not know after the records leaves bytes unread, which gives a warning and
// the flag but keeps the mesh.
TEST(IndexedMeshFile, AnUnexpectedTagAtTheEndIsReportedAsExtraData)
{
    Bytes body = GoodMesh(1);
    body.Tag("JUNK").U32(0);
    const Read r = ReadBytes(IndexedMesh(body));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.mesh.trailingData);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].text, "ReadInfluenceChunk> unexpected extra data at end of file");
}

TEST(IndexedMeshFile, ADeepBoneTreeIsRefusedWithoutExhaustingTheStack)
{
    Bytes bone;
    bone.Str("leaf").F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).U32(0);
    // Builds from the leaf outwards: each pass wraps the bone so far in a new parent, which gives
    // 401 nested levels in the end.
    for (int depth = 0; depth < 400; ++depth) {
        Bytes parent;
        parent.Str("b").F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(1).U32(1);
        parent.Chunk("BONE", 100, bone);
        bone = parent;
    }
    Bytes skeleton;
    skeleton.Chunk("BONE", 100, bone);
    Bytes body = GoodMesh(1);
    body.Chunk("SKEL", 100, skeleton);
    const Read r = ReadBytes(IndexedMesh(body));
    // The records were read before the skeleton, so the mesh still counts as read although its
    // bone tree is refused.
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.mesh.trailingData) << "the refused skeleton leaves the cursor inside it";
}
