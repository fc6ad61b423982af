/*
 * Drives W2ScreenCapture by hand, one Update per frame, against a fake capture target whose state,
 * format and pixels the tests set. Services installs itself as the capture services and hands out
 * these targets, keeping a pointer to the latest so a test can finish or spoil the read-back. The
 * capture then polls the target and passes a bitmap, or null on some failures, to the callback.
 * The last test covers DownscaleImage by itself, on pictures made by Source.
 */
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"
#include "persistence/W2ScreenCapture.h"

#include "WorldThreadTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace capturetest {

// A read-back of a 3 x 2 picture, rows from the bottom up as the server
// gives them.
struct Target : W2CaptureTarget
{
    // A target stays pending until a test changes this, so the test decides in which frame the
    // read-back ends.
    int32_t state = kPending;
    int32_t format = kReadBackFormat;
    int32_t error = 0;
    bool started = false;
    std::vector<uint8_t> pixels;
    int32_t width, height;
    Target(int32_t w, int32_t h) : width(w), height(h)
    {
        // Every byte tells its position: the pixel at x 0, y 1 is 1, 101, 200, 255. A flipped row
        // or swapped channel therefore shows up as a definite wrong number.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels.insert(pixels.end(), {uint8_t(10 * x + y), uint8_t(100 + y), uint8_t(200 + x), 255});
    }
    void StartExtraction() override { started = true; }
    int32_t GetState() override { return state; }
    int32_t GetErrorCode() override { return error; }
    // Clearing the vector is how a test makes a finished read-back that has no data.
    const uint8_t* GetPixels() override { return pixels.empty() ? nullptr : pixels.data(); }
    int32_t GetPixelFormat() override { return format; }
    void GetSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
    }
};

struct Services : W2CaptureServices
{
    // Not owned: the target belongs to whoever called CreateTarget, so this is valid only while
    // that capture keeps it.
    Target* last = nullptr;
    int32_t askedWidth = 0, askedHeight = 0;
    int created = 0;
    // Installed for exactly the object's lifetime, so a test declares it before any capture and
    // keeps it until the captures are gone.
    Services() { W2CaptureServices::Install(this); }
    ~Services() override { W2CaptureServices::Install(nullptr); }
    std::unique_ptr<W2CaptureTarget> CreateTarget(W2WorldState&, int32_t w, int32_t h) override
    {
        askedWidth = w;
        askedHeight = h;
        ++created;
        // The requested size is only recorded. The target is always 3 x 2, small enough to check
        // byte by byte.
        auto target = std::make_unique<Target>(3, 2);
        // The plain pointer is taken before ownership passes to the caller.
        last = target.get();
        return target;
    }
};

TEST(W2ScreenCapture, APictureComesBackUprightWithRedAndBlueSwappedAndEncodes)
{
    Services services;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        W2ScreenCapture capture(*world);
        int calls = 0, secondCalls = 0;
        std::vector<uint8_t> got;
        std::vector<uint8_t> jpeg;
        capture.CaptureThumbnail(nullptr, [&](const Zel::Bitmap* picture) {
            // Counted before the assertions, because a failed ASSERT here leaves only the callback
            // and the test goes on.
            ++calls;
            ASSERT_NE(picture, nullptr);
            // Copying row by row packs the pixels tightly in got, whatever the spacing of rows in
            // the bitmap.
            for (int32_t y = 0; y < picture->Height(); ++y)
                got.insert(got.end(), picture->Row(y), picture->Row(y) + picture->Width() * 4);
            Zel::IOSlaveMemoryDynamic sink;
            ASSERT_TRUE(Zel::ImageFile::WriteJPEG(*picture, sink));
            jpeg.assign(sink.Data(), sink.Data() + sink.GetSize());
        }, false);
        // A second request while one runs is ignored.
        capture.CaptureThumbnail(nullptr, [&](const Zel::Bitmap*) { ++secondCalls; }, false);
        EXPECT_EQ(services.created, 1);
        EXPECT_EQ(services.askedWidth, 240) << "no module: 240 x 180";
        EXPECT_EQ(services.askedHeight, 180);
        capture.Update();
        EXPECT_FALSE(services.last->started);
        capture.Update();
        EXPECT_TRUE(services.last->started) << "read back two frames after the request";
        capture.Update();
        EXPECT_EQ(calls, 0) << "pending";
        // Only now may the callback run; the Update before this found the target pending and had
        // to leave it alone.
        services.last->state = W2CaptureTarget::kDone;
        capture.Update();
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(secondCalls, 0);
        EXPECT_FALSE(capture.IsBusy());
        // Top row first: the server's last row; bytes 0 and 2 swapped.
        ASSERT_EQ(got.size(), 24u);
        EXPECT_EQ(got[0], 200);     // red of (0, 1) became byte 0
        EXPECT_EQ(got[1], 101);
        EXPECT_EQ(got[2], 1);       // 10 * 0 + 1
        EXPECT_EQ(got[3 * 4 + 1], 100) << "the second row is the server's first";
        // "thumbnail.jpg" reads back as a 3 x 2 picture.
        Zel::MemoryBuffer buffer;
        ASSERT_TRUE(buffer.Wrap(jpeg.data(), uint32_t(jpeg.size())));
        Zel::Bitmap back;
        ASSERT_TRUE(back.LoadFromMemory(buffer, "thumbnail.jpg"));
        // Only the size is compared, as JPEG does not keep exact pixel values.
        EXPECT_EQ(back.Width(), 3);
        EXPECT_EQ(back.Height(), 2);
    }));
}

TEST(W2ScreenCapture, FailuresCallBackWithNothingOrNotAtAll)
{
    Services services;
    auto world = worldtest::StartedWorld("UIWindowHolvarGame");
    ASSERT_TRUE(worldtest::OnWorldThread(*world, [&] {
        struct Case
        {
            int32_t state;
            int32_t format;
            bool data;
            int expectedCalls;
            bool expectedNull;
        };
        // The first two cases, a failed state and an unexpected pixel format, call back once with
        // null. The third finishes without pixels and does not call back at all.
        for (const Case& c : {Case{7, 1, true, 1, true}, Case{1, 3, true, 1, true}, Case{1, 1, false, 0, false}}) {
            W2ScreenCapture capture(*world);
            int calls = 0;
            bool null = false;
            capture.CaptureThumbnail(nullptr, [&](const Zel::Bitmap* p) {
                ++calls;
                null = p == nullptr;
            }, false);
            // Two updates bring the capture to the start of its read-back; the third, below, sees
            // the changed state.
            capture.Update();
            capture.Update();
            services.last->state = c.state;
            services.last->format = c.format;
            if (!c.data)
                services.last->pixels.clear();
            capture.Update();
            EXPECT_EQ(calls, c.expectedCalls) << c.state << " " << c.format;
            EXPECT_EQ(null, c.expectedNull);
            // Even where no callback came, the capture must be free to take another request.
            EXPECT_FALSE(capture.IsBusy());
        }
        // No callback, no capture.
        W2ScreenCapture capture(*world);
        // The loop above has already created targets, so the count is compared with its present
        // value and not with zero.
        const int before = services.created;
        capture.CaptureThumbnail(nullptr, nullptr, false);
        EXPECT_EQ(services.created, before);
    }));
}

// Makes vertical stripes: byte 0 is 100 in even columns and 200 in odd ones, so an average or a
// picked column can be told from the value.
std::unique_ptr<Zel::Bitmap> Source(int32_t w, int32_t h, uint8_t alpha)
{
    auto bitmap = std::make_unique<Zel::Bitmap>();
    bitmap->Create(Zel::Size{w, h}, 0, Zel::Bitmap::ARGB32, nullptr, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = bitmap->Row(y) + x * 4;
            p[0] = uint8_t((x % 2) ? 200 : 100);
            p[1] = 50;
            p[2] = 0;
            p[3] = alpha;
        }
    return bitmap;
}

TEST(DownscaleImage, BoxesAreAveragedByAlpha)
{
    // 480 x 360 to 240 x 180 gives boxes of 2 x 2 pixels, each with one column of 100 and one of
    // 200: (100 + 200) / 2 = 150.
    const auto half = DownscaleImage(*Source(480, 360, 255), 240, 180);
    ASSERT_EQ(half->Width(), 240);
    EXPECT_NEAR(half->Row(0)[0], 150, 1) << "two columns of 100 and 200";
    EXPECT_NEAR(half->Row(0)[1], 50, 1);
    EXPECT_EQ(half->Row(0)[3], 255);
    // The source colours are still 100 and 200 here, but with alpha 0 they carry no weight, so the
    // result must be 0 and not 150.
    const auto clear = DownscaleImage(*Source(480, 360, 0), 240, 180);
    EXPECT_EQ(clear->Row(5)[0], 0) << "a fully transparent box";
    EXPECT_EQ(clear->Row(5)[3], 0);
    // Upscaling takes one pixel a box.
    const auto up = DownscaleImage(*Source(100, 100, 255), 240, 180);
    // Going from 100 to 240 columns, destination 3 maps to 3 * 100 / 240 = 1.25, which is source
    // column 1 with its 200.
    ASSERT_EQ(up->Height(), 180);
    EXPECT_NEAR(up->Row(0)[0], 100, 1);
    EXPECT_NEAR(up->Row(0)[4 * 3], 200, 1) << "destination 3 takes source column 1";
    // No pixels: an empty result.
    Zel::Bitmap empty;
    // The result is dereferenced, so even an empty source must give back a bitmap object, just one
    // without pixels.
    EXPECT_EQ(DownscaleImage(empty, 10, 10)->Pixels(), nullptr);
}

} // namespace capturetest
