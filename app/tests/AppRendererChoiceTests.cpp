// The program's render back end: OpenGL by default, Direct3D 11 (its device
// drawing with Mesa's OpenGL) when "--renderer directx11" asks for it. The
// README's drive of the sample route, 300 frames with the throttle open,
// draws the same last frame, the sun's shadows too, on both back ends, and
// the same picture on every run.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using apptest::ProgramRun;
using apptest::RunProgram;
using apptest::TempFolder;

struct Picture
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

uint32_t Big32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

// The drive's 8-bit RGB PNGs (filter 0 rows).
bool ReadPng(const std::string& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 33 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return false;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t length = Big32(b, at);
        if (at + 12 + length > b.size())
            return false;
        const std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
        if (type == "IHDR") {
            picture.width = Big32(b, at + 8);
            picture.height = Big32(b, at + 12);
        } else if (type == "IDAT") {
            packed.insert(packed.end(), b.begin() + long(at) + 8, b.begin() + long(at) + 8 + long(length));
        }
        at += 12 + length;
    }
    const size_t row = size_t(picture.width) * 3 + 1;
    std::vector<uint8_t> raw(row * picture.height);
    uLongf size = uLongf(raw.size());
    if (picture.width == 0 || uncompress(raw.data(), &size, packed.data(), uLong(packed.size())) != Z_OK ||
        size != raw.size())
        return false;
    picture.rgb.clear();
    for (uint32_t y = 0; y < picture.height; ++y) {
        if (raw[y * row] != 0)
            return false;
        picture.rgb.insert(picture.rgb.end(), raw.begin() + long(y * row + 1), raw.begin() + long((y + 1) * row));
    }
    return true;
}

// Runs the program headless (no display) in the home.
ProgramRun Drive(const TempFolder& home, std::vector<std::string> args)
{
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    args.push_back("--quit");
    ProgramRun run = RunProgram(VOSK_PROGRAM_PATH, args, home.Path(), 120);
    if (display)
        ::setenv("DISPLAY", kept.c_str(), 1);
    return run;
}

size_t Count(const Picture& p, int r, int g, int b, int tolerance)
{
    size_t n = 0;
    for (size_t at = 0; at + 3 <= p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - r) <= tolerance && std::abs(p.rgb[at + 1] - g) <= tolerance &&
             std::abs(p.rgb[at + 2] - b) <= tolerance;
    return n;
}

TEST(AppRendererChoice, TheReadmeDriveDrawsTheSameFrameOnBothBackEnds)
{
    TempFolder home;
    const std::string openGL = home.Path() + "/opengl.png", direct3D = home.Path() + "/directx11.png";
    const ProgramRun gl = Drive(home, {"--drive", "--frames", "300", "--throttle", "1", "--screenshot", openGL});
    ASSERT_EQ(gl.status, 0) << gl.out << gl.err;
    const ProgramRun dx = Drive(home, {"--drive", "--frames", "300", "--throttle", "1", "--screenshot", direct3D,
                                       "--renderer", "directx11"});
    ASSERT_EQ(dx.status, 0) << dx.out << dx.err;
    // The chosen server drew: the Direct3D 11 device was made on OpenGL for
    // the second run only.
    EXPECT_EQ(gl.err.find("the render server is Direct3D 11"), std::string::npos) << gl.err;
    EXPECT_NE(dx.err.find("InstallChosenRenderServer> the render server is Direct3D 11"), std::string::npos) << dx.err;
    EXPECT_NE(dx.err.find("RenderServerManagerDirectX11::InitGlobalDevice> Direct3D 11.0 device"), std::string::npos)
        << dx.err;
    // The same drive: the same distance.
    const size_t line = gl.out.find("Drive> travelled");
    ASSERT_NE(line, std::string::npos) << gl.out;
    const std::string travelled = gl.out.substr(line, gl.out.find('\n', line) - line);
    EXPECT_NE(dx.out.find(travelled), std::string::npos) << dx.out;

    Picture a, b;
    ASSERT_TRUE(ReadPng(openGL, a));
    ASSERT_TRUE(ReadPng(direct3D, b));
    ASSERT_EQ(a.width, 1280u);
    ASSERT_EQ(a.height, 720u);
    ASSERT_EQ(b.width, a.width);
    ASSERT_EQ(b.height, a.height);
    // A picture of the route (sky, grass, the diesel), not an empty frame.
    EXPECT_GT(Count(b, 135, 185, 235, 3), size_t(a.width) * 50) << "sky";
    EXPECT_GT(Count(b, 70, 140, 50, 6), size_t(a.width) * a.height / 3) << "grass";
    EXPECT_GT(Count(b, 235, 200, 30, 12), 20u) << "the diesel";
    // Sky at the top on both: the rows run the same way.
    EXPECT_EQ(Count(Picture{1, 1, {b.rgb[640 * 3], b.rgb[640 * 3 + 1], b.rgb[640 * 3 + 2]}}, 135, 185, 235, 3), 1u);
    // The sun's shadows on both: grass in the shade has the ambient light
    // alone (0.45 of its colour), behind the trees and the signals.
    EXPECT_GT(Count(a, 32, 63, 22, 2), 300u) << "grass in the shade on OpenGL";
    EXPECT_GT(Count(b, 32, 63, 22, 2), 300u) << "grass in the shade on Direct3D 11";
    // The same frame within 2 a channel, but for a few pixels on the rims of
    // the shadows, where the two rasterise a caster's edge on the map apart.
    size_t over = 0;
    int worst = 0;
    for (size_t at = 0; at + 3 <= a.rgb.size(); at += 3) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])));
        worst = std::max(worst, d);
        over += d > 2;
    }
    EXPECT_LE(over, size_t(a.width) * a.height / 5000) << "pixels differ by up to " << worst;
}

// The same drive draws the same picture every run, however busy the machine
// (which frame a thread's work lands in, what other threads draw from the
// random generator): two runs at once, each in a home of its own, draw their
// last frames the same to the byte.
TEST(AppRendererChoice, TwoRunsOfTheReadmeDriveAtOnceDrawTheSamePicture)
{
    TempFolder firstHome, secondHome;
    const std::string first = firstHome.Path() + "/drive.png", second = secondHome.Path() + "/drive.png";
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display ? display : "";
    ::unsetenv("DISPLAY");
    const std::vector<std::string> drive = {"--drive", "--frames", "300", "--throttle", "1", "--quit", "--screenshot"};
    std::vector<std::string> firstArgs = drive, secondArgs = drive;
    firstArgs.push_back(first);
    secondArgs.push_back(second);
    apptest::RunningProgram a(VOSK_PROGRAM_PATH, firstArgs, firstHome.Path());
    apptest::RunningProgram b(VOSK_PROGRAM_PATH, secondArgs, secondHome.Path());
    if (display)
        ::setenv("DISPLAY", kept.c_str(), 1);
    ASSERT_TRUE(a.Started());
    ASSERT_TRUE(b.Started());
    ASSERT_EQ(a.Wait(240000), 0) << a.Out() << a.Err();
    ASSERT_EQ(b.Wait(240000), 0) << b.Out() << b.Err();
    EXPECT_NE(a.Out().find("Drive> travelled 66.2 m in 300 frames"), std::string::npos) << a.Out();
    Picture pa, pb;
    ASSERT_TRUE(ReadPng(first, pa));
    ASSERT_TRUE(ReadPng(second, pb));
    ASSERT_EQ(pa.width, 1280u);
    ASSERT_EQ(pb.width, pa.width);
    ASSERT_EQ(pb.height, pa.height);
    // The diesel in the frame: its body's shake and its exhaust are drawn.
    EXPECT_GT(Count(pa, 235, 200, 30, 12), 20u) << "the diesel";
    size_t apart = 0;
    uint32_t left = pa.width, top = pa.height, right = 0, bottom = 0;
    for (size_t at = 0; at < pa.rgb.size(); at += 3)
        if (pa.rgb[at] != pb.rgb[at] || pa.rgb[at + 1] != pb.rgb[at + 1] || pa.rgb[at + 2] != pb.rgb[at + 2]) {
            ++apart;
            const uint32_t x = uint32_t(at / 3 % pa.width), y = uint32_t(at / 3 / pa.width);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_EQ(apart, 0u) << "pixels apart from " << left << "," << top << " to " << right << "," << bottom;
}

// The sample route's plug-in object is drawn by the installation's sample
// render plug-in (loaded from the plug-in folder beside the program): its
// triangle stands upright facing the camera, drawn without a texture, so it
// is the frame's one patch of black, a right triangle filling half its box.
TEST(AppRendererChoice, TheReadmeDrivesFrameShowsTheSampleRenderPluginsTriangle)
{
    TempFolder home;
    const std::string path = home.Path() + "/plugin.png";
    const ProgramRun run = Drive(home, {"--drive", "--frames", "300", "--throttle", "1", "--screenshot", path});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("test plug-in loaded"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Drive> travelled 66.2 m in 300 frames"), std::string::npos) << run.out;
    Picture p;
    ASSERT_TRUE(ReadPng(path, p));
    ASSERT_EQ(p.width, 1280u);
    uint32_t left = p.width, right = 0, top = p.height, bottom = 0;
    size_t black = 0;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
            if (std::max({c[0], c[1], c[2]}) > 10)
                continue;
            ++black;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GT(black, 500u) << "no plug-in triangle in the frame";
    const double box = double(right - left + 1) * double(bottom - top + 1);
    EXPECT_LT(right - left, 200u);
    EXPECT_LT(bottom - top, 200u);
    EXPECT_GT(double(black) / box, 0.35) << left << "," << top << " to " << right << "," << bottom;
    EXPECT_LT(double(black) / box, 0.65) << left << "," << top << " to " << right << "," << bottom;
    // Below the horizon, on the ground before the line.
    EXPECT_GT(top, p.height / 2);
}

TEST(AppRendererChoice, ADriveOnARendererThatIsNoBackEndEndsWithItsReason)
{
    TempFolder home;
    const ProgramRun run = Drive(home, {"--drive", "--frames", "1", "--renderer", "vulkan"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Drive> --renderer takes opengl or directx11"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Drive> travelled"), std::string::npos) << run.out;
}

} // namespace
