#include "SampleContent.h"

#include "IndexedMeshWriter.h"
#include "SampleHUD.h"
#include "SampleRoute.h"
#include "SampleSounds.h"
#include "TextureCompiler.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace samplecontent {

namespace {

KUID Sample(int32_t content)
{
    return KUID(kSampleUserId, 990000 + content, 127);
}

std::string KuidText(const KUID& kuid)
{
    return kuid.ToString().TextOrEmpty();
}

const SampleAsset& Find(const std::string& folder)
{
    for (const SampleAsset& asset : SampleAssets())
        if (asset.folder == folder)
            return asset;
    return SampleAssets().front();
}

// The source image of a texture: 16 by 16 pixels of the colour inside a
// one-pixel frame of a darker shade (panel lines, and an image that is not
// one colour throughout), as an uncompressed 32-bit TGA stored bottom row
// first.
std::vector<uint8_t> TextureImageFile(const uint8_t (&rgb)[3])
{
    constexpr uint16_t kSide = 16;
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kSide), 0, uint8_t(kSide), 0, 32, 8};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool frame = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            for (int c = 2; c >= 0; --c)
                tga.push_back(frame ? uint8_t(rgb[c] * 3 / 5) : rgb[c]);
            tga.push_back(255);
        }
    }
    return tga;
}

// A texture's files: the source image and the description the texture
// compiler reads; the compiled ".texture" is made from them when written.
void Texture(std::vector<SampleFile>& files, const std::string& folder, const std::string& name,
             const uint8_t (&rgb)[3])
{
    files.push_back({folder + name + ".tga", TextureImageFile(rgb)});
    const std::string description = "primary=" + name + ".tga\r\ncompression=none\r\n";
    files.push_back({folder + name + ".texture.txt", std::vector<uint8_t>(description.begin(), description.end())});
}

// A HUD picture's files, as Texture's; a picture with clear parts keeps its
// own alpha (the compiler makes the others opaque).
void HUDTexture(std::vector<SampleFile>& files, const std::string& folder, const std::string& name,
                const HUDPicture& picture, bool clear = false)
{
    files.push_back({folder + name + ".tga", PictureFile(picture)});
    const std::string description = "primary=" + name + ".tga\r\n" + (clear ? "alpha=" + name + ".tga\r\n" : "") +
                                    "compression=none\r\n";
    files.push_back({folder + name + ".texture.txt", std::vector<uint8_t>(description.begin(), description.end())});
}

IndexedMeshMaterial Material(const char* name, const char* texture)
{
    IndexedMeshMaterial m;
    m.name = Zel::PString(name);
    m.opacity = 1.0f;
    for (int i = 0; i < 3; ++i) {
        m.colourA[i] = 1.0f;
        m.diffuse[i] = 1.0f;
    }
    m.specularPower = 10.0f;
    if (texture) {
        IndexedMeshTexture t;
        t.type = 1; // diffuse
        t.fileName = Zel::PString(texture);
        t.amount = 1.0f;
        m.textures.push_back(t);
    }
    return m;
}

struct Box
{
    float from[3];
    float to[3];
};

bool Mesh(std::vector<SampleFile>& files, const std::string& path, const char* material, const char* texture,
          const std::vector<Box>& boxes, std::string& error, const std::vector<meshwriter::MeshPoint>& points = {})
{
    std::vector<meshwriter::MeshChunk> chunks;
    for (const Box& box : boxes)
        chunks.push_back(meshwriter::MakeBox(Material(material, texture), box.from, box.to));
    SampleFile file{path, {}};
    if (!meshwriter::WriteIndexedMesh(chunks, points, file.bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    files.push_back(std::move(file));
    return true;
}

void Text(std::vector<SampleFile>& files, const std::string& path, const std::string& text)
{
    files.push_back({path, std::vector<uint8_t>(text.begin(), text.end())});
}

std::string Header(const SampleAsset& asset, const char* categoryClass, const char* era, const char* description)
{
    std::ostringstream c;
    c << "kuid " << KuidText(asset.kuid) << "\n"
      << "kind \"" << asset.kind << "\"\n"
      << "username \"" << asset.name << "\"\n"
      << "holvar-build 3.5\n"
      << "category-class \"" << categoryClass << "\"\n"
      << "category-region \"New_Zealand\"\n"
      << "category-era \"" << era << "\"\n"
      << "description \"" << description << "\"\n"
      << "author \"Vosk\"\n"
      << "license \"Part of the Vosk installation.\"\n";
    return c.str();
}

const char* const kMeshTable = "mesh-table\n"
                               "{\n"
                               "  default\n"
                               "  {\n"
                               "    mesh \"body.im\"\n"
                               "    auto-create 1\n"
                               "  }\n"
                               "  shadow\n"
                               "  {\n"
                               "    mesh \"shadow.im\"\n"
                               "  }\n"
                               "}\n";

// The sample train's air brake: its valves, volumes and pressures.
const char* const kBrakeFigures = "flowsize\n"
                                  "{\n"
                                  "  trainbrakepipe 3.0\n"
                                  "  auxreservoirvent 0.1\n"
                                  "  auxreservoir_no3 0.1\n"
                                  "  auxreservoir_trainbrakepipe 0.06\n"
                                  "  autobrakecylindervent 0.08\n"
                                  "  auxreservoir_autobrakecylinder 0.12\n"
                                  "  equaliser_mainreservoir 0.3\n"
                                  "  equaliservent 0.02\n"
                                  "  equaliserventhandleoff 0.1\n"
                                  "  equaliserventemergency 0.6\n"
                                  "  no3pipevent 0.3\n"
                                  "  no3pipe_mainreservoir 0.3\n"
                                  "  compressor 0.2\n"
                                  "  trainbrakepipe_reservoir 0.08\n"
                                  "  trainbrakepipevent 0.05\n"
                                  "  no3pipe_autobrakecylinder 0.3\n"
                                  "}\n"
                                  "volume\n"
                                  "{\n"
                                  "  trainbrakepipe 0.06\n"
                                  "  no3pipe 0.01\n"
                                  "  no4pipe 0.01\n"
                                  "  auxreservoir 0.04\n"
                                  "  autobrakecylinder 0.012\n"
                                  "  mainreservoir 0.8\n"
                                  "  equaliser 0.01\n"
                                  "  independantbrakecylinder 0.01\n"
                                  "}\n"
                                  "pressure\n"
                                  "{\n"
                                  "  compressor 0.011578\n"
                                  "  mainreservoir 0.011578\n"
                                  "  brakepipe 0.0073604\n"
                                  "  brakeinitial 0.0066574\n"
                                  "  brakefull 0.0055326\n"
                                  "  indbrakefull 0.0045483\n"
                                  "  trainbrakepipe_start 0.0073604\n"
                                  "  auxreservoir_start 0.0073604\n"
                                  "  autobrakecylinder_start 0.00103341\n"
                                  "  no3pipe_start 0.00103341\n"
                                  "  no4pipe_start 0.00103341\n"
                                  "  mainreservoir_start 0.0094695\n"
                                  "  equaliser_start 0.0073604\n"
                                  "  independantbrakecylinder_start 0.00103341\n"
                                  "}\n";

// The diesel's traction: its motor and the power an open throttle gives.
const char* const kDieselTraction = "motor\n"
                                    "{\n"
                                    "  resistance 0.3\n"
                                    "  maxvoltage 600\n"
                                    "  maxspeed 30\n"
                                    "  brakeratio 20420\n"
                                    "  max-accel 60000\n"
                                    "  max-decel 80000\n"
                                    "  throttle-notches 8\n"
                                    "  axle-count 6\n"
                                    "  surface-area 12\n"
                                    "}\n"
                                    "throttle-power\n"
                                    "{\n"
                                    "  0\n"
                                    "  {\n"
                                    "    0 0\n"
                                    "    40 0\n"
                                    "  }\n"
                                    "  8\n"
                                    "  {\n"
                                    "    0 300\n"
                                    "    10 220\n"
                                    "    20 90\n"
                                    "    25 0\n"
                                    "  }\n"
                                    "}\n"
                                    // Fuel aboard: an engine without any makes no engine sound.
                                    "mass\n"
                                    "{\n"
                                    "  fuel 4000\n"
                                    "}\n";

const std::string kEngineFigures = std::string(kBrakeFigures) + kDieselTraction;

// A wagon's engine spec: the train's brakes and the diesel's running
// figures (axles, surface, brake ratio) but no traction motor (resistance
// 0) and no power table, so it gives no tractive effort under any
// throttle, and no fuel.
const std::string kWagonFigures = std::string(kBrakeFigures) +
                                  "motor\n"
                                  "{\n"
                                  "  resistance 0\n"
                                  "  maxspeed 30\n"
                                  "  brakeratio 20420\n"
                                  "  axle-count 6\n"
                                  "  surface-area 12\n"
                                  "}\n";

// The tank engine's steam plant: a boiler of 8 m3 standing at about 570 kPa
// (430 K), its safety valves lifting at 650 and 700 kPa, and two cylinders
// of two strokes each, so that it beats four times a turn of its wheels.
const char* const kSteamPlant = "steam\n"
                                "{\n"
                                "  boiler-volume 8\n"
                                "  water-injector-rate 3\n"
                                "  water-injector-rate2 2\n"
                                "  initial-boiler-temperature 430\n"
                                "  starting-boiler-steam 3\n"
                                "  safety-valve-low-pressure 650\n"
                                "  safety-valve-high-pressure 700\n"
                                "  safety-valve-low-flow 0.5\n"
                                "  safety-valve-high-flow 1\n"
                                "  max-coal-mass 1500\n"
                                "  max-fire-temperature 1300\n"
                                "  min-fire-temperature 500\n"
                                "  shovel-coal-mass 5\n"
                                "  firebox-efficiency 0.75\n"
                                "  piston-volume-min 0.01\n"
                                "  piston-volume-max 0.12\n"
                                "  piston-area 0.16\n"
                                "  number-cylinders 2\n"
                                "  number-power-strokes 2\n"
                                "  steam-chest-volume 0.25\n"
                                "  steam-chest-max-flow 150\n"
                                "  speed 10\n"
                                "  cutoff 0.4\n"
                                "}\n";

// A vehicle: its body boxes (x across, y along, z up; the rails at z 0),
// a plain shadow box and the flat body texture.
bool Vehicle(std::vector<SampleFile>& files, const SampleAsset& asset, const std::vector<Box>& boxes, float halfLength,
             const std::string& config, std::string& error, const std::vector<meshwriter::MeshPoint>& points = {})
{
    const std::string folder = asset.folder + "/";
    Text(files, folder + "config.txt", config);
    // The coupler faces: "a.limfront" towards -y, "a.limback" towards +y; the
    // vehicle's lengths are taken from them. Then the body's other points.
    std::vector<meshwriter::MeshPoint> limits = {{"a.limfront", {0.0f, -halfLength, 1.0f}},
                                                 {"a.limback", {0.0f, halfLength, 1.0f}}};
    limits.insert(limits.end(), points.begin(), points.end());
    if (!Mesh(files, folder + "body.im", "body.m.onetex", "body.texture", boxes, error, limits))
        return false;
    if (!Mesh(files, folder + "shadow.im", "shadow.m.notex", nullptr,
              {{{-1.4f, -halfLength, 0.4f}, {1.4f, halfLength, 3.8f}}}, error))
        return false;
    Texture(files, folder, "body", asset.colour);
    return true;
}

std::string TraincarConfig(const SampleAsset& asset, const char* categoryClass, const char* era,
                           const char* description, int engine, const SampleAsset* interior, float mass,
                           const SampleAsset* engineSpec, const SampleAsset* horn = nullptr,
                           const SampleAsset* engineSound = nullptr)
{
    std::ostringstream c;
    c << Header(asset, categoryClass, era, description) << "engine " << engine << "\n";
    if (interior)
        c << "interior " << KuidText(interior->kuid) << "\n";
    if (engineSpec)
        c << "enginespec " << KuidText(engineSpec->kuid) << "\n";
    if (horn)
        c << "hornsound " << KuidText(horn->kuid) << "\n";
    if (engineSound)
        c << "enginesound " << KuidText(engineSound->kuid) << "\n";
    c << "mass " << mass << "\n" << kMeshTable;
    return c.str();
}

} // namespace

const char* SampleDriverCommandScript()
{
    return R"(//
// turncommand.gs: the sample driver command. Its one order menu entry,
// "Turn Round Here", gives the driver an order that brakes the train to a
// stand, turns it round and drives on.
//

include "drivercommand.gs"

class SampleTurnOrder isclass DriverScheduleCommand
{
  public DriverCommand command;

  public bool BeginExecute(DriverCharacter driver)
  {
    driver.DriverBeginIssueSchedule();
    driver.DriverTurnAround(false);
    driver.DriverDriveForever();
    driver.DriverIssueSchedule();
    return true;
  }
  // Once its schedule ends the next order follows.
  public bool UpdateExecute(DriverCharacter driver) { return false; }
  public object GetIcon(void)
  {
    object icon = command;
    return icon;
  }
  public DriverCommand GetDriverCommand(void) { return command; }
  public string GetTooltip(void) { return "Turn Round Here"; }
};

game class SampleTurnCommand isclass DriverCommand
{
  public void Init(Asset asset)
  {
    inherited(asset);
    AddHandler(me, "SampleTurnCommand", "", "OnPicked");
  }

  public void AddCommandMenuItem(DriverCharacter driver, Menu menu)
  {
    if (driver)
      menu.AddItem("Turn Round Here", me, "SampleTurnCommand", "turn");
  }

  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup)
  {
    SampleTurnOrder order = new SampleTurnOrder();
    order.command = me;
    DriverScheduleCommand made = order;
    return made;
  }

  // The menu entry picked: the message comes from the driver.
  void OnPicked(Message msg)
  {
    DriverCharacter driver = cast<DriverCharacter> msg.src;
    if (driver)
      driver.AddDriverScheduleCommand(CreateScheduleCommand(driver, null));
  }
};
)";
}

const char* SampleGameplayMenuScript()
{
    return R"(//
// drivemenu.gs: the sample gameplay menu. Its page tells what it does;
// opening it drives the session its asset's kuid-table names "session".
//

include "gameplaymenu.gs"

game class SampleDriveMenu isclass GameplayMenu
{
  public void SetGameplayMenuMode(Browser browser, int mode)
  {
    if (browser != null)
      browser.LoadHTMLString(GetAsset(), "<html><body><font size=4>Drive the Sample Route</font><br>The sample session's train on the sample route.</body></html>");
    if (mode == 2)
      LoadDriverSession(GetAsset().LookupKUIDTable("session"));
  }
};
)";
}

const std::vector<SampleAsset>& SampleAssets()
{
    static const std::vector<SampleAsset> assets = {
        {"diesel-engine", Sample(13), "engine", "Sample Diesel Engine", {110, 110, 120}},
        // The wagons' brakes, before the wagons that name them.
        {"wagon-engine", Sample(30), "engine", "Sample Wagon Brakes", {100, 100, 100}},
        // The bogeys' rolling sound (SampleSounds.h), before the bogeys whose rule names it.
        {"track-sound", Sample(69), "tracksound", "Sample Track Sound", {125, 110, 95}},
        {"bogey", Sample(22), "bogey", "Sample Bogey", {35, 35, 40}},
        {"driving-bogey", Sample(28), "bogey", "Sample Driving Bogey", {45, 30, 30}},
        {"wagon-red", Sample(1), "traincar", "Sample Red Box Wagon", {200, 40, 40}},
        {"wagon-blue", Sample(2), "traincar", "Sample Blue Box Wagon", {40, 70, 210}},
        // The goods the open wagon carries and their category, before the wagon that loads them.
        {"product-category", Sample(32), "product-category", "Sample Goods", {150, 100, 190}},
        {"product-crate", Sample(33), "product", "Sample Crate", {230, 150, 30}},
        {"wagon-open", Sample(34), "traincar", "Sample Open Wagon", {70, 110, 120}},
        {"diesel-cab", Sample(3), "interior", "Sample Diesel Cab", {150, 150, 140}},
        // The diesel's horn (SampleSounds.h), before the diesel that names it.
        {"diesel-horn", Sample(23), "hornsound", "Sample Diesel Horn", {205, 175, 95}},
        {"diesel-engine-sound", Sample(24), "enginesound", "Sample Diesel Engine Sound", {160, 120, 60}},
        {"steam-whistle", Sample(25), "hornsound", "Sample Steam Whistle", {230, 230, 240}},
        // The tank engine's steam plant and its exhaust, before the engine that names them.
        {"steam-engine", Sample(26), "engine", "Sample Steam Engine", {90, 70, 60}},
        {"steam-engine-sound", Sample(27), "enginesound", "Sample Steam Engine Sound", {200, 200, 200}},
        {"diesel-loco", Sample(4), "traincar", "Sample Diesel Locomotive", {235, 200, 30}},
        {"steam-cab", Sample(5), "interior", "Sample Steam Cab", {120, 80, 50}},
        // The cab a locomotive that names no interior is driven from, under the KUID vehicles fall back to.
        {"default-cab", KUID(-10, 172, 127), "interior", "Default Cab", {130, 130, 150}},
        {"steam-loco", Sample(6), "traincar", "Sample Steam Locomotive", {30, 110, 50}},
        {"driver", Sample(7), "drivercharacter", "Sample Driver", {240, 130, 20}},
        // A driver command of ours (SampleDriverCommandScript), offered by the session.
        {"driver-command-turn", Sample(64), "drivercommand", "Sample Command: Turn Round Here", {90, 200, 210}},
        // The driving HUD's order icons (SampleHUD.h), content ids from 60.
        {"hud-order-drive", Sample(60), "texture", "Sample Order Icon: Drive", {46, 140, 64}},
        {"hud-order-drive-on", Sample(61), "texture", "Sample Order Icon: Drive On", {38, 89, 191}},
        {"hud-order-stop", Sample(62), "texture", "Sample Order Icon: Stop", {191, 38, 31}},
        {"hud-order-drive-to", Sample(63), "texture", "Sample Order Icon: Drive To", {204, 140, 26}},
        // The mini map's symbols, under the KUID the map names for them.
        {"hud-map-symbols", KUID(kSampleUserId, 6315, 127), "texture-group", "Sample Map Symbols", {232, 228, 250}},
        {"hud-map", KUID(kSampleUserId, 6118, 127), "texture-group", "Sample Map Skin", {228, 250, 232}},
        {"hud-map-track-icons", KUID(kSampleUserId, 10195, 127), "texture-group", "Sample Map Track Icons",
         {250, 232, 228}},
        {"ground-grass", Sample(8), "groundtexture", "Sample Grass", {70, 140, 50}},
        {"ground-gravel", Sample(9), "groundtexture", "Sample Gravel", {150, 140, 125}},
        // The height tools' brush image: a soft round hill.
        {"ground-brush-soft", Sample(68), "groundbrush", "Sample Soft Brush", {127, 129, 131}},
        {"track", Sample(10), "track", "Sample Track", {90, 75, 60}},
        // The track a stretch laid without an installed asset runs on (a test track's course).
        {"default-track", KUID(523, 1124, 0), "track", "Default Track", {95, 80, 62}},
        {"scenery-hut", Sample(14), "scenery", "Sample Platelayers' Hut", {165, 95, 70}},
        {"scenery-tree", Sample(15), "scenery", "Sample Tree", {45, 95, 40}},
        // The marker whose object the world keeps as the route's origin, under the KUID the world looks for.
        {"world-origin", KUID(44179, 60014, 0), "scenery", "World Origin", {250, 60, 200}},
        {"signal", Sample(16), "mosignal", "Sample Signal", {235, 235, 225}},
        // The mark a test-track course puts at each section's end, under the KUID the course names.
        {"track-mark", KUID(kSampleUserId, 6131, 127), "scenery", "Sample Track Mark", {250, 205, 30}},
        // A trigger beside the track: it tells the world's scripts of trains that come near.
        {"trigger", Sample(67), "scenery", "Sample Trigger", {30, 230, 120}},
        {"junction-lever", Sample(17), "mojunction", "Sample Junction Lever", {200, 60, 160}},
        {"platform", Sample(18), "scenery", "Sample Platform", {215, 200, 150}},
        {"road", Sample(19), "track", "Sample Road", {70, 70, 78}},
        {"level-crossing", Sample(20), "mocrossing", "Sample Level Crossing", {250, 140, 190}},
        {"road-car", Sample(21), "scenery", "Sample Road Car", {120, 40, 170}},
        {"turntable", Sample(29), "turntable", "Sample Turntable", {175, 120, 60}},
        // The installation's built-in sounds (SampleSounds.h), under the KUID the world's sounds name.
        {"built-in-sounds", KUID(570470, 100003, 0), "hornsound", "Built-in Sounds", {180, 150, 210}},
        // The installation's built-in coronas (SampleHUD.h), under the KUID signals, vehicles and the sun name.
        {"coronas", KUID(570470, 100004, 0), "texture-group", "Built-in Coronas", {255, 250, 235}},
        // The noise the ambient-occlusion effects turn their samples by, under the KUID they name.
        {"occlusion-noise", KUID(570470, 100070, 0), "texture-group", "Built-in Occlusion Noise", {128, 128, 128}},
        {"render-plugin", Sample(80), "oru-render-plugin", "Sample Render Plug-in", {250, 250, 250}},
        {"scenery-plugin", Sample(81), "scenery", "Sample Plug-in Triangle", {255, 255, 255}},
        {"sample-route", Sample(11), "map", "Sample Route", {60, 60, 60}},
        // A session rule of ours (SampleRoute.h): a navigation point at the halt by the platform.
        {"rule-halt", Sample(66), "behavior", "Stop at the Halt", {240, 90, 60}},
        {"sample-session", Sample(12), "profile", "Sample Session", {135, 185, 235}},
        // The same drive behind the tank engine (SampleRoute.h).
        {"steam-session", Sample(31), "profile", "Sample Steam Session", {110, 160, 120}},
        // A main menu entry of ours (SampleGameplayMenuScript) that drives the sample session.
        {"gameplay-menu-drive", Sample(65), "gameplaymenu", "Sample Menu", {60, 90, 140}},
    };
    return assets;
}

bool BuildSampleContent(std::vector<SampleFile>& files, std::string& error)
{
    files.clear();
    error.clear();
    // The engine spec the diesel runs with: the air brake's valves, volumes
    // and pressures, the traction motor and the power an open throttle gives
    // at each speed (kN from 0 m/s, none from 25 m/s, so the train tops out
    // at a speed the route's curves take).
    {
        const SampleAsset& asset = Find("diesel-engine");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "XE", "1980s", "The traction and brake figures of the sample train.") + kEngineFigures);
    }
    // The wagons': the same brakes and no traction.
    {
        const SampleAsset& asset = Find("wagon-engine");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "XE", "1980s", "The brakes of the sample train's wagons, which have no motor.") +
                 kWagonFigures);
    }
    // The bogey: a frame over two wheelsets 1.4 m apart (the wheels' boxes
    // 0.9 m square about their axles, 0.45 m over the rails), each wheelset
    // on a bone of its own ("b.wheel0", "b.wheel1", children of the frame's
    // "b.frame"), and its wheel animation: eight frames a turn of the wheels
    // about their axles (x) and a ninth back where the first is; a turn is a
    // wheel's round, 2.83 m, its "animdist". The tank engine's driving
    // bogey is the same, its wheels driven by the cylinders ("direct-drive").
    // The rolling sound: its three loops and the speeds (m/s) they play at,
    // heard from 15 m and gone by 250 m.
    {
        const SampleAsset& asset = Find("track-sound");
        std::string levels = "levels\n{\n";
        for (size_t i = 0; i < std::size(kTrackSoundLevels); ++i)
            levels += "  " + std::to_string(i) + " " + std::to_string(int(kTrackSoundLevels[i])) + "\n";
        Text(files, asset.folder + "/config.txt",
             Header(asset, "XS", "1980s", "The sound of the sample bogeys' wheels rolling on the rails.") +
                 "min-distance 15\nmax-distance 250\n" + levels + "}\n");
        for (const SampleSound& sound : TrackSoundLevels())
            files.push_back({asset.folder + "/" + sound.path, WaveFile(sound.samples)});
    }
    for (const auto& [folder, driven] : {std::pair{"bogey", false}, std::pair{"driving-bogey", true}}) {
        const SampleAsset& asset = Find(folder);
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "XB", driven ? "1930s" : "1980s",
                    driven ? "A two-axle bogey whose wheels the engine drives."
                           : "A two-axle bogey whose wheels turn as it rolls.") +
                 (driven ? "direct-drive 1\n" : "") +
                 // On any track this bogey rolls with the sample track sound.
                 "track-sound\n{\n  0\n  {\n    bogey " + KuidText(asset.kuid) + "\n    track-sound " +
                 KuidText(Find("track-sound").kuid) + "\n  }\n}\n" +
                 "animdist 2.8274\n"
                 "mesh-table\n"
                 "{\n"
                 "  default\n"
                 "  {\n"
                 "    mesh \"bogey.im\"\n"
                 "    anim \"anim.kin\"\n"
                 "    auto-create 1\n"
                 "  }\n"
                 "}\n");
        constexpr float kAxle = 0.7f, kAxleHeight = 0.45f, kHalfWheel = 0.45f;
        const IndexedMeshMaterial material = Material("bogey.m.onetex", "bogey.texture");
        std::vector<meshwriter::MeshChunk> chunks = {
            meshwriter::MakeBox(material, {-1.0f, -1.1f, 0.75f}, {1.0f, 1.1f, 1.0f}),
            meshwriter::MakeBox(material, {-0.9f, kAxle - kHalfWheel, kAxleHeight - kHalfWheel},
                                {0.9f, kAxle + kHalfWheel, kAxleHeight + kHalfWheel}),
            meshwriter::MakeBox(material, {-0.9f, -kAxle - kHalfWheel, kAxleHeight - kHalfWheel},
                                {0.9f, -kAxle + kHalfWheel, kAxleHeight + kHalfWheel})};
        const std::vector<meshwriter::MeshBone> bones = {{"b.frame", "", {0, 0, 0}, {0}},
                                                         {"b.wheel0", "b.frame", {0, kAxle, kAxleHeight}, {1}},
                                                         {"b.wheel1", "b.frame", {0, -kAxle, kAxleHeight}, {2}}};
        SampleFile mesh{path + "bogey.im", {}};
        if (!meshwriter::WriteIndexedMesh(chunks, {}, bones, mesh.bytes, error)) {
            error = mesh.path + ": " + error;
            return false;
        }
        files.push_back(std::move(mesh));
        std::vector<std::vector<meshwriter::AnimationKey>> frames;
        for (int f = 0; f <= 8; ++f) {
            const float half = float(f % 8) * 3.14159265f / 8.0f;
            meshwriter::AnimationKey frame, wheel0, wheel1;
            wheel0.position[1] = kAxle;
            wheel1.position[1] = -kAxle;
            for (meshwriter::AnimationKey* wheel : {&wheel0, &wheel1}) {
                wheel->position[2] = kAxleHeight;
                wheel->rotation[0] = std::sin(half);
                wheel->rotation[3] = std::cos(half);
            }
            frames.push_back({frame, wheel0, wheel1});
        }
        SampleFile animation{path + "anim.kin", {}};
        if (!meshwriter::WriteAnimation({{"b.frame", ""}, {"b.wheel0", "b.frame"}, {"b.wheel1", "b.frame"}}, frames,
                                        30, animation.bytes, error)) {
            error = animation.path + ": " + error;
            return false;
        }
        files.push_back(std::move(animation));
        Texture(files, path, "bogey", asset.colour);
    }
    // Wagons, 12 m over buffers: the red one a box body on two bogeys (its
    // points "a.bog0" and "a.bog1" 3.5 m either side of its middle), the
    // blue one a floor on two bogie blocks and a box body.
    const std::vector<Box> wagon = {{{-1.0f, -4.5f, 0.3f}, {1.0f, -2.5f, 1.0f}},
                                    {{-1.0f, 2.5f, 0.3f}, {1.0f, 4.5f, 1.0f}},
                                    {{-1.4f, -6.0f, 1.0f}, {1.4f, 6.0f, 3.8f}}};
    const std::vector<Box> bogeyWagon = {wagon[2]};
    for (const char* folder : {"wagon-red", "wagon-blue"}) {
        const SampleAsset& asset = Find(folder);
        const bool bogeys = asset.folder == "wagon-red";
        std::string config = TraincarConfig(asset, "XB", "1980s",
                                            bogeys ? "A box wagon of the sample train on two bogeys."
                                                   : "A four-wheeled box wagon of the sample train.",
                                            0, nullptr, 14000.0f, &Find("wagon-engine"));
        if (bogeys)
            config += "bogeys\n{\n  0\n  {\n    bogey " + KuidText(Find("bogey").kuid) +
                      "\n  }\n  1\n  {\n    bogey " + KuidText(Find("bogey").kuid) + "\n    reversed 1\n  }\n}\n";
        const std::vector<meshwriter::MeshPoint> points = {{"a.bog0", {0.0f, -3.5f, 0.0f}},
                                                           {"a.bog1", {0.0f, 3.5f, 0.0f}}};
        if (!Vehicle(files, asset, bogeys ? bogeyWagon : wagon, 6.0f, config, error,
                     bogeys ? points : std::vector<meshwriter::MeshPoint>{}))
            return false;
    }
    // The goods of the sample route: a category and a crate in it, 2.2 m
    // across, 2.5 m long and 1.5 m high, standing on its origin.
    {
        const SampleAsset& category = Find("product-category");
        Text(files, category.folder + "/config.txt",
             Header(category, "IC", "1980s", "The category of the sample route's goods."));
        const SampleAsset& asset = Find("product-crate");
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "IC", "1980s", "A crate of goods, loaded one to a wagon's load point.") +
                 "product-category " + KuidText(category.kuid) +
                 "\nmass 2000\nicon-texture \"icon.texture\"\n"
                 "mesh-table\n{\n  default\n  {\n    mesh \"crate.im\"\n    auto-create 1\n  }\n}\n");
        if (!Mesh(files, path + "crate.im", "crate.m.onetex", "crate.texture",
                  {{{-1.1f, -1.25f, 0.0f}, {1.1f, 1.25f, 1.5f}}}, error))
            return false;
        Texture(files, path, "crate", asset.colour);
        Texture(files, path, "icon", asset.colour);
    }
    // The open wagon, 12 m over buffers on two bogeys: a floor 1.3 m over
    // the rails inside low sides, and a queue of four crates, all aboard at
    // the start, shown on its two load points 3 m either side of its middle.
    {
        const SampleAsset& asset = Find("wagon-open");
        std::string config = TraincarConfig(asset, "XB", "1980s", "An open wagon that carries crates.", 0, nullptr,
                                            12000.0f, &Find("wagon-engine"));
        config += "bogeys\n{\n  0\n  {\n    bogey " + KuidText(Find("bogey").kuid) + "\n  }\n  1\n  {\n    bogey " +
                  KuidText(Find("bogey").kuid) + "\n    reversed 1\n  }\n}\n" +
                  "queues\n{\n  load\n  {\n    size 4\n    initial-count 4\n    product-kuid " +
                  KuidText(Find("product-crate").kuid) +
                  "\n    attachment-points\n    {\n      0 \"a.load0\"\n      1 \"a.load1\"\n    }\n  }\n}\n";
        const std::vector<Box> open = {{{-1.4f, -6.0f, 1.0f}, {1.4f, 6.0f, 1.3f}},
                                       {{-1.4f, -6.0f, 1.3f}, {-1.3f, 6.0f, 1.9f}},
                                       {{1.3f, -6.0f, 1.3f}, {1.4f, 6.0f, 1.9f}},
                                       {{-1.3f, -6.0f, 1.3f}, {1.3f, -5.9f, 1.9f}},
                                       {{-1.3f, 5.9f, 1.3f}, {1.3f, 6.0f, 1.9f}}};
        const std::vector<meshwriter::MeshPoint> points = {{"a.bog0", {0.0f, -3.5f, 0.0f}},
                                                           {"a.bog1", {0.0f, 3.5f, 0.0f}},
                                                           {"a.load0", {0.0f, -3.0f, 1.3f}},
                                                           {"a.load1", {0.0f, 3.0f, 1.3f}}};
        if (!Vehicle(files, asset, open, 6.0f, config, error, points))
            return false;
    }
    // The diesel's cab interior in the locomotive's own frame (its cab at +y,
    // the hood before it towards the front at -y): a floor, a desk before the
    // driver with the throttle's pivot ("a.throttle") on it, and a back wall;
    // the throttle is a handle swung about the upright through its pivot.
    // The tank engine's cab, in its frame too, leads it (its cab at -y, the
    // boiler behind at +y): a floor, a low front plate the driver looks over,
    // and the boiler's back with the firebox door behind the driver.
    const std::vector<Box> dieselCab = {{{-1.35f, 4.05f, 1.5f}, {1.35f, 7.45f, 1.6f}},
                                        {{-1.3f, 4.05f, 1.6f}, {1.3f, 4.5f, 2.5f}},
                                        {{-1.35f, 7.35f, 1.6f}, {1.35f, 7.45f, 3.8f}}};
    const std::vector<Box> steamCab = {{{-1.35f, -5.45f, 1.4f}, {1.35f, -1.05f, 1.5f}},
                                       {{-1.35f, -5.45f, 1.5f}, {1.35f, -5.3f, 2.3f}},
                                       {{-1.35f, -1.2f, 1.5f}, {1.35f, -1.05f, 3.6f}},
                                       {{-0.4f, -1.35f, 1.9f}, {0.4f, -1.2f, 2.5f}}};
    // The default cab knows nothing of the locomotive it stands in: a floor,
    // a desk and a back wall about the vehicle's middle, the driver looking
    // over the desk to the front.
    const std::vector<Box> defaultCab = {{{-1.3f, -1.5f, 1.5f}, {1.3f, 1.5f, 1.6f}},
                                         {{-1.3f, -1.5f, 1.6f}, {1.3f, -1.1f, 2.4f}},
                                         {{-1.3f, 1.4f, 1.6f}, {1.3f, 1.5f, 3.6f}}};
    for (const auto& [folder, boxes] : {std::pair{"diesel-cab", dieselCab}, std::pair{"steam-cab", steamCab},
                                        std::pair{"default-cab", defaultCab}}) {
        const SampleAsset& asset = Find(folder);
        const std::string path = asset.folder + "/";
        const bool diesel = asset.folder == "diesel-cab";
        const bool steam = asset.folder == "steam-cab";
        Text(files, path + "config.txt",
             Header(asset, "TR;CMP;INTR", diesel ? "1980s" : steam ? "1930s" : "2000s",
                    "The cab seen from the driver's seat.") +
                 "cameralist\n"
                 "{\n" +
                 (diesel  ? "  camera0 -0.3,6.6,3.55,0,-0.3\n"
                  : steam ? "  camera0 0.5,-2.6,3.3,0,-0.25\n"
                          : "  camera0 0,0.6,3.2,0,-0.25\n") +
                 "}\n"
                 "mesh-table\n"
                 "{\n"
                 "  default\n"
                 "  {\n"
                 "    mesh \"interior.im\"\n"
                 "    auto-create 1\n"
                 "  }\n" +
                 (diesel ? "  throttle\n"
                           "  {\n"
                           "    mesh \"throttle.im\"\n"
                           "    att \"a.throttle\"\n"
                           "    att-parent \"default\"\n"
                           "    kind \"lever\"\n"
                           "    limits 0,1\n"
                           "    angles 0,1.2\n"
                           "  }\n"
                         : "") +
                 "}\n");
        const std::vector<meshwriter::MeshPoint> points = {{"a.throttle", {0.6f, 4.3f, 2.5f}}};
        if (!Mesh(files, path + "interior.im", "cab.m.onetex", "cab.texture", boxes, error,
                  diesel ? points : std::vector<meshwriter::MeshPoint>{}))
            return false;
        // The handle points across the cab at 0 and swings towards the front as it opens.
        if (diesel && !Mesh(files, path + "throttle.im", "cab.m.onetex", "cab.texture",
                            {{{0.0f, -0.04f, 0.0f}, {0.45f, 0.04f, 0.22f}}}, error))
            return false;
        Texture(files, path, "cab", asset.colour);
    }
    // The diesel: a long hood on a frame, with a cab at one end.
    {
        const SampleAsset& asset = Find("diesel-loco");
        const std::vector<Box> boxes = {{{-1.0f, -6.5f, 0.3f}, {1.0f, -4.0f, 1.1f}},
                                        {{-1.0f, 4.0f, 0.3f}, {1.0f, 6.5f, 1.1f}},
                                        {{-1.4f, -8.0f, 1.1f}, {1.4f, 8.0f, 1.5f}},
                                        {{-1.1f, -7.5f, 1.5f}, {1.1f, 4.0f, 3.4f}},
                                        {{-1.4f, 4.0f, 1.5f}, {1.4f, 7.5f, 3.9f}}};
        // Its horn stands on the cab's roof, its exhaust on the hood's. A vehicle's front is its mesh's
        // -y end: a headlight on the hood's nose and two ditch lights low on
        // the frame face that way, and a headlight on the cab's back faces
        // the other.
        if (!Vehicle(files, asset, boxes, 8.0f,
                     TraincarConfig(asset, "AD", "1980s", "A hood-unit diesel locomotive of the sample train.", 1,
                                    &Find("diesel-cab"), 80000.0f, &Find("diesel-engine"), &Find("diesel-horn"),
                                    &Find("diesel-engine-sound")),
                     error,
                     {{"a.cabfront", {0.0f, 6.0f, 3.9f}},
                      {"a.light0", {0.0f, -7.55f, 3.0f}, true},
                      {"a.light1", {0.0f, 7.55f, 3.6f}},
                      {"a.ditch0", {-0.9f, -8.05f, 1.3f}, true},
                      {"a.ditch1", {0.9f, -8.05f, 1.3f}, true},
                      {"a.exhaust0", {0.0f, -2.0f, 3.45f}}}))
            return false;
    }
    // The diesel's horn: a plain horn, its one file "horn.wav".
    {
        const SampleAsset& asset = Find("diesel-horn");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "ZH", "1980s", "The air horn of the sample diesel locomotive."));
        files.push_back({asset.folder + "/" + DieselHorn().path, WaveFile(DieselHorn().samples)});
    }
    // The diesel's engine: a ramping engine sound whose eight notches
    // follow the throttle, revving from one to the next through its
    // transition files, each of the sweep's length.
    {
        const SampleAsset& asset = Find("diesel-engine-sound");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "ZS", "1980s", "The engine of the sample diesel locomotive.") + "isramping 1\n" +
                 "engine-sound-ramp-duration " + std::to_string(kDieselTransitionSeconds).substr(0, 3) + "\n");
        for (const SampleSound& notch : DieselEngineNotches())
            files.push_back({asset.folder + "/" + notch.path, WaveFile(notch.samples)});
        for (const SampleSound& transition : DieselEngineTransitions())
            files.push_back({asset.folder + "/" + transition.path, WaveFile(transition.samples)});
    }
    // The steam locomotive's whistle: a two-part horn, sounding as long as it is held.
    {
        const SampleAsset& asset = Find("steam-whistle");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "ZH", "1930s", "The whistle of the sample steam locomotive.") + "two-part 1\n");
        for (const SampleSound& part : SteamWhistle())
            files.push_back({asset.folder + "/" + part.path, WaveFile(part.samples)});
    }
    // The steam locomotive's plant: the sample train's brakes with a boiler
    // and two cylinders.
    {
        const SampleAsset& asset = Find("steam-engine");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "XE", "1930s", "The steam plant and brakes of the sample tank engine.") + kEngineFigures +
                 kSteamPlant);
    }
    // Its exhaust (SampleSounds.h): piston strokes, loops at five wheel
    // speeds, the smoke stack's hiss and the standing engine's loops.
    {
        const SampleAsset& asset = Find("steam-engine-sound");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "ZS", "1930s", "The exhaust of the sample steam locomotive.") +
                 "isramping 0\nnumber-cylinders 2\nnumber-power-strokes 2\nnumber-slow-sounds 4\n");
        for (const SampleSound& sound : SteamEngineSounds())
            files.push_back({asset.folder + "/" + sound.path, WaveFile(sound.samples)});
    }
    // The steam locomotive: a boiler block on a frame over two bogeys (whose
    // wheels its exhaust beats with), a cab and a chimney.
    {
        const SampleAsset& asset = Find("steam-loco");
        const std::vector<Box> boxes = {{{-1.2f, -5.5f, 1.0f}, {1.2f, 5.5f, 1.4f}},
                                        {{-0.9f, -1.0f, 1.4f}, {0.9f, 5.2f, 3.1f}},
                                        {{-1.4f, -5.5f, 1.4f}, {1.4f, -1.0f, 3.8f}},
                                        {{-0.3f, 4.2f, 3.1f}, {0.3f, 4.8f, 3.9f}}};
        if (!Vehicle(files, asset, boxes, 5.5f,
                     TraincarConfig(asset, "AT", "1930s", "A tank engine of the sample train.", 1, &Find("steam-cab"),
                                    60000.0f, &Find("steam-engine"), &Find("steam-whistle"),
                                    &Find("steam-engine-sound")) +
                         "bogeys\n{\n  0\n  {\n    bogey " + KuidText(Find("driving-bogey").kuid) +
                         "\n  }\n  1\n  {\n    bogey " + KuidText(Find("bogey").kuid) + "\n    reversed 1\n  }\n}\n",
                     error,
                     {{"a.cabfront", {0.0f, -0.8f, 3.5f}}, {"a.whistle", {0.0f, 0.2f, 3.3f}},
                      {"a.bog0", {0.0f, -3.0f, 0.0f}},
                      {"a.bog1", {0.0f, 3.0f, 0.0f}}}))
            return false;
    }
    // The driver: a character with no mesh of its own, and its face for the HUD.
    {
        const SampleAsset& asset = Find("driver");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "DR", "1980s", "The driver of the sample train.") + "face-texture \"face.texture\"\n");
        HUDTexture(files, asset.folder + "/", "face", DriverFace(asset.colour));
    }
    // The driver command: its script offers the order menu's "Turn Round Here".
    {
        const SampleAsset& asset = Find("driver-command-turn");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "YD", "2000s", "A driver's order: turn the train round where it is and drive on.") +
                 "script \"turncommand.gs\"\nclass \"SampleTurnCommand\"\n");
        Text(files, asset.folder + "/turncommand.gs", SampleDriverCommandScript());
    }
    // The gameplay menu: a main menu entry whose script drives the sample session.
    {
        const SampleAsset& asset = Find("gameplay-menu-drive");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "YH", "2000s", "A main menu entry: drive the sample session on the sample route.") +
                 "script \"drivemenu.gs\"\nclass \"SampleDriveMenu\"\n"
                 "help-label \"Drive the sample train on the sample route.\"\n"
                 "kuid-table\n{\n  session " +
                 KuidText(Find("sample-session").kuid) + "\n}\n");
        Text(files, asset.folder + "/drivemenu.gs", SampleGameplayMenuScript());
    }
    // The mini map's symbols, its own skin, the built-in coronas and the
    // occlusion noise: texture groups of one texture an entry.
    struct Group
    {
        const char* folder;
        const char* description;
        const char* file;
        int32_t count;
        HUDPicture (*draw)(int32_t);
    };
    for (const Group& g : {Group{"hud-map-symbols", "The mini map's symbols of signals, vehicles and junctions.",
                                 "symbol", kMapSymbolCount, &MapSymbol},
                           Group{"hud-map", "The mini map's atlas, compass and centre marker.", "map", kMapSkinCount,
                                 &MapSkin},
                           Group{"hud-map-track-icons", "The mini map's icons of triggers, track marks and locks.",
                                 "icon", kTrackIconCount, &TrackIcon},
                           Group{"coronas", "The glows of lights: signals' lamps, vehicles' lights and the sun.",
                                 "corona", kCoronaCount, &CoronaGlow},
                           Group{"occlusion-noise", "The noise the ambient-occlusion effects turn their samples by.",
                                 "noise", 1, &OcclusionNoise}}) {
        const SampleAsset& asset = Find(g.folder);
        std::string config = Header(asset, "TX", "2000s", g.description) + "textures\n{\n";
        for (int32_t i = 0; i < g.count; ++i) {
            const std::string name = g.file + std::to_string(i);
            config += "  " + std::to_string(i) + " \"" + name + ".texture\"\n";
            HUDTexture(files, asset.folder + "/", name, g.draw(i), true);
        }
        Text(files, asset.folder + "/config.txt", config + "}\n");
    }
    // The HUD's icon of each of the drive's orders.
    for (const std::string& order : HUDOrders()) {
        const SampleAsset& asset = Find("hud-order-" + order);
        Text(files, asset.folder + "/config.txt",
             Header(asset, "TX", "2000s", "The driving HUD's icon of one of the drive's orders.") +
                 "texture \"icon.texture\"\n");
        HUDTexture(files, asset.folder + "/", "icon", OrderIcon(order, asset.colour));
    }
    // The route's two ground textures: grass and the gravel of the yard.
    for (const char* folder : {"ground-grass", "ground-gravel"}) {
        const SampleAsset& asset = Find(folder);
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "TX;ENV;GRND", "1980s", "A ground texture of the sample route.") +
                 "texture \"ground.texture\"\n");
        Texture(files, path, "ground", asset.colour);
    }
    // The ground brush: a 64 by 64 grey image, white in the middle and
    // falling smoothly to black at the circle that touches its edges.
    {
        const SampleAsset& asset = Find("ground-brush-soft");
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "BRSH", "2000s", "A brush image of the route editor's height tools.") +
                 "displacement-bitmap \"brush.tga\"\n");
        constexpr uint16_t kSide = 64;
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(kSide), 0, uint8_t(kSide), 0, 32, 8};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const double dx = (x + 0.5) / (kSide / 2.0) - 1.0, dy = (y + 0.5) / (kSide / 2.0) - 1.0;
                const double r = std::min(1.0, std::sqrt(dx * dx + dy * dy));
                const double w = 0.5 + 0.5 * std::cos(r * 3.14159265358979);
                const uint8_t grey = uint8_t(std::lround(255.0 * w));
                tga.insert(tga.end(), {grey, grey, grey, 255});
            }
        files.push_back({path + "brush.tga", std::move(tga)});
    }
    // The track: 10 m of ballast with two rails on it, repeated along each
    // stretch as its track part (a spline mesh runs from y 0 back to -10);
    // the ballast stands a little above the ground it is laid on.
    for (const char* folder : {"track", "default-track"}) {
        const SampleAsset& asset = Find(folder);
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "TT", "1980s", "Standard-gauge track on ballast.") +
                 "istrack 1\n"
                 "length 10\n"
                 "width 4\n"
                 "mesh \"track.im\"\n"
                 "mesh-table\n{\n  default\n  {\n    mesh \"track.im\"\n  }\n}\n"
                 "track\n{\n  mesh-length 10\n  track-lod-tree\n  {\n    mesh \"default\"\n  }\n}\n");
        if (!Mesh(files, path + "track.im", "track.m.onetex", "track.texture",
                  {{{-2.0f, -10.0f, -0.3f}, {2.0f, 0.0f, 0.1f}},
                   {{-0.79f, -10.0f, 0.1f}, {-0.71f, 0.0f, 0.27f}},
                   {{0.71f, -10.0f, 0.1f}, {0.79f, 0.0f, 0.27f}}},
                  error))
            return false;
        Texture(files, path, "track", asset.colour);
    }
    // The route's scenery: a platelayers' hut (walls and a roof) and a tree
    // (a trunk under a crown), each one mesh in its asset's colour.
    const std::vector<Box> hut = {{{-2.0f, -3.0f, 0.0f}, {2.0f, 3.0f, 2.6f}}, {{-2.4f, -3.4f, 2.6f}, {2.4f, 3.4f, 3.2f}}};
    const std::vector<Box> tree = {{{-0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 4.0f}},
                                   {{-3.0f, -3.0f, 4.0f}, {3.0f, 3.0f, 11.0f}}};
    // The world-origin marker: a survey block under a pole.
    const std::vector<Box> origin = {{{-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 0.4f}},
                                     {{-0.05f, -0.05f, 0.4f}, {0.05f, 0.05f, 2.0f}}};
    struct Scenery
    {
        const char* folder;
        const char* categoryClass;
        const char* description;
        std::vector<Box> boxes;
    };
    const Scenery scenery[] = {{"scenery-hut", "BR", "Scenery of the sample route.", hut},
                               {"scenery-tree", "VS", "Scenery of the sample route.", tree},
                               {"world-origin", "BU", "Marks the route's origin.", origin}};
    for (const auto& [folder, categoryClass, description, boxes] : scenery) {
        const SampleAsset& asset = Find(folder);
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, categoryClass, "1980s", description) + "mesh-table\n"
                                                                              "{\n"
                                                                              "  default\n"
                                                                              "  {\n"
                                                                              "    mesh \"body.im\"\n"
                                                                              "    auto-create 1\n"
                                                                              "  }\n"
                                                                              "}\n");
        if (!Mesh(files, path + "body.im", "body.m.onetex", "body.texture", boxes, error))
            return false;
        Texture(files, path, "body", asset.colour);
    }
    // The route's railway beside the track, each placed on the track by its
    // kind: a signal (a post under a head, 3 m beside the track), a junction
    // lever (a frame with its lever, either way over) and a platform (a 60 m
    // face 1 m high, its centre 4.5 m inside the track's, clear of the
    // passing loop outside). The platform's name lies on its top, a text
    // (its mesh's name effect on the point "a.name0") in white.
    {
        struct Trackside
        {
            const char* folder;
            const char* categoryClass;
            float offset;
            std::vector<std::pair<const char*, std::vector<Box>>> meshes;
            // The default mesh's effects container and its attachment points.
            const char* effects = "";
            std::vector<meshwriter::MeshPoint> points = {};
            // Tags after "trackside" (a track mark's or a trigger's).
            const char* tags = "";
        };
        const Trackside trackside[] = {
            // Its lamps on the head's face that trains coming up to it see
            // (its -y): red over orange over green.
            {"signal",
             "WS",
             3.0f,
             {{"default", {{{-0.35f, -0.35f, 0.0f}, {0.35f, 0.35f, 4.5f}}, {{-1.0f, -0.6f, 4.5f}, {1.0f, 0.6f, 7.5f}}}}},
             "",
             {{"a.red", {0.0f, -0.65f, 6.9f}}, {"a.orange", {0.0f, -0.65f, 6.0f}}, {"a.green", {0.0f, -0.65f, 5.1f}}}},
            // A track mark is a trigger too: trains report it as they near it (its
            // trigger named "TrackMark"), so navigation points aimed at it complete.
            {"track-mark", "WX", 0.0f, {{"default", {{{-0.15f, -0.15f, 0.0f}, {0.15f, 0.15f, 1.2f}}}}}, "", {},
             "trackmark 1\ntrigger 1\n"},
            // A low pad 2.4 m beside the track, inside the oval (the passing loop lies outside).
            {"trigger", "WX", -2.4f, {{"default", {{{-0.4f, -0.4f, 0.0f}, {0.4f, 0.4f, 0.1f}}}}}, "", {}, "trigger 1\n"},
            {"junction-lever",
             "WX",
             -3.2f,
             {{"default", {{{-0.6f, -0.9f, 0.0f}, {0.6f, 0.9f, 0.6f}}, {{-0.15f, -0.9f, 0.6f}, {0.15f, -0.5f, 1.8f}}}},
              {"reverse", {{{-0.6f, -0.9f, 0.0f}, {0.6f, 0.9f, 0.6f}}, {{-0.15f, 0.5f, 0.6f}, {0.15f, 0.9f, 1.8f}}}}}},
            {"platform",
             "BS",
             -4.5f,
             {{"default", {{{-2.0f, -30.0f, 0.0f}, {2.0f, 30.0f, 1.0f}}}}},
             "    effects\n    {\n      name0\n      {\n        kind \"name\"\n        att \"a.name0\"\n"
             "        value \"Vosk\"\n        fontsize 1.5\n        fontcolor 255,255,255,255\n      }\n    }\n",
             {{"a.name0", {0.0f, 0.0f, 1.05f}}}},
        };
        for (const Trackside& t : trackside) {
            const SampleAsset& asset = Find(t.folder);
            const std::string path = asset.folder + "/";
            std::ostringstream config;
            config << Header(asset, t.categoryClass, "1980s", "Railway beside the track of the sample route.")
                   << "trackside " << t.offset << "\n"
                   << t.tags << "mesh-table\n{\n";
            for (const auto& [name, boxes] : t.meshes) {
                config << "  " << name << "\n  {\n    mesh \"" << name << ".im\"\n";
                if (std::string(name) == "default")
                    config << "    auto-create 1\n" << t.effects;
                config << "  }\n";
            }
            config << "}\n";
            Text(files, path + "config.txt", config.str());
            for (const auto& [name, boxes] : t.meshes)
                if (!Mesh(files, path + name + ".im", "body.m.onetex", "body.texture", boxes, error,
                          std::string(name) == "default" ? t.points : std::vector<meshwriter::MeshPoint>{}))
                    return false;
            Texture(files, path, "body", asset.colour);
        }
    }
    // The road traffic's car: a body under a cabin, 4.2 m long, driven along
    // the road (its y) by the route's traffic.
    {
        const SampleAsset& asset = Find("road-car");
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "BS", "1980s", "A car of the sample route's road traffic.") + "trackside 0\n"
                                                                                         "mesh-table\n"
                                                                                         "{\n"
                                                                                         "  default\n"
                                                                                         "  {\n"
                                                                                         "    mesh \"body.im\"\n"
                                                                                         "    auto-create 1\n"
                                                                                         "  }\n"
                                                                                         "}\n");
        if (!Mesh(files, path + "body.im", "body.m.onetex", "body.texture",
                  {{{-0.9f, -2.1f, 0.3f}, {0.9f, 2.1f, 1.2f}}, {{-0.8f, -1.0f, 1.2f}, {0.8f, 1.2f, 1.7f}}}, error))
            return false;
        Texture(files, path, "body", asset.colour);
    }
    // The road over the line: 6 m of tarmac a little above the ground,
    // repeated along each stretch as its track part (back along y, as the
    // track's).
    {
        const SampleAsset& asset = Find("road");
        const std::string path = asset.folder + "/";
        Text(files, path + "config.txt",
             Header(asset, "SR", "1980s", "A two-lane country road.") +
                 "istrack 0\n"
                 "isroad 1\n"
                 "carrate 8\n"
                 "traffic-speed 10\n"
                 "length 10\n"
                 "width 6\n"
                 "mesh \"road.im\"\n"
                 "mesh-table\n{\n  default\n  {\n    mesh \"road.im\"\n  }\n}\n"
                 "track\n{\n  mesh-length 10\n  track-lod-tree\n  {\n    mesh \"default\"\n  }\n}\n");
        if (!Mesh(files, path + "road.im", "road.m.onetex", "road.texture",
                  {{{-3.0f, -10.0f, -0.1f}, {3.0f, 0.0f, 0.1f}}}, error))
            return false;
        Texture(files, path, "road", asset.colour);
    }
    // The level crossing: a deck where the road crosses the line, a
    // barrier post at each corner, and two barrier arms, one each side of
    // the line, each on a bone of its own ("b.arm0", "b.arm1", children of
    // the deck's "b.frame") at the top of its post. It lays its own 50 m of
    // line along x and 10 m of road along y between the points of its mesh,
    // which join the route's line and road where they end: a car keeps 6.5 m
    // from the crossing and must stand on the road before it, since a car on
    // the crossing's own road drives on. Its animation raises the arms: the
    // first of its frames has them down across the road, the last straight
    // up, a quarter turn about the road's way over one second. A warning
    // lamp (mesh "lamp") hangs from the first arm's tip, a point on the
    // arm's bone.
    {
        const SampleAsset& asset = Find("level-crossing");
        const std::string path = asset.folder + "/";
        std::ostringstream config;
        config << Header(asset, "WX", "1980s", "An automatic level crossing of the sample route.")
               << "mesh-table\n{\n  default\n  {\n    mesh \"crossing.im\"\n    anim \"anim.kin\"\n"
               << "    auto-create 1\n  }\n"
               << "  lamp\n  {\n    mesh \"lamp.im\"\n    att \"" << kCrossingLampPoint << "\"\n"
               << "    att-parent \"default\"\n    auto-create 1\n  }\n}\n"
               << "attached-track\n{\n"
               << "  road1\n  {\n    vertices\n    {\n      0 \"a.road0a\"\n      1 \"a.road0b\"\n    }\n"
               << "    track " << KuidText(Find("road").kuid) << "\n  }\n"
               << "  track1\n  {\n    vertices\n    {\n      0 \"a.track0a\"\n      1 \"a.track0b\"\n    }\n"
               << "    track " << KuidText(Find("track").kuid) << "\n  }\n"
               << "}\n";
        Text(files, path + "config.txt", config.str());
        const IndexedMeshMaterial body = Material("body.m.onetex", "body.texture");
        std::vector<meshwriter::MeshChunk> chunks = {
            meshwriter::MakeBox(body, {-4.0f, -10.0f, 0.0f}, {4.0f, 10.0f, 0.3f}),
            meshwriter::MakeBox(body, {-5.4f, -6.4f, 0.0f}, {-4.6f, -5.6f, 1.6f}),
            meshwriter::MakeBox(body, {4.6f, -6.4f, 0.0f}, {5.4f, -5.6f, 1.6f}),
            meshwriter::MakeBox(body, {-5.4f, 5.6f, 0.0f}, {-4.6f, 6.4f, 1.6f}),
            meshwriter::MakeBox(body, {4.6f, 5.6f, 0.0f}, {5.4f, 6.4f, 1.6f})};
        for (const CrossingArm& a : CrossingArms()) {
            const float from[3] = {std::min(a.pivot[0], a.tip[0]), a.pivot[1] - 0.1f, a.pivot[2] - 0.1f};
            const float to[3] = {std::max(a.pivot[0], a.tip[0]), a.pivot[1] + 0.1f, a.pivot[2] + 0.1f};
            chunks.push_back(meshwriter::MakeBox(body, from, to));
        }
        const std::vector<CrossingArm>& arms = CrossingArms();
        const std::vector<meshwriter::MeshBone> bones = {
            {"b.frame", "", {0, 0, 0}, {0, 1, 2, 3, 4}},
            {"b.arm0", "b.frame", {arms[0].pivot[0], arms[0].pivot[1], arms[0].pivot[2]}, {5}},
            {"b.arm1", "b.frame", {arms[1].pivot[0], arms[1].pivot[1], arms[1].pivot[2]}, {6}}};
        // The lamp's point names its bone in its path, as a mesh file does.
        std::vector<meshwriter::MeshPoint> points = CrossingPoints();
        points.push_back({std::string("b.arm0/") + kCrossingLampPoint, {arms[0].tip[0], arms[0].tip[1], arms[0].tip[2]}});
        SampleFile mesh{path + "crossing.im", {}};
        if (!meshwriter::WriteIndexedMesh(chunks, points, bones, mesh.bytes, error)) {
            error = mesh.path + ": " + error;
            return false;
        }
        files.push_back(std::move(mesh));
        if (!Mesh(files, path + "lamp.im", "body.m.onetex", "body.texture", {{{-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 0.4f}}},
                  error))
            return false;
        // Each arm turns about y toward the side it reaches over: its tip
        // goes up, not down.
        std::vector<std::vector<meshwriter::AnimationKey>> frames;
        for (int f = 0; f <= kCrossingArmFrames - 1; ++f) {
            const float half = 0.25f * 3.14159265f * float(f) / float(kCrossingArmFrames - 1);
            std::vector<meshwriter::AnimationKey> keys(1);
            for (const CrossingArm& a : arms) {
                meshwriter::AnimationKey key;
                for (int k = 0; k < 3; ++k)
                    key.position[k] = a.pivot[k];
                key.rotation[1] = a.tip[0] < a.pivot[0] ? std::sin(half) : -std::sin(half);
                key.rotation[3] = std::cos(half);
                keys.push_back(key);
            }
            frames.push_back(keys);
        }
        SampleFile animation{path + "anim.kin", {}};
        if (!meshwriter::WriteAnimation({{"b.frame", ""}, {"b.arm0", "b.frame"}, {"b.arm1", "b.frame"}}, frames, 30,
                                        animation.bytes, error)) {
            error = animation.path + ": " + error;
            return false;
        }
        files.push_back(std::move(animation));
        Texture(files, path, "body", asset.colour);
    }
    // The turntable: a round pit (a square floor a little below the ground)
    // with two radial tracks, east and north, and its deck (mesh
    // "turntable") carrying 20 m of track; four stops a quarter turn apart.
    {
        const SampleAsset& asset = Find("turntable");
        const std::string path = asset.folder + "/";
        const std::string track = KuidText(Find("track").kuid);
        std::ostringstream config;
        config << Header(asset, "WT", "1980s", "A turntable of four stops a quarter turn apart.")
               << "angle 0,90,180,270\n"
               << "mesh-table\n{\n  default\n  {\n    mesh \"pit.im\"\n    auto-create 1\n  }\n"
               << "  turntable\n  {\n    mesh \"deck.im\"\n    auto-create 1\n  }\n}\n"
               << "attached-track\n{\n";
        const char* const tracks[][3] = {
            {"deck", "a.deck0", "a.deck1"}, {"radial0", "a.r0a", "a.r0b"}, {"radial1", "a.r1a", "a.r1b"}};
        for (const auto& t : tracks)
            config << "  " << t[0] << "\n  {\n    vertices\n    {\n      0 \"" << t[1] << "\"\n      1 \"" << t[2]
                   << "\"\n    }\n    track " << track << "\n  }\n";
        config << "}\n";
        Text(files, path + "config.txt", config.str());
        std::vector<meshwriter::MeshPoint> pit, deck;
        for (const TurntablePoint& p : TurntablePoints())
            (p.onDeck ? deck : pit).push_back(p.point);
        if (!Mesh(files, path + "pit.im", "body.m.onetex", "body.texture", {{{-11.0f, -11.0f, -0.4f}, {11.0f, 11.0f, -0.2f}}},
                  error, pit) ||
            !Mesh(files, path + "deck.im", "body.m.onetex", "body.texture", {{{-10.0f, -1.6f, -0.2f}, {10.0f, 1.6f, 0.0f}}},
                  error, deck))
            return false;
        Texture(files, path, "body", asset.colour);
    }
    // The built-in sounds: the road cars' horns, the rain and the rail vehicles'.
    {
        const SampleAsset& asset = Find("built-in-sounds");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "ZH", "1980s",
                    "The installation's built-in sounds: the road cars' horns, the rain, and the track, couplers, "
                    "brakes and safety valves of the trains."));
        for (const SampleSound& sound : BuiltInSounds())
            files.push_back({asset.folder + "/" + sound.path, WaveFile(sound.samples)});
    }
    // The installation's render plug-in (its library is built beside the
    // program) and a scenery object whose one mesh it draws: the file names
    // a 30 m triangle lying on the ground.
    {
        const SampleAsset& plugin = Find("render-plugin");
        Text(files, plugin.folder + "/config.txt",
             Header(plugin, "SL", "1980s", "The installation's sample render plug-in.") +
                 "oru-library-name \"samplerenderplugin\"\n");
        const SampleAsset& asset = Find("scenery-plugin");
        Text(files, asset.folder + "/config.txt",
             Header(asset, "BR", "1980s", "A mesh of the sample route drawn by the sample render plug-in.") +
                 "mesh-table\n{\n  default\n  {\n    mesh \"triangle.txt\"\n    custom-render-plugin " +
                 KuidText(plugin.kuid) + "\n    auto-create 1\n  }\n}\n");
        Text(files, asset.folder + "/triangle.txt", "triangle 30");
    }
    return BuildSampleRoute(files, error);
}

const std::vector<TurntablePoint>& TurntablePoints()
{
    static const std::vector<TurntablePoint> points = {
        {{"a.deck0", {-10.0f, 0.0f, 0.0f}}, true}, {{"a.deck1", {10.0f, 0.0f, 0.0f}}, true},
        {{"a.r0a", {10.0f, 0.0f, 0.0f}}, false},   {{"a.r0b", {30.0f, 0.0f, 0.0f}}, false},
        {{"a.r1a", {0.0f, 10.0f, 0.0f}}, false},   {{"a.r1b", {0.0f, 30.0f, 0.0f}}, false}};
    return points;
}

const std::vector<CrossingArm>& CrossingArms()
{
    // One each side of the line, reaching from its post across the road.
    static const std::vector<CrossingArm> arms = {{{5.0f, -6.0f, 1.3f}, {-4.0f, -6.0f, 1.3f}},
                                                  {{-5.0f, 6.0f, 1.3f}, {4.0f, 6.0f, 1.3f}}};
    return arms;
}

const std::vector<meshwriter::MeshPoint>& CrossingPoints()
{
    static const std::vector<meshwriter::MeshPoint> points = {{"a.track0a", {-25.0f, 0.0f, 0.0f}},
                                                              {"a.track0b", {25.0f, 0.0f, 0.0f}},
                                                              {"a.road0a", {0.0f, -5.0f, 0.0f}},
                                                              {"a.road0b", {0.0f, 5.0f, 0.0f}}};
    return points;
}

bool WriteSampleContent(const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    std::vector<SampleFile> files;
    if (!BuildSampleContent(files, error))
        return false;
    if (!generatedfiles::WriteGeneratedFiles(folder, files, error))
        return false;
    std::error_code code;
    // Each asset's descriptions compiled by the program's texture compiler,
    // which writes each ".texture" whole or not at all.
    for (const SampleAsset& asset : SampleAssets()) {
        // The folder accessor takes absolute paths only.
        const fs::path assetFolder = fs::absolute(fs::path(folder) / asset.folder, code);
        const CXAutoReference<HolvarAssetAccessor> accessor =
            HolvarAssetAccessorFolder::Make(CXString(assetFolder.string().c_str()), CXString());
        ResultsLog log;
        if (!accessor || KOBCompileTexturesInFolder(accessor.Get(), CXString(), {}, &log) != kKOBTexturesCompiled) {
            error = assetFolder.string() + ": its textures did not compile";
            return false;
        }
    }
    return true;
}

} // namespace samplecontent
