// The program's headless drive, end to end: "vosk --drive" in a fresh home
// installs the sample content, loads the sample route and session through
// the world's track, ground and train code, drives the train with its
// throttle open and draws the frame through the render server on Mesa.

#include "DrivePng.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace driveprogramtest {

struct DriveRun
{
    int status = -1;
    std::string out;
};

// The program in the home, without a display or XDG folders; its log goes
// to a file beside the home.
DriveRun Drive(const std::string& home, const std::string& arguments)
{
    const std::string command = "cd '" + home + "' && env -u DISPLAY -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME='" + home +
                                "' '" + VOSK_PROGRAM_PATH + "' " + arguments + " --quit 2>>'" + home + "/log.txt'";
    DriveRun run;
    int status = 0;
    run.out = vosktest::RunCapturing(command, status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.status != 0) {
        // A failed run's own log (a sanitizer's report among it) goes with its output.
        std::ifstream log(home + "/log.txt");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        run.out += "\n--- log (its last 20,000 characters) ---\n" + text.substr(text.size() > 20000 ? text.size() - 20000 : 0);
    }
    return run;
}

bool Number(const std::string& text, const char* pattern, double& value)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern)))
        return false;
    value = std::stod(m[1].str());
    return true;
}

uint32_t Big32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// Reads the 8-bit RGB PNGs the drive writes (filter 0 rows).
bool ReadPng(const std::string& path, drive::DrivePicture& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 33 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return false;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = Big32(b, at);
        const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
        if (at + 12 + length > b.size())
            return false;
        if (type == "IHDR") {
            picture.width = int32_t(Big32(b, at + 8));
            picture.height = int32_t(Big32(b, at + 12));
        } else if (type == "IDAT") {
            packed.insert(packed.end(), b.begin() + long(at) + 8, b.begin() + long(at) + 8 + long(length));
        }
        at += 12 + length;
    }
    const size_t row = size_t(picture.width) * 3 + 1;
    std::vector<uint8_t> raw(row * size_t(picture.height));
    uLongf size = uLongf(raw.size());
    if (picture.width <= 0 || uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
        size != raw.size())
        return false;
    picture.rgb.clear();
    for (int32_t y = 0; y < picture.height; ++y) {
        if (raw[size_t(y) * row] != 0)
            return false;
        picture.rgb.insert(picture.rgb.end(), raw.begin() + long(size_t(y) * row + 1),
                           raw.begin() + long(size_t(y + 1) * row));
    }
    return true;
}

struct Colour
{
    int r, g, b;
};

bool Near(const uint8_t* p, Colour c, int tolerance)
{
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

// The pixels of a colour (within a tolerance) and their mean column.
struct Found
{
    size_t count = 0;
    double meanX = 0.0;
};

Found Find(const drive::DrivePicture& p, Colour c, int tolerance = 6)
{
    Found f;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x)
            if (Near(&p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3], c, tolerance)) {
                ++f.count;
                f.meanX += x;
            }
    if (f.count)
        f.meanX /= double(f.count);
    return f;
}

// The pixels of an object's texture: its colour and the texture's one-texel
// frame (its panel lines), three fifths as bright.
size_t FindTextured(const drive::DrivePicture& p, Colour c, int tolerance = 3)
{
    return Find(p, c, tolerance).count + Find(p, Colour{c.r * 3 / 5, c.g * 3 / 5, c.b * 3 / 5}, tolerance).count;
}

// The pixels of a colour in any share of the drive's light, from a face
// turned from the sun (the ambient light alone) to level ground in full sun.
bool NearLit(const uint8_t* q, Colour c, int tolerance = 3)
{
    const double cc = double(c.r * c.r + c.g * c.g + c.b * c.b);
    const double k = (q[0] * c.r + q[1] * c.g + q[2] * c.b) / cc;
    return k >= 0.4 && k <= 1.05 && std::abs(q[0] - k * c.r) <= tolerance && std::abs(q[1] - k * c.g) <= tolerance &&
           std::abs(q[2] - k * c.b) <= tolerance;
}

// The pixels of a lamp's glow: its corona adds the lamp's colour to what
// lies behind it, so such a pixel is darker in no channel than any of its
// eight neighbours 6 pixels off, and it rises over the brightest of them
// (channel by channel) most in the lamp colour's strongest channel, the
// others rising in about the lamp colour's shares of it. An object's edge
// (the wagon's red on the grass, the hut, the diesel) is darker than its
// neighbours in some channel, so it is not a glow.
size_t FindGlow(const drive::DrivePicture& p, Colour c)
{
    const int lamp[3] = {c.r, c.g, c.b};
    const int strongest = c.r >= c.g && c.r >= c.b ? 0 : (c.g >= c.b ? 1 : 2);
    constexpr int kOff = 6;
    size_t n = 0;
    for (int32_t y = kOff; y + kOff < p.height; ++y)
        for (int32_t x = kOff; x + kOff < p.width; ++x) {
            const uint8_t* q = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            int rise[3] = {255, 255, 255};
            bool darker = false;
            for (int dy = -kOff; dy <= kOff && !darker; dy += kOff)
                for (int dx = -kOff; dx <= kOff && !darker; dx += kOff) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const uint8_t* o = &p.rgb[(size_t(y + dy) * size_t(p.width) + size_t(x + dx)) * 3];
                    for (int k = 0; k < 3; ++k) {
                        darker = darker || int(q[k]) < int(o[k]) - 8;
                        rise[k] = std::min(rise[k], int(q[k]) - int(o[k]));
                    }
                }
            if (darker || rise[strongest] <= 20)
                continue;
            bool hue = true;
            for (int k = 0; k < 3; ++k) {
                const double share = double(lamp[k]) / double(lamp[strongest]);
                const double got = double(std::max(rise[k], 0)) / double(rise[strongest]);
                hue = hue && std::fabs(got - share) <= 0.25;
            }
            n += hue;
        }
    return n;
}

size_t FindLit(const drive::DrivePicture& p, Colour c, int tolerance = 3)
{
    size_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3)
        n += NearLit(&p.rgb[at], c, tolerance);
    return n;
}

// The sample content's colours: the session's sky, the grass, the track,
// the diesel's body.
constexpr Colour kSky{135, 185, 235}, kGrass{70, 140, 50}, kTrack{90, 75, 60}, kDiesel{235, 200, 30};
// The route's objects, loaded through its object list: the hut and the
// trees, the signals, the levers, the platform, the level crossing; and the
// road it carries over the line.
constexpr Colour kHut{165, 95, 70}, kTree{45, 95, 40}, kSignal{235, 235, 225}, kLever{200, 60, 160},
    kPlatform{215, 200, 150}, kCrossing{250, 140, 190}, kRoad{70, 70, 78};

TEST(DriveProgram, TheSampleTrainDrivesItsPhysicsDistanceAndIsDrawnWhereItWent)
{
    vosktest::TempFolder home("vosk-drive");
    ASSERT_FALSE(home.Path().empty());
    const DriveRun early = Drive(home.Path(), "--drive --frames 10 --throttle 1 --screenshot early.png");
    ASSERT_EQ(early.status, 0) << early.out;
    const DriveRun late = Drive(home.Path(), "--drive --frames 300 --throttle 1 --screenshot late.png");
    ASSERT_EQ(late.status, 0) << late.out;
    const DriveRun again = Drive(home.Path(), "--drive --frames 300 --throttle 1");
    ASSERT_EQ(again.status, 0) << again.out;
    // A second after the start the signals have read the track ahead once.
    const DriveRun second = Drive(home.Path(), "--drive --frames 30 --throttle 1 --screenshot second.png");
    ASSERT_EQ(second.status, 0) << second.out;

    double track = 0, physics = 0, frames = 0, perFrame = 0;
    ASSERT_TRUE(Number(late.out, R"(Drive> travelled ([0-9.]+) m in ([0-9]+) frames)", track)) << late.out;
    ASSERT_TRUE(Number(late.out, R"(in ([0-9]+) frames)", frames));
    ASSERT_TRUE(Number(late.out, R"(physics distance ([0-9.]+) m)", physics)) << late.out;
    ASSERT_TRUE(Number(late.out, R"(([0-9.]+) ms a frame)", perFrame)) << late.out;
    EXPECT_EQ(frames, 300.0);
    EXPECT_EQ(late.out.find("Drive> the train derailed"), std::string::npos) << late.out;
    std::printf("drive: %.1f m along the track, %.1f m by the physics, %.3f ms a frame\n", track, physics, perFrame);
    // Ten seconds of an open throttle move the train well along, and the track
    // position goes as far as the speeds say.
    EXPECT_GT(physics, 50.0);
    EXPECT_NEAR(track, physics, physics * 0.05);
    // Fixed steps: the same inputs, the same distances.
    auto positions = [](const std::string& out) {
        std::smatch m;
        return std::regex_search(
                   out, m,
                   std::regex(
                       R"(travelled [0-9.]+ m in [0-9]+ frames\s+Drive> physics distance [0-9.]+ m, speed [0-9.]+)"))
                   ? m[0].str()
                   : std::string();
    };
    EXPECT_FALSE(positions(late.out).empty()) << late.out;
    EXPECT_EQ(positions(again.out), positions(late.out));
    double earlyTrack = 0;
    ASSERT_TRUE(Number(early.out, R"(Drive> travelled ([0-9.]+) m)", earlyTrack)) << early.out;
    EXPECT_LT(earlyTrack, track / 10.0);

    // The route went whole into the drive's world: its track, ground and scenery (its world-origin marker too).
    {
        std::ifstream log(home / "log.txt");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("RunDrive> 20 placed objects in the world's object list: 3 signals, 2 junction levers, 1 "
                            "level crossings, 3 other objects on the track"),
                  std::string::npos)
            << text;
        // Every placed object, the kinds' as well as the hut, the trees and the marker, is
        // the world's mesh object, a leaf of its spatial hierarchy.
        EXPECT_NE(text.find("RunDrive> 20 of them are mesh objects in the world's spatial hierarchy"), std::string::npos)
            << text;
        // The mark by the platform and the trigger east of it, by the names
        // they go by; the session's rule runs and its navigation point aims
        // at the mark ahead, which the train (the diesel alone pulling)
        // nears by the 300th frame by the distance it ran meanwhile.
        std::smatch mark;
        ASSERT_TRUE(std::regex_search(
            text, mark, std::regex(R"(RunDrive> track marks and triggers: (Trackmark [0-9]+), Trigger [0-9]+\r\n)")))
            << text;
        EXPECT_NE(text.find("RunDrive> the session's rules that run: <kuid:-1:990066>\r\n"), std::string::npos) << text;
        double aheadEarly = 0, aheadLate = 0;
        const std::string aim = " frames the navigation points aim at " + mark[1].str() + R"( ([0-9]+\.[0-9]) m along)";
        ASSERT_TRUE(Number(text, ("RunDrive> after 10" + aim).c_str(), aheadEarly)) << text;
        ASSERT_TRUE(Number(text, ("RunDrive> after 300" + aim).c_str(), aheadLate)) << text;
        EXPECT_GT(aheadLate, 0.0) << "not reached yet";
        EXPECT_NEAR(aheadEarly - aheadLate, track - earlyTrack, 0.2);
        EXPECT_NE(text.find("RunDrive> the route's track and ground are in the world's track cell and ground"),
                  std::string::npos)
            << text;
        // The signals' aspects come from the track ahead, in the route's
        // order: the eastbound signal ahead of the train, the westbound one,
        // the northern one. Before their logic first runs they show the red
        // their records keep; a second in, the train stands in the northern
        // signal's block (behind the eastbound one), and the eastbound one
        // warns of it; once the train has passed the eastbound signal, it is
        // in that one's block instead. The westbound signal's line runs back
        // over the train throughout.
        EXPECT_NE(text.find("RunDrive> after 10 frames the signals show red, red, red"), std::string::npos) << text;
        // The automatic level crossing loads closed and, with no train near
        // it, opens within two seconds.
        EXPECT_NE(text.find("RunDrive> after 10 frames the level crossing is opening"), std::string::npos) << text;
        EXPECT_NE(text.find("RunDrive> after 300 frames the level crossing is open\r\n"), std::string::npos) << text;
        // The road traffic: the route's car on its road, driving.
        double cars = 0;
        ASSERT_TRUE(Number(
            text, R"(RunDrive> after 300 frames ([0-9]+) cars are on the road, 0 of them held at the level crossing)",
            cars))
            << text;
        EXPECT_GE(cars, 1.0);
        EXPECT_NE(text.find("RunDrive> after 30 frames the signals show orange (the next signal is at danger), red "
                            "(the line ahead is occupied), red (the line ahead is occupied)"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("RunDrive> after 300 frames the signals show red (the line ahead is occupied), red (the "
                            "line ahead is occupied), orange (the next signal is at danger)"),
                  std::string::npos)
            << text;
    }

    drive::DrivePicture a, b;
    ASSERT_TRUE(ReadPng(home / "early.png", a));
    ASSERT_TRUE(ReadPng(home / "late.png", b));
    ASSERT_EQ(a.width, 1280);
    ASSERT_EQ(a.height, 720);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    // Each holds sky at its top, grass, the track and the train.
    for (const drive::DrivePicture* p : {&a, &b}) {
        EXPECT_TRUE(Near(&p->rgb[(size_t(2) * size_t(p->width) + 640) * 3], kSky, 3)) << "sky at the top";
        EXPECT_GT(Find(*p, kSky, 3).count, size_t(p->width) * 50) << "sky";
        EXPECT_GT(Find(*p, kGrass).count, size_t(p->width) * p->height / 3) << "grass";
        EXPECT_GT(Find(*p, kTrack, 12).count, 2000u) << "track";
        EXPECT_GT(Find(*p, kDiesel, 12).count, 20u) << "the diesel";
        EXPECT_GT(FindTextured(*p, kHut), 20u) << "the hut";
        EXPECT_GT(FindTextured(*p, kTree), 200u) << "the trees";
        // The signals' posts and heads are seen from their sides, which the
        // sun lights less, and their lit lights' coronas cover part of the heads.
        EXPECT_GT(FindLit(*p, kSignal), 20u) << "the signals";
        EXPECT_GT(FindTextured(*p, kLever), 8u) << "the levers";
        EXPECT_GT(FindTextured(*p, kPlatform), 300u) << "the platform";
        EXPECT_GT(FindTextured(*p, kCrossing), 20u) << "the level crossing";
        EXPECT_GT(FindTextured(*p, kRoad), 80u) << "the road over it";
    }
    // Each signal shows its aspect as its lit light's corona (the built-in
    // coronas' red, orange or green), its glow added to the picture behind
    // it: red only before the signals' logic runs, the eastbound signal's
    // orange a second in, and red at the end, when the northern signal's
    // orange lies past its coronas' 600 m reach.
    constexpr Colour kLampRed{250, 30, 30}, kLampOrange{250, 165, 20}, kLampGreen{40, 230, 90};
    drive::DrivePicture s;
    ASSERT_TRUE(ReadPng(home / "second.png", s));
    EXPECT_GE(FindGlow(a, kLampRed), 4u);
    EXPECT_EQ(FindGlow(a, kLampOrange), 0u);
    EXPECT_GE(FindGlow(s, kLampOrange), 4u) << "the eastbound signal";
    EXPECT_EQ(FindGlow(s, kLampRed), 0u);
    EXPECT_GE(FindGlow(b, kLampRed), 4u);
    EXPECT_EQ(FindGlow(b, kLampOrange), 0u) << "the northern signal, beyond its coronas' reach";
    for (const drive::DrivePicture* p : {&a, &s, &b})
        EXPECT_EQ(FindGlow(*p, kLampGreen), 0u) << "a train stands in one block or the other";
    // The crossing's barrier arms are its own mesh, in its colour, posed by
    // its animation (down while it opens, raised once it is open): no arm
    // is painted over them.
    constexpr Colour kPaintedBarrier{255, 255, 255};
    for (const drive::DrivePicture* p : {&a, &b})
        EXPECT_EQ(Find(*p, kPaintedBarrier, 3).count, 0u);

    // The pictures differ where the train moved, and only there: east along
    // the southern straight, to the right in the picture (the crossing's
    // barriers and the road's cars aside; the signals' glows stand by the
    // straight).
    const Found before = Find(a, kDiesel, 12), after = Find(b, kDiesel, 12);
    EXPECT_GT(after.meanX, before.meanX + 20.0);
    constexpr Colour kCar{120, 40, 170};
    auto moving = [&](const uint8_t* p) { return NearLit(p, kCrossing, 6) || NearLit(p, kCar, 6); };
    size_t changed = 0;
    int minX = a.width, maxX = -1, minY = a.height, maxY = -1;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            if (moving(&a.rgb[at]) || moving(&b.rgb[at]))
                continue;
            if (std::abs(a.rgb[at] - b.rgb[at]) + std::abs(a.rgb[at + 1] - b.rgb[at + 1]) +
                    std::abs(a.rgb[at + 2] - b.rgb[at + 2]) >
                24) {
                ++changed;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    EXPECT_GT(changed, 20u);
    EXPECT_LT(changed, size_t(a.width) * a.height / 100) << "only the train's pixels change";
    EXPECT_LT(maxY - minY, 40) << "the changes lie along the straight";
    EXPECT_LE(minX, int(before.meanX) + 10);
    EXPECT_GE(maxX, int(after.meanX) - 10);
}

// A database that holds older sample content (here without the level
// crossing and the road) gets the installation's sample content again at
// the next drive, so the route it drives is the one shipped.
TEST(DriveProgram, ADatabaseWithOlderSampleContentGetsTheAssetsAddedSince)
{
    namespace fs = std::filesystem;
    vosktest::TempFolder home("vosk-drive");
    ASSERT_FALSE(home.Path().empty());
    const fs::path older = fs::path(home.Path()) / "older";
    std::error_code code;
    fs::copy(fs::path(VOSK_RESOURCES_DIR) / "sample", older, fs::copy_options::recursive, code);
    ASSERT_FALSE(code) << code.message();
    fs::remove_all(older / "level-crossing", code);
    fs::remove_all(older / "road", code);
    const DriveRun install =
        Drive(home.Path(), "--holvarutil 'installfrompath \"" + older.string() + "\"' --outfile install.txt");
    ASSERT_EQ(install.status, 0) << install.out;
    const DriveRun run = Drive(home.Path(), "--drive --frames 1 --throttle 1");
    ASSERT_EQ(run.status, 0) << run.out;
    std::ifstream log(home / "log.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Drive> installing the sample content"), std::string::npos) << text;
    EXPECT_NE(text.find("3 signals, 2 junction levers, 1 level crossings"), std::string::npos) << text;
    // Once it is all installed, the next drive installs nothing.
    const size_t installs = text.find("Drive> installing the sample content");
    ASSERT_EQ(Drive(home.Path(), "--drive --frames 1 --throttle 1").status, 0);
    std::ifstream again(home / "log.txt");
    const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after.find("Drive> installing the sample content", installs + 1), std::string::npos);
}

// Driven on round the oval, the train nears the level crossing on the
// northern straight (about 1,170 m on): the crossing closes while the train
// is within its trigger distance, and opens again once the train has gone.
TEST(DriveProgram, TheLevelCrossingClosesForTheTrainAndOpensBehindIt)
{
    vosktest::TempFolder home("vosk-drive");
    ASSERT_FALSE(home.Path().empty());
    for (const char* frames : {"2000", "2400"}) {
        const DriveRun run = Drive(home.Path(), std::string("--drive --throttle 1 --frames ") + frames);
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("Drive> the train derailed"), std::string::npos) << run.out;
    }
    std::ifstream log(home / "log.txt");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RunDrive> after 2000 frames the level crossing is closed\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RunDrive> after 2400 frames the level crossing is open\r\n"), std::string::npos) << text;
    // The closed crossing closes its road for the traffic: the car coming to it
    // stops for it, and none is held once it is open.
    EXPECT_NE(text.find("RunDrive> after 2000 frames 1 cars are on the road, 1 of them held at the level crossing"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(R"(RunDrive> after 2400 frames [0-9]+ cars are on the road, 0 of them held at the level crossing)")))
        << text;
}

// The sample tank engine driven two ways, each in a fresh home: named alone
// as the consist, and as the sample's steam session (the drive installs the
// sample content first). Its regulator opens to the throttle given, its
// reverser full forward, and it moves off.
TEST(DriveProgram, TheTankEngineDrivesOnItsRegulatorNamedAsTheConsistOrByTheSteamSession)
{
    for (const char* arguments : {"--drive --consist '<kuid:-1:990006>' --frames 300 --throttle 1",
                                  "--drive --session '<kuid:-1:990031>' --frames 300 --throttle 1"}) {
        SCOPED_TRACE(arguments);
        vosktest::TempFolder home("vosk-drive");
        ASSERT_FALSE(home.Path().empty());
        const DriveRun run = Drive(home.Path(), arguments);
        ASSERT_EQ(run.status, 0) << run.out;
        double travelled = -1.0;
        ASSERT_TRUE(Number(run.out, R"(Drive> travelled ([0-9.]+) m in 300 frames)", travelled)) << run.out;
        EXPECT_GT(travelled, 5.0);
        std::ifstream log(home / "log.txt");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("RunDrive> the steam locomotive's regulator opened to 1.00, its reverser full forward"),
                  std::string::npos)
            << text;
    }
}

TEST(DriveProgram, AWrongDriveRequestEndsWithItsReasonAndExitCodeOne)
{
    vosktest::TempFolder home("vosk-drive");
    ASSERT_FALSE(home.Path().empty());
    struct Case
    {
        const char* arguments;
        const char* said;
    };
    const Case cases[] = {
        {"--drive route-one", "Drive> 'route-one' is not a route's KUID"},
        {"--drive --frames many", "Drive> --frames takes a number from 0 to 1000000"},
        {"--drive --throttle 2", "Drive> --throttle takes a number from 0 to 1"},
        {"--drive --consist '<kuid:-1:990006>,tank'", "Drive> 'tank' is not a vehicle's KUID"},
        {"--drive --session '<kuid:-1:424242>'", "Drive> the session <kuid:-1:424242> is not installed"},
    };
    for (const Case& c : cases) {
        const DriveRun run = Drive(home.Path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ(run.out.find("Drive> travelled"), std::string::npos) << c.arguments;
    }
}

TEST(DrivePng, APictureEncodesToAPngThatDecodesToTheSamePixels)
{
    drive::DrivePicture picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    vosktest::TempFolder folder("vosk-png");
    std::string error;
    ASSERT_TRUE(drive::WritePng(picture, folder / "p.png", error)) << error;
    drive::DrivePicture back;
    ASSERT_TRUE(ReadPng(folder / "p.png", back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgb, picture.rgb);
    // A picture whose bytes disagree with its size is refused, and nothing is written.
    picture.rgb.pop_back();
    EXPECT_FALSE(drive::WritePng(picture, folder / "q.png", error));
    EXPECT_FALSE(std::ifstream(folder / "q.png").good());
    picture.rgb.push_back(0);
    EXPECT_FALSE(drive::WritePng(picture, folder / "missing/q.png", error));
    EXPECT_NE(error.find("missing/q.png"), std::string::npos) << error;
}

} // namespace driveprogramtest
