/*
 * Builds small AVI clips in memory, writes them to a temporary folder and opens them in an animate
 * control, then checks what the control shows, reports and logs. Riff assembles the bytes from the
 * inside out, as a chunk's size has to be known before it is wrapped. Playback runs on a manual
 * clock, so the test decides when a frame's time is over. The run-length test calls the parser
 * directly, without a window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "Win32Log.h"
#include "TestSupport.h"
#include "Win32Gdi.h"
#include "gdi/WindowSurfaces.h"
#include "internal/AviClip.h"

using controltest::ControlTest;
using win32test::Pump;
using win32test::Recorder;

namespace {

// The window layer's failure lines while alive.
struct LayerLog
{
    // The sink holds this object's address, so the object must stay where it was made. The
    // destructor takes the sink away before lines is destroyed.
    LayerLog()
    {
        win32::Log::SetSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LayerLog() { win32::Log::SetSink(nullptr); }
    std::vector<std::string> lines;
};

// Builds RIFF chunks for test clips.
struct Riff
{
    static void U32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    // The id must have four characters. The size field counts the data without the padding byte: 5
    // bytes of data store a size of 5 and take 14 bytes in all.
    static std::string Chunk(const char* id, const std::string& data)
    {
        std::string out(id, 4);
        U32(out, static_cast<uint32_t>(data.size()));
        out += data;
        if (data.size() & 1)
            out += '\0';
        return out;
    }
    static std::string List(const char* type, const std::string& body)
    {
        return Chunk("LIST", std::string(type, 4) + body);
    }
    // A 40-byte bitmap header. A positive height means the rows are stored bottom row first. A
    // palette is not added here; the caller appends it and passes its length in colours.
    static std::string Format(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colours = 0)
    {
        std::string f;
        U32(f, 40);
        U32(f, static_cast<uint32_t>(w));
        U32(f, static_cast<uint32_t>(h));
        f += std::string("\x01\x00", 2);
        f.append(reinterpret_cast<const char*>(&bits), 2);
        U32(f, compression);
        for (int i = 0; i < 3; ++i)
            U32(f, 0);
        U32(f, colours);
        U32(f, 0);
        return f;
    }
    // The default of 100000 microseconds a frame is the 100 ms step by which the playback test
    // moves its clock.
    static std::string Clip(const std::string& format, const std::vector<std::string>& frames, uint32_t micros = 100000)
    {
        std::string avih;
        U32(avih, micros);
        avih += std::string(52, '\0');
        std::string strh = "vids" + std::string(52, '\0');
        std::string movi;
        for (const std::string& f : frames)
            movi += Chunk("00db", f);
        const std::string body =
            "AVI " + List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", format))) +
            List("movi", movi);
        return Chunk("RIFF", body);
    }
    // A 24-bit frame of w by 2 pixels of one colour (blue, green, red), rows padded.
    static std::string Solid24(int w, uint8_t b, uint8_t g, uint8_t r)
    {
        // Rows are padded to a multiple of four bytes: a width of 4 gives 12 bytes and no padding,
        // a width of 3 would give 9 and grow to 12.
        std::string row;
        for (int i = 0; i < w; ++i)
            row += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        while (row.size() % 4)
            row += '\0';
        return row + row;
    }
};

class Animation : public ControlTest
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    LRESULT Open(HWND hwnd, const std::string& path)
    {
        const std::u16string wide(path.begin(), path.end());
        return SendMessageW(hwnd, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    // Repaints the parent and its children first, so the surface holds the current frame. x and y
    // count from the parent's corner. The failure value has a non-zero top byte, which no masked
    // colour has, so it matches no expected colour.
    uint32_t PixelAt(int x, int y)
    {
        RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
        int w = 0;
        int h = 0;
        std::vector<uint32_t> px;
        if (!win32::WindowSurfaces::Read(parent, &w, &h, &px))
            return 0xDEADBEEF;
        return px[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0xFFFFFF;
    }
    vosktest::TempFolder folder{"vosk-avi"};
};

TEST_F(Animation, AClipPlaysItsFramesOnTheTimerAndStops)
{
    win32::ManualClock& clock = UseManualClock();
    const std::string clip =
        Riff::Clip(Riff::Format(4, 2, 24, 0), {Riff::Solid24(4, 0, 0, 255), Riff::Solid24(4, 255, 0, 0)});
    HWND anim = Make(ANIMATE_CLASSW, 0, u"", 10, 10, 40, 20);
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(Open(anim, Write("two.avi", clip)));
    EXPECT_EQ(PixelAt(11, 11), 0xFF0000u); // frame 0: red
    Recorder::Get().Clear();
    // Plays once, from frame 0 to the last one, which 0xFFFF stands for.
    ASSERT_TRUE(SendMessageW(anim, ACM_PLAY, 1, MAKELONG(0, 0xFFFF)));
    EXPECT_TRUE(SendMessageW(anim, ACM_ISPLAYING, 0, 0));
    clock.Advance(100);
    Pump();
    EXPECT_EQ(PixelAt(11, 11), 0x0000FFu); // frame 1: blue
    clock.Advance(100);
    Pump();
    EXPECT_FALSE(SendMessageW(anim, ACM_ISPLAYING, 0, 0));
    EXPECT_EQ(Commands(anim), (std::vector<WORD>{ACN_START, ACN_STOP}));
}

TEST_F(Animation, RleFramesPaintOverTheLastOne)
{
    std::string palette;
    const uint32_t colours[2] = {0x000000FF, 0x0000FF00}; // blue, green (blue, green, red, reserved bytes)
    for (uint32_t c : colours)
        Riff::U32(palette, c);
    // Frame 0: both rows filled with colour 0; frame 1: one pixel of colour 1 at the bottom left.
    const std::string first = std::string("\x04\x00\x00\x00\x04\x00\x00\x01", 8);
    const std::string second = std::string("\x01\x01\x00\x01", 4);
    const std::string clip = Riff::Clip(Riff::Format(4, 2, 8, 1, 2) + palette, {first, second});
    win32::controls::AviClip parsed;
    std::string reason;
    ASSERT_TRUE(parsed.Parse(reinterpret_cast<const uint8_t*>(clip.data()), clip.size(), &reason)) << reason;
    ASSERT_EQ(parsed.FrameCount(), 2u);
    EXPECT_EQ(parsed.Frame(0)[0], 0x0000FFu);
    // Parsed rows run from the top, so index 4 is row 1 of a clip 4 pixels wide. Its neighbour at
    // index 5 keeps the blue of frame 0, as the second frame does not touch it.
    EXPECT_EQ(parsed.Frame(1)[4], 0x00FF00u); // bottom row, first pixel
    EXPECT_EQ(parsed.Frame(1)[5], 0x0000FFu);
}

TEST_F(Animation, FilesThatAreNotClipsAreRefusedWithALogLine)
{
    const std::string good24 = Riff::Solid24(4, 1, 2, 3);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string cut = Riff::Clip(Riff::Format(4, 2, 24, 0), {good24});
    // The sizes were written before the cut, so the outer chunk now promises 10 bytes more than
    // the file has.
    cut.resize(cut.size() - 10);
    std::string deep = Riff::Chunk("junk", "");
    for (int i = 0; i < 10; ++i)
        deep = Riff::List("deep", deep);
    // The short frame needs 64 rows of 192 bytes, 12288 in all, but gets 24. The palette case
    // claims 300 colours where 8 bits can index 256.
    const Case cases[] = {
        {"text", "just some text, not a clip", "not an AVI file"},
        {"cut", cut, "a chunk runs past its container"},
        {"16 bits", Riff::Clip(Riff::Format(4, 2, 16, 0), {good24}), "only uncompressed and RLE-8 frames are played"},
        {"huge", Riff::Clip(Riff::Format(100000, 2, 24, 0), {good24}), "the frame's sides are refused"},
        {"palette", Riff::Clip(Riff::Format(4, 2, 8, 0, 300), {good24}), "the palette does not fit the format"},
        {"short frame", Riff::Clip(Riff::Format(64, 64, 24, 0), {good24}), "a frame is shorter than its pixels"},
        {"no frames", Riff::Clip(Riff::Format(4, 2, 24, 0), {}), "the clip has no frames"},
        {"nesting", Riff::Chunk("RIFF", "AVI " + deep), "lists nest too deeply"},
    };
    HWND anim = Make(ANIMATE_CLASSW, 0, u"", 10, 10, 40, 20);
    for (const Case& c : cases) {
        LayerLog log;
        const std::string path = Write(std::string(c.name) + ".avi", c.bytes);
        EXPECT_FALSE(Open(anim, path)) << c.name;
        EXPECT_FALSE(SendMessageW(anim, ACM_PLAY, 1, MAKELONG(0, 0xFFFF))) << c.name;
        // One line in all: the refused open logs it and the refused play adds nothing.
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.lines[0], "SysAnimate32> " + path + ": " + c.reason) << c.name;
        log.lines.clear();
    }
}

} // namespace
