/*
 * Supplies the track mesh tests with assets, meshes and small track layouts that need no game
 * data. File names come from an accessor, while the meshes come from a services object looked up
 * by path, so the bytes of a mesh file are never parsed. MeshTestServices and FixtureMeshes each
 * install themselves as the one mesh service when constructed and set it to null when destroyed,
 * so a test should have only one of them alive at a time. MeshTestWorld ties a cell to its
 * stitched-mesh world, and Turnout builds a switch in it. EnsureTrackFixtureAssets is for tests
 * that need real specs and does its work once.
 */
#pragma once

// Fixtures of the track mesh tests: an in-memory asset, meshes made in code,
// configurations from text, and a world with a stand-in stitched-mesh world.

#include "SpecAssetDatabase.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "interface/VertexDecl.h"
#include "junction/TrackDimensions.h"
#include "kinds/SpecKinds.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshChunkData.h"
#include "resource/MeshResourceServices.h"
#include "specs/TrackMeshSpecs.h"
#include "StitchedMeshStandIn.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "world/TrackMeshWorld.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Reads the text through a memory stream, so a test can write a configuration in place as lines of
// tag and value, such as length 30.
inline TagContainer MeshTestConfig(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// The files of one asset, in memory; names as lower-case sub paths.
class MeshTestAccessor : public HolvarAssetAccessor
{
public:
    // Hands out a stream with its own copy of the bytes, so a later Add under the same name does
    // not disturb a reader. Names are compared exactly, with no change of case, and an unknown one
    // gives null.
    std::unique_ptr<CXStream> OpenForReading(const CXString& path, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = files.find(std::string(path.View()));
        if (it == files.end())
            return nullptr;
        auto stream = std::make_unique<CXStreamDynamicBuffer>();
        stream->Write(it->second.data(), it->second.size());
        // Writing leaves the position at the end; without going back to the start the reader would
        // find nothing.
        stream->Seek(0, 0);
        return stream;
    }
    // The asset is read-only through this interface; tests put files in with Add.
    std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override { return nullptr; }
    bool FileExists(const CXString& sub) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return files.count(std::string(sub.View())) != 0;
    }
    bool GetLocationString(CXString& out) override
    {
        out = CXString("memory");
        return true;
    }
    // Replaces a file already there under the same name. The one-byte default is enough for a mesh
    // file that only has to exist, since its mesh comes from the mesh services.
    void Add(const std::string& name, const std::string& bytes = "x")
    {
        std::lock_guard<std::mutex> guard(m_lock);
        files[name] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    std::map<std::string, std::vector<uint8_t>> files;

private:
    std::mutex m_lock;
};

// Meshes by file name, handed to every resource that reads one; counts reads.
class MeshTestServices : public MeshResourceServices
{
public:
    // Resources ask the installed service for their meshes, so this object has to outlive the
    // loads of a test.
    MeshTestServices() { MeshResourceServices::Install(this); }
    ~MeshTestServices() override { MeshResourceServices::Install(nullptr); }
    // Looks only at the path, not at the asset it belongs to, so two assets with the same sub path
    // get the same mesh. An unknown path gives an empty reference.
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& path,
                                                                 bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Counted before the lookup, so reads that find no mesh are included.
        ++reads;
        auto it = meshes.find(std::string(path.View()));
        return it == meshes.end() ? CXAutoReference<HolvarIndexedMeshDefinition>() : it->second;
    }
    int32_t GetLoadState(const MeshLODTable&) override { return loadState; }
    // Held during a read, as loads can come from another thread. Code that fills the map directly
    // does not take it, so meshes belong in the map before loading starts.
    std::mutex lock;
    std::map<std::string, CXAutoReference<HolvarIndexedMeshDefinition>> meshes;
    int reads = 0;
    // The one answer given for every mesh table; a test changes it to alter what all of them
    // report.
    int32_t loadState = 1;
};

// A strip mesh laid along -y from 0 to -length, width across x, rows + 1
// vertex pairs, normals up, one material.
inline CXAutoReference<HolvarIndexedMeshDefinition> MeshTestStrip(float length, float width, int rows,
                                                                  const char* material = "rail",
                                                                  bool doubleSided = false)
{
    CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(CXString(material));
    CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
    const E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    const uint32_t stride = uint32_t(decl->GetStream(0).stride);
    // Rows has to be at least 1, as the positions below divide by it. Three rows give four pairs,
    // 8 vertices. Indices are 16 bits, which allows at most 32767 rows.
    const uint32_t count = uint32_t((rows + 1) * 2);
    auto vertices = std::make_unique<uint8_t[]>(size_t(count) * stride);
    uint32_t n = 0;
    for (int r = 0; r <= rows; ++r)
        for (int side = 0; side < 2; ++side) {
            // Position, normal and texture coordinates, eight floats that have to match the
            // declaration above. Side 0 lies at +x and side 1 at -x; a 30 m strip of three rows
            // has its pairs at y = 0, -10, -20 and -30.
            const float v[8] = {
                side ? -width / 2 : width / 2, -length * float(r) / float(rows), 0.1f, 0, 0, 1, float(side), float(r)};
            std::memcpy(vertices.get() + size_t(n++) * stride, v, sizeof v);
        }
    chunk->SetVertexData(decl, count, std::move(vertices));
    auto indices = std::make_unique<uint16_t[]>(size_t(rows) * 6);
    for (int r = 0; r < rows; ++r) {
        const uint16_t a = uint16_t(2 * r), b = uint16_t(2 * r + 1), c = uint16_t(2 * r + 2), d = uint16_t(2 * r + 3);
        // Two triangles share the edge b to c and wind the same way, counter-clockwise seen from
        // above, in keeping with the upward normals. Row 1 gives 2, 3, 4 and 4, 3, 5.
        const uint16_t quad[6] = {a, b, c, c, b, d};
        std::memcpy(indices.get() + r * 6, quad, sizeof quad);
    }
    chunk->SetIndexData(uint32_t(rows * 6), std::move(indices));
    chunk->SetIntParam(doubleSided ? MeshChunkData::kDoubleSided : 0);
    lod->AddChunk(chunk.Get());
    CXAutoReference<MeshRenderMaterial> m = MeshRenderMaterial::Create();
    m->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString(material));
    lod->AddMaterial(m.Get());
    return lod;
}

// A world for track meshes: a cell, the stand-in stitched-mesh world.
struct MeshTestWorld
{
    WorldCel cel;
    StitchedMeshStandIn stitched;
    TrackMeshWorld world;
    MeshTestWorld()
    {
        // Set before registering, so whoever finds the world through the cell already finds its
        // stitched meshes there.
        world.stitched = &stitched;
        TrackMeshWorld::Register(&cel, &world);
    }
    ~MeshTestWorld()
    {
        TrackMeshWorld::Unregister(&cel);
        cel.Clear();
        stitched.Stop();
    }
    // Places the vertex in cell (0, 0); tests that cross cells call NewTrackVertex themselves.
    uint32_t Vertex(float x, float y, float z = 0.0f)
    {
        return cel.NewTrackVertex(WorldCoordinate(0, 0, x, y, z, false));
    }
    // The stretch starts at a and ends at b, so the order of the arguments decides its direction.
    // The result is used without a check, so both ids have to be of vertices in this cell that can
    // be joined.
    TrackStretch& Connect(uint32_t a, uint32_t b) { return *cel.GetTrackStretch(cel.Connect(a, b)); }
};

// Every asset is procedural track.
class ProceduralLookup : public TrackSpecLookup
{
public:
    // Answers for any asset and sets only these three marks; the others keep what the caller had
    // in them.
    bool FindTrackSpec(const KUID&, TrackSpecMarks& marks) const override
    {
        marks.isTrack = true;
        marks.procedural = procedural;
        marks.build = 3.9f;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
    // A test sets this to false to have the same assets reported as track that is not procedural.
    bool procedural = true;
};

// A turnout at the origin: the trunk from the west, a straight leg east and
// a leg diverging 1 in 8 to the left.
struct Turnout
{
    MeshTestWorld w;
    ProceduralLookup lookup;
    uint32_t vertex = 0;
    TrackStretch* trunk = nullptr;
    TrackStretch* straight = nullptr;
    TrackStretch* diverging = nullptr;
    Turnout()
    {
        w.cel.SetTrackSpecLookup(&lookup);
        vertex = w.Vertex(0, 0);
        // The trunk is the one stretch that ends at the switch; both legs start there. Tests rely
        // on this when they take a leg's far vertex from its end.
        trunk = &w.Connect(w.Vertex(-60, 0), vertex);
        straight = &w.Connect(vertex, w.Vertex(60, 0));
        // 7.5 m to the side over 60 m is 0.125, the 1 in 8 of the turnout.
        diverging = &w.Connect(vertex, w.Vertex(60, 7.5f));
    }
    TrackVertex& V() { return *w.cel.GetTrackVertex(vertex); }
};

// Shared by the junction tests and the fixture meshes, so the geometry and the sleeper mesh work
// from the same figures.
inline TrackDimensions JunctionTestDims()
{
    TrackDimensions dims;
    dims.railWidth = 0.066f;
    dims.gauge = 1.436f;
    dims.flangeway = 0.041f;
    // Called last, when the three sizes it is to complete are in place.
    dims.Complete(0.707f);
    return dims;
}

// Meshes of the fixture assets by file name, wherever the asset lies.
class FixtureMeshes : public MeshResourceServices
{
public:
    FixtureMeshes()
    {
        const TrackDimensions dims = JunctionTestDims();
        meshes["bed.im"] = MeshTestStrip(10.0f, 3.0f, 2, "bed");
        meshes["sleeper.im"] = MeshTestStrip(dims.sleeperWidth, dims.sleeperLength, 1, "sleeper");
        // The rails have one row a metre, here 10 over 10 m, so they have vertices along their
        // length to bend at.
        meshes["rail.im"] = MeshTestStrip(10.0f, 0.07f, 10, "rail");
        meshes["wingrail.im"] = MeshTestStrip(4.0f, 0.07f, 4, "rail");
        meshes["checkrail.im"] = MeshTestStrip(4.0f, 0.07f, 4, "rail");
        meshes["blade.im"] = MeshTestStrip(6.0f, 0.07f, 6, "blade");
        meshes["stretcher.im"] = MeshTestStrip(0.1f, 1.0f, 1, "stretcher");
        meshes["chair.im"] = MeshTestStrip(0.229f, 0.3f, 1, "chair");
        meshes["slidechair.im"] = MeshTestStrip(0.229f, 0.3f, 1, "chair");
        meshes["deck.im"] = MeshTestStrip(10.0f, 3.0f, 2, "deck");
        // Installed only once the map is full. Reads take no lock here, so the map should not
        // change afterwards.
        MeshResourceServices::Install(this);
    }
    ~FixtureMeshes() override { MeshResourceServices::Install(nullptr); }
    CXAutoReference<HolvarIndexedMeshDefinition> ReadIndexedMesh(HolvarAssetAccessor&, const CXString& path,
                                                                 bool) override
    {
        std::string name(path.View());
        // Keeps what follows the last slash of either kind, so parts/rail.im and rail.im find the
        // same mesh; a path without a slash is used whole.
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        auto it = meshes.find(name);
        return it == meshes.end() ? CXAutoReference<HolvarIndexedMeshDefinition>() : it->second;
    }
    int32_t GetLoadState(const MeshLODTable&) override { return 1; }
    std::map<std::string, CXAutoReference<HolvarIndexedMeshDefinition>> meshes;
};

// The fixture assets installed once for the program: a procedural turnout's
// ballast and parts, two decks of spline track, and the installation's
// sample track and road (links to data/sample). Registering the factories
// installs the program's switch maker; tests install their own, so it goes.
inline bool EnsureTrackFixtureAssets()
{
    // Runs on the first call only, and later calls get the same result, a failure included.
    static const bool ready = vosktest::SpecAssetDatabase::Ensure(
                                  VOSK_TRACKMESH_FIXTURES,
                                  {"ballast", "sleepers", "railleft", "railright", "chairsleft", "deck", "ghostdeck",
                                   "sampletrack", "sampleroad"},
                                  [](SpecsManager& m) {
                                      RegisterTrackMeshSpecFactories(m);
                                      RegisterSpecFactories(m);
                                  })
                                  .Ready();
    // Has to follow the registration above, which would otherwise put the program's maker back. It
    // too runs once, so a later call does not remove a maker that a test has installed since.
    static const bool makerCleared = [] {
        TrackVertex::SetJunctionGeometryMaker(nullptr);
        return true;
    }();
    // The second value is always true, so the answer rests on the assets alone.
    return ready && makerCleared;
}
