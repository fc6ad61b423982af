#include "SampleRoute.h"

#include "MapObjectStub.h"
#include "Objects.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/Trackpos.h"
#include "manager/SpecsManager.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindSpecFactories.h"
#include "objects/MapKindWorld.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "trackside/MOTrackside.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "persistence/SessionData.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "vertices/GroundVertexAccessor.h"

#include <cmath>
#include <memory>
#include <sstream>

namespace samplecontent {

namespace routefiles {

constexpr float kPi = 3.14159265358979f;
constexpr float kSouthY = kRouteCentreY - kRouteCurveRadius;
constexpr float kNorthY = kRouteCentreY + kRouteCurveRadius;
constexpr float kWestX = kRouteCentreX - kRouteStraight / 2.0f;
constexpr float kEastX = kRouteCentreX + kRouteStraight / 2.0f;
constexpr float kLoopOffset = 4.5f; // the passing loop's track centres apart
constexpr float kPondX = 260.0f, kPondY = 560.0f, kPondRadius = 60.0f;
// The level crossing: the main line's stretch from x 720 to 670 on the
// northern straight is its own line; its road crosses at x 695.
constexpr size_t kCrossingGap = 21;
constexpr float kCrossingX = 695.0f;
constexpr float kCrossingRoadHalf = 5.0f;
// The turntable, inside the oval to the north-east, clear of the track and the hill.
constexpr float kTurntableX = 880.0f, kTurntableY = 470.0f;

const SampleAsset& Named(const char* folder)
{
    for (const SampleAsset& asset : SampleAssets())
        if (asset.folder == folder)
            return asset;
    return SampleAssets().front();
}

std::string KuidText(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

// A position given in cell (0, 0)'s frame, in its own cell.
WorldCoordinate At(float x, float y, float z = 0.0f)
{
    WorldCoordinate p(0, 0, x, y, z);
    p.Normalise();
    return p;
}

std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    const uint64_t size = stream.GetSize();
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + size);
}

// The oval's main line, east along the southern straight first, and the
// passing loop; the first stretch of the main line is where the train starts.
struct Track
{
    WorldCel cel;
    uint32_t firstStretch = 0;
    uint32_t stretches = 0;
    // The main line's stretches in order, east along the southern straight
    // first (kWorldNoId at the crossing's gap).
    std::vector<uint32_t> main;
    // The passing loop's middle stretch, straight from x 720 to 775.
    uint32_t loopMiddle = 0;
    uint32_t roads = 0;
    WorldCoordinate crossingAt;
};

bool LayTrack(Track& track, const KUID& trackAsset, const KUID& roadAsset, std::string& error)
{
    WorldCel& cel = track.cel;
    std::vector<WorldCoordinate> points;
    for (float x = kWestX; x < kEastX; x += 50.0f)
        points.push_back(At(x, kSouthY));
    for (int i = 0; i < 12; ++i) {
        const float a = -kPi / 2.0f + kPi * float(i) / 12.0f;
        points.push_back(At(kEastX + kRouteCurveRadius * std::cos(a), kRouteCentreY + kRouteCurveRadius * std::sin(a)));
    }
    for (float x = kEastX; x > kWestX; x -= 50.0f)
        points.push_back(At(x, kNorthY));
    for (int i = 0; i < 12; ++i) {
        const float a = kPi / 2.0f + kPi * float(i) / 12.0f;
        points.push_back(At(kWestX + kRouteCurveRadius * std::cos(a), kRouteCentreY + kRouteCurveRadius * std::sin(a)));
    }
    std::vector<uint32_t> vertices;
    for (const WorldCoordinate& p : points)
        vertices.push_back(cel.NewTrackVertex(p));
    auto lay = [&](uint32_t from, uint32_t to) {
        const uint32_t id = cel.Connect(from, to);
        if (TrackStretch* stretch = cel.GetTrackStretch(id)) {
            stretch->SetTrackAsset(trackAsset);
            ++track.stretches;
        }
        return id;
    };
    // The main line; the level crossing lays the gap on the northern
    // straight (x 670 to 720) itself.
    for (size_t i = 0; i < vertices.size(); ++i) {
        if (i == kCrossingGap) {
            track.main.push_back(kWorldNoId);
            continue;
        }
        const uint32_t id = lay(vertices[i], vertices[(i + 1) % vertices.size()]);
        track.main.push_back(id);
        if (i == 0)
            track.firstStretch = id;
    }
    track.crossingAt = At(kCrossingX, kNorthY);
    // The road over the line, south into the oval and north away from it,
    // from where the crossing's road ends.
    for (const float side : {-1.0f, 1.0f}) {
        const uint32_t near = cel.NewTrackVertex(At(kCrossingX, kNorthY + side * kCrossingRoadHalf));
        const uint32_t far = cel.NewTrackVertex(At(kCrossingX, kNorthY + side * 90.0f));
        const uint32_t id = cel.Connect(near, far);
        if (TrackStretch* stretch = cel.GetTrackStretch(id)) {
            stretch->SetTrackAsset(roadAsset);
            ++track.roads;
        }
    }
    // The passing loop leaves the main line at its second vertex (x 620)
    // and joins it again at its sixth (x 820), on the outside of the oval.
    const uint32_t west = vertices[1], east = vertices[5];
    uint32_t previous = west;
    for (float x : {665.0f, 720.0f, 775.0f}) {
        const uint32_t v = cel.NewTrackVertex(At(x, kSouthY - kLoopOffset));
        const uint32_t id = lay(previous, v);
        if (x == 775.0f)
            track.loopMiddle = id;
        previous = v;
    }
    lay(previous, east);
    if (track.stretches != vertices.size() - 1 + 4 || track.roads != 2) {
        error = "the track could not be laid";
        return false;
    }
    // Both junctions are set for the main line: a train coming off either
    // trunk runs on along it, and one on the main line passes the trailing
    // junction.
    for (uint32_t vertex : {west, east}) {
        TrackVertex* v = cel.GetTrackVertex(vertex);
        const int32_t trunk = v ? v->GetTrunk() : -1;
        const size_t at = vertex == west ? 1 : 4; // the main stretch beyond the trunk
        for (int i = 0; v && i < 3 && v->GetNextLink(trunk) != int32_t(track.main[at]); ++i)
            v->ToggleSetting();
        if (!v || trunk < 0 || v->GetNextLink(trunk) != int32_t(track.main[at])) {
            error = "a junction of the passing loop cannot be set for the main line";
            return false;
        }
    }
    return true;
}

// The height of the ground at a place: flat at 0 around the track, the hill
// inside the oval (a smooth dome), the pond's hollow to the west.
float GroundHeight(float x, float y)
{
    const float hill = std::hypot(x - kRouteCentreX, y - kRouteCentreY);
    if (hill < kHillRadius)
        return kHillHeight * 0.5f * (1.0f + std::cos(kPi * hill / kHillRadius));
    const float pond = std::hypot(x - kPondX, y - kPondY);
    if (pond < kPondRadius)
        return -3.0f * 0.5f * (1.0f + std::cos(kPi * pond / kPondRadius));
    return 0.0f;
}

bool MakeGround(std::vector<uint8_t>& out, const KUID& grass, const KUID& gravel, std::string& error)
{
    GroundWorkerHost host;
    Ground ground(host);
    ground.InitEmpty();
    if (!ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic)) {
        error = "the ground's second section could not be made";
        return false;
    }
    for (int16_t cell = 0; cell < 2; ++cell) {
        GSECTION* section = ground.FindSection(WorldCoordinate(cell, 0, 0.0f, 0.0f, 0.0f), true);
        if (!section) {
            error = "a ground section is missing";
            return false;
        }
        section->LoadNow();
        for (float y = 0.0f; y <= WorldCoordinate::kCellSize; y += 10.0f) {
            for (float x = 0.0f; x <= WorldCoordinate::kCellSize; x += 10.0f) {
                const float h = GroundHeight(float(cell) * WorldCoordinate::kCellSize + x, y);
                if (h == 0.0f)
                    continue;
                if (GroundVertexAccessorRef v = section->GetVertexAccessor(x, y))
                    v->SetHeight(h);
            }
        }
    }
    // The pond: water over the 20 m cells whose centre lies in its hollow.
    GSECTION* west = ground.FindSection(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f), true);
    for (int iy = 0; iy < GSECTION::kWaterSide; ++iy)
        for (int ix = 0; ix < GSECTION::kWaterSide; ++ix)
            if (std::hypot(float(ix) * 20.0f + 10.0f - kPondX, float(iy) * 20.0f + 10.0f - kPondY) <
                    kPondRadius - 10.0f &&
                !west->SetWaterHeight(ix, iy, kPondHeight - 1.5f)) {
                error = "the pond's water could not be set";
                return false;
            }
    // Grass everywhere, then gravel under the track's straights and curves.
    ground.ReplaceTexture(GSECTION::kDefaultTexture, grass, nullptr, nullptr, 0, 0, 0);
    auto gravelBox = [&](float x0, float y0, float x1, float y1) {
        WorldBox box;
        WorldCoordinate from = At(x0, y0), to = At(x1, y1);
        box.InitSpanning(from, to);
        // Each pass blends more gravel in; three leave it the strongest layer.
        for (int pass = 0; pass < 3; ++pass)
            ground.PaintTexture(box, gravel, 0, 0, nullptr);
    };
    gravelBox(kWestX - 4.0f, kSouthY - kLoopOffset - 6.0f, kEastX + 4.0f, kSouthY + 5.0f);
    gravelBox(kWestX - 4.0f, kNorthY - 5.0f, kEastX + 4.0f, kNorthY + 5.0f);
    CXStreamDynamicBuffer stream;
    if (!ground.Save(stream)) {
        error = "the ground could not be written";
        return false;
    }
    out = Bytes(stream);
    return true;
}

void Text(std::vector<SampleFile>& files, const std::string& path, const std::string& text)
{
    files.push_back({path, std::vector<uint8_t>(text.begin(), text.end())});
}

std::string Header(const SampleAsset& asset, const char* categoryClass, const char* description)
{
    std::ostringstream c;
    c << "kuid " << KuidText(asset.kuid) << "\n"
      << "kind \"" << asset.kind << "\"\n"
      << "username \"" << asset.name << "\"\n"
      << "holvar-build 3.5\n"
      << "category-class \"" << categoryClass << "\"\n"
      << "category-region \"New_Zealand\"\n"
      << "category-era \"1980s\"\n"
      << "description \"" << description << "\"\n"
      << "author \"Vosk\"\n"
      << "license \"Part of the Vosk installation.\"\n";
    return c.str();
}

// The map-object kinds' world of the route's track while the objects are
// made: the level crossing's meshes are ready and its points are those its
// mesh is written with.
class RouteKinds final : public MapKindWorld
{
public:
    explicit RouteKinds(WorldCel* cel) : MapKindWorld(nullptr, cel, nullptr) {}
    bool AreMeshesReady(const MapKindBase& object) const override
    {
        return dynamic_cast<const MOCrossing*>(&object) != nullptr || dynamic_cast<const MOTurntable*>(&object);
    }
    bool FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const override
    {
        const meshwriter::MeshPoint* found = nullptr;
        if (dynamic_cast<const MOCrossing*>(&object))
            for (const meshwriter::MeshPoint& p : CrossingPoints())
                found = p.name == name ? &p : found;
        if (dynamic_cast<const MOTurntable*>(&object))
            for (const TurntablePoint& p : TurntablePoints())
                found = p.point.name == name ? &p.point : found;
        for (int i = 0; found && i < 3; ++i)
            local[i] = found->position[i];
        return found != nullptr;
    }
    // The turntable's deck points are its deck mesh's (1), at rest at position 0.
    int32_t GetAttachmentPointMesh(const MapKindBase& object, const std::string& name) const override
    {
        if (dynamic_cast<const MOTurntable*>(&object))
            for (const TurntablePoint& p : TurntablePoints())
                if (p.point.name == name && p.onDeck)
                    return 1;
        return -1;
    }
};

// The configuration of an asset written before the route.
TagContainer ConfigOf(const std::vector<SampleFile>& files, const SampleAsset& asset)
{
    TagContainer config = TagContainer::MakeNew();
    for (const SampleFile& file : files)
        if (file.path == asset.folder + "/config.txt") {
            CXStreamDynamicBuffer stream;
            stream.Write(file.bytes.data(), file.bytes.size());
            stream.Seek(0, 0);
            if (!config.LoadFromStream(stream, false))
                return TagContainer::MakeNew();
        }
    return config;
}

// The route's objects as its objects file writes them: stubs of the plain
// scenery assets and the world-origin marker, standing on the ground, clear
// of the track and the train's way east along the southern straight; and the
// railway beside the track, made by their kinds from their assets' specs and placed on the route's own
// track: a signal each way at the ends of the passing loop (the eastbound one
// ahead of the train) and one on the northern straight, so that the way round
// has two blocks; a lever at each of the loop's junctions and the platform
// along the main line between them, with a track mark by its eastern half
// (haltMark: its object id) and a trigger east of it.
bool MakeObjects(Track& track, const std::vector<SampleFile>& files, std::vector<uint8_t>& out,
                 std::vector<uint8_t>& trackOut, uint32_t& haltMark, std::string& error)
{
    const KUID& hut = Named("scenery-hut").kuid;
    const KUID& tree = Named("scenery-tree").kuid;
    const KUID& drawnByPlugin = Named("scenery-plugin").kuid;
    const KUID& origin = Named("world-origin").kuid;
    struct Placed
    {
        const KUID* asset;
        float x, y, yaw;
    };
    const Placed placed[] = {
        {&hut, 905.0f, kSouthY - 16.0f, 0.0f},   {&tree, 480.0f, 80.0f, 0.0f},
        {&tree, 1000.0f, 85.0f, 0.5f},           {&tree, 560.0f, kNorthY + 30.0f, 0.0f},
        {&tree, 650.0f, kNorthY + 45.0f, 1.0f},  {&tree, 790.0f, kNorthY + 35.0f, 0.0f},
        {&tree, 880.0f, kNorthY + 50.0f, 2.0f},  {&tree, kPondX - 40.0f, kPondY + 70.0f, 0.0f},
        {&drawnByPlugin, 700.0f, kSouthY - 70.0f, 0.0f},
    };
    struct OnTrack
    {
        const char* folder;
        size_t stretch; // of the main line
        float distance; // from the stretch's end behind the object
        uint8_t forward;
    };
    const OnTrack onTrack[] = {
        {"signal", 0, 45.0f, 1},          // x 615, eastbound
        {"signal", 5, 45.0f, 0},          // x 825, westbound
        {"signal", 20, 25.0f, 1},         // x 745 on the northern straight, the way round the eastbound one leads
        {"junction-lever", 1, 8.0f, 1},   // the west junction (x 620)
        {"junction-lever", 4, 42.0f, 1},  // the east junction (x 820)
        {"platform", 2, 25.0f, 1},        // x 665 to 725
        {"track-mark", 2, 35.0f, 1},      // x 705, the halt by the platform's eastern half
        {"trigger", 3, 30.0f, 1},         // x 750, east of the platform
    };
    // The kinds' specs come from the spec manager's factories.
    std::unique_ptr<SpecsManager> ownSpecs;
    if (!SpecsManager::Get()) {
        ownSpecs = std::make_unique<SpecsManager>();
        RegisterMapKindSpecFactories(*ownSpecs);
    }
    std::vector<SpecReference> specs;
    RouteKinds kinds(&track.cel);
    bool made = true;
    {
        Objects objects(nullptr);
        for (const Placed& p : placed) {
            auto* stub = new MapObjectStub(nullptr, *p.asset);
            stub->StorePosition(At(p.x, p.y, GroundHeight(p.x, p.y)));
            stub->StoreAngles(p.yaw, 0.0f);
            stub->SetLayer(0, 0);
            objects.AddObject(stub);
        }
        for (const OnTrack& t : onTrack) {
            const SampleAsset& asset = Named(t.folder);
            SpecReference spec = SpecsManager::Get()->CreateSpec(asset.kuid, nullptr, ConfigOf(files, asset));
            MapKindSpec* kind = spec && MarrowinSpec::EnsureInitialised(spec.Get()) ? MapKindSpec::Of(spec) : nullptr;
            MapKindBase* object = kind ? kind->CreateObject(&kinds) : nullptr;
            auto* trackside = dynamic_cast<MOTrackside*>(object);
            if (!trackside || t.stretch >= track.main.size()) {
                delete object;
                error = asset.folder + ": its kind made no object on the track";
                made = false;
                break;
            }
            specs.push_back(spec);
            trackside->SetTrackpos(Trackpos(&track.cel, track.main[t.stretch], t.distance, t.forward));
            trackside->SetLayer(0, 0);
            const uint32_t id = objects.AddObject(trackside);
            if (std::string(t.folder) == "track-mark")
                haltMark = id;
        }
        // The level crossing lays its line into the gap of the northern
        // straight and its road between the route's road ends.
        if (made) {
            const SampleAsset& asset = Named("level-crossing");
            SpecReference spec = SpecsManager::Get()->CreateSpec(asset.kuid, nullptr, ConfigOf(files, asset));
            MapKindSpec* kind = spec && MarrowinSpec::EnsureInitialised(spec.Get()) ? MapKindSpec::Of(spec) : nullptr;
            MapKindBase* object = kind ? kind->CreateObject(&kinds) : nullptr;
            auto* crossing = dynamic_cast<MOCrossing*>(object);
            if (!crossing) {
                delete object;
                error = asset.folder + ": its kind made no level crossing";
                made = false;
            } else {
                specs.push_back(spec);
                crossing->StorePosition(track.crossingAt);
                crossing->StoreAngles(0.0f, 0.0f);
                crossing->SetLayer(0, 0);
                objects.AddObject(crossing);
                crossing->OnCreated();
                size_t laid = 0;
                for (size_t i = 0; i < crossing->CountStretches(); ++i) {
                    const int32_t id = crossing->GetStretchId(i);
                    laid += id >= 0 && track.cel.GetTrackStretch(uint32_t(id)) ? 1 : 0;
                }
                if (laid != 2) {
                    error = asset.folder + ": the crossing laid " + std::to_string(laid) + " of its 2 stretches";
                    made = false;
                }
            }
        }
        // The world-origin marker comes last, so the ids of the objects
        // before it (the halt's mark's among them) stay as they were.
        if (made) {
            auto* marker = new MapObjectStub(nullptr, origin);
            marker->StorePosition(At(620.0f, kSouthY - 30.0f, GroundHeight(620.0f, kSouthY - 30.0f)));
            marker->StoreAngles(0.0f, 0.0f);
            marker->SetLayer(0, 0);
            objects.AddObject(marker);
        }
        // The turntable stands alone inside the oval, north-east of the hill, and
        // lays its deck and its two radial tracks (after the marker, so the
        // ids of the objects before it stay as they were).
        if (made) {
            const SampleAsset& asset = Named("turntable");
            SpecReference spec = SpecsManager::Get()->CreateSpec(asset.kuid, nullptr, ConfigOf(files, asset));
            MapKindSpec* kind = spec && MarrowinSpec::EnsureInitialised(spec.Get()) ? MapKindSpec::Of(spec) : nullptr;
            MapKindBase* object = kind ? kind->CreateObject(&kinds) : nullptr;
            auto* table = dynamic_cast<MOTurntable*>(object);
            if (!table) {
                delete object;
                error = asset.folder + ": its kind made no turntable";
                made = false;
            } else {
                specs.push_back(spec);
                table->StorePosition(At(kTurntableX, kTurntableY, GroundHeight(kTurntableX, kTurntableY)));
                table->StoreAngles(0.0f, 0.0f);
                table->SetLayer(0, 0);
                objects.AddObject(table);
                table->OnCreated();
                size_t laid = 0;
                for (size_t i = 0; i < table->CountStretches(); ++i) {
                    const int32_t id = table->GetStretchId(i);
                    laid += id >= 0 && track.cel.GetTrackStretch(uint32_t(id)) ? 1 : 0;
                }
                if (laid != 3) {
                    error = asset.folder + ": the turntable laid " + std::to_string(laid) + " of its 3 stretches";
                    made = false;
                }
            }
        }
        // The track is written while the crossing holds its own.
        if (made) {
            CXStreamDynamicBuffer stream;
            objects.Save(stream, 8);
            out = Bytes(stream);
            CXStreamDynamicBuffer trackStream;
            track.cel.Save(trackStream, WorldCel::kMaskRoute);
            trackOut = Bytes(trackStream);
        }
    }
    specs.clear();
    if (ownSpecs)
        ownSpecs->Clear();
    return made;
}

} // namespace routefiles

std::string HaltRuleScript(const std::string& markName)
{
    return std::string(R"(//
// haltrule.gs: the sample session rule "Stop at the Halt". As a drive of
// the session starts it puts a navigation point at the track mark by the
// sample platform; the point is complete once the train stands there.
//

include "scenariobehavior.gs"
include "navpoints.gs"
include "constructors.gs"
include "world.gs"

game class SampleHaltRule isclass ScenarioBehavior
{
  public void Init(Asset asset)
  {
    inherited(asset);
    // Navigation points are the driver's: the route editor runs the rule too.
    if (World.GetCurrentModule() != 2)
      return;
    Soup point = Constructors.NewSoup();
    point.SetNamedTag("tobj", ")") +
           markName + R"(");
    point.SetNamedTag("icon", 0);
    point.SetNamedTag("style", NavPoints.STYLE_ON_ARRIVAL_STOPPED);
    point.SetNamedTag("text", ")" +
           kHaltCaption + R"(");
    Soup points = Constructors.NewSoup();
    points.SetNamedSoup("0", point);
    // A saved game's rules start again in the world the session's rules
    // started in: the set made then goes first.
    NavPoints.ClearNavigationPointSet(")" +
           kHaltSet + R"(");
    NavPoints.CreateNavigationPointSet(")" +
           kHaltSet + R"(", NavPoints.MODE_IN_ORDER, points, null);
  }

  public string GetDescription(void) { return "Stop at the Halt"; }

  // The rule has no settings; a session or saved game keeps an empty set.
  public Soup GetProperties(void) { return Constructors.NewSoup(); }
};
)";
}

bool BuildSampleRoute(std::vector<SampleFile>& files, std::string& error)
{
    using routefiles::Bytes;
    using routefiles::Header;
    using routefiles::KuidText;
    using routefiles::Named;
    using routefiles::Text;
    using routefiles::Track;
    const SampleAsset& routeAsset = Named("sample-route");
    const SampleAsset& sessionAsset = Named("sample-session");
    const SampleAsset& grass = Named("ground-grass");
    const SampleAsset& gravel = Named("ground-gravel");

    Track track;
    if (!routefiles::LayTrack(track, Named("track").kuid, Named("road").kuid, error))
        return false;
    // The objects and the track together: the level crossing lays its track into the route's.
    std::vector<uint8_t> objectsFile, trackFile;
    uint32_t haltMark = 0;
    if (!routefiles::MakeObjects(track, files, objectsFile, trackFile, haltMark, error))
        return false;
    std::vector<uint8_t> groundFile;
    if (!routefiles::MakeGround(groundFile, grass.kuid, gravel.kuid, error))
        return false;

    std::ostringstream config;
    config << Header(routeAsset, "YM", "A loop of about 2 km with a passing loop, a hill and a pond.")
           << "workingscale 1\n"
           << "workingunits 1\n"
           << "kuid-table\n{\n"
           << "  0 " << KuidText(Named("track").kuid) << "\n"
           << "  1 " << KuidText(grass.kuid) << "\n"
           << "  2 " << KuidText(gravel.kuid) << "\n"
           << "  3 " << KuidText(Named("scenery-hut").kuid) << "\n"
           << "  4 " << KuidText(Named("scenery-tree").kuid) << "\n"
           << "  5 " << KuidText(Named("signal").kuid) << "\n"
           << "  6 " << KuidText(Named("junction-lever").kuid) << "\n"
           << "  7 " << KuidText(Named("platform").kuid) << "\n"
           << "  8 " << KuidText(Named("road").kuid) << "\n"
           << "  9 " << KuidText(Named("level-crossing").kuid) << "\n"
           << "  10 " << KuidText(Named("road-car").kuid) << "\n"
           << "  11 " << KuidText(Named("scenery-plugin").kuid) << "\n"
           << "  12 " << KuidText(Named("track-mark").kuid) << "\n"
           << "  13 " << KuidText(Named("trigger").kuid) << "\n"
           << "  14 " << KuidText(Named("world-origin").kuid) << "\n"
           << "  15 " << KuidText(Named("turntable").kuid) << "\n"
           << "}\n"
           // The road traffic's cars.
           << "car0 " << KuidText(Named("road-car").kuid) << "\n";
    const std::string folder = routeAsset.folder + "/";
    Text(files, folder + "config.txt", config.str());
    files.push_back({folder + "mapfile.gnd", std::move(groundFile)});
    files.push_back({folder + "mapfile.trk", std::move(trackFile)});
    files.push_back({folder + "mapfile.obs", std::move(objectsFile)});

    // The session's rule: a navigation point at the halt's mark, by the
    // name it goes by (objects on the track keep no name of their own).
    const SampleAsset& rule = Named("rule-halt");
    Text(files, rule.folder + "/config.txt",
         Header(rule, "YR", "A navigation point at the halt by the sample platform.") +
             "script \"haltrule.gs\"\nclass \"SampleHaltRule\"\n");
    Text(files, rule.folder + "/haltrule.gs", HaltRuleScript("Trackmark " + std::to_string(haltMark)));

    // The sessions: the player's train (the diesel, or the tank engine, and
    // the two wagons) at the start of the main line, its driver, the
    // driver's one order and the rule.
    const auto writeSession = [&](const SampleAsset& asset, const char* description, const KUID& locomotive,
                                  const std::string& standing) {
        std::ostringstream session;
        session << Header(asset, "YS", description) << "map-kuid " << KuidText(routeAsset.kuid) << "\n"
                << "drive\n{\n"
                << "  consist\n  {\n"
                << "    0 " << KuidText(locomotive) << "\n"
                << "    1 " << KuidText(Named("wagon-red").kuid) << "\n"
                << "    2 " << KuidText(Named("wagon-blue").kuid) << "\n"
                << "  }\n"
                << "  driver " << KuidText(Named("driver").kuid) << "\n"
                << "  start-stretch " << track.firstStretch << "\n"
                << "  start-distance 30\n"
                << "  order \"drive\"\n"
                << "  driver-commands\n  {\n    0 " << KuidText(Named("driver-command-turn").kuid) << "\n  }\n"
                << "  rules\n  {\n    0 " << KuidText(rule.kuid) << "\n  }\n"
                << standing << "}\n";
        Text(files, asset.folder + "/config.txt", session.str());
        SessionData data;
        data.mapKUID = routeAsset.kuid;
        CXStreamDynamicBuffer profile;
        data.Write(profile);
        files.push_back({asset.folder + "/profile.dat", Bytes(profile)});
    };
    writeSession(sessionAsset, "The sample train driven round the sample route.", Named("diesel-loco").kuid, "");
    // The steam session has the loaded open wagon standing in the passing loop.
    std::ostringstream wagon;
    wagon << "  standing\n  {\n    0\n    {\n"
          << "      vehicles\n      {\n        0 " << KuidText(Named("wagon-open").kuid) << "\n      }\n"
          << "      stretch " << track.loopMiddle << "\n"
          << "      distance 27.5\n"
          << "    }\n  }\n";
    writeSession(Named("steam-session"),
                 "The sample tank engine and the two wagons driven round the sample route, past a loaded open wagon "
                 "standing in the passing loop.",
                 Named("steam-loco").kuid, wagon.str());
    return true;
}

} // namespace samplecontent
