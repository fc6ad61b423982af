/*
 * Checks how a thumbnail element asks a service for a picture, waits while it is pending and crops
 * it to its own shape. A fake service is installed as the global one; it logs requests and answers
 * with a file name, or with an event that the test fires by hand. The element makes its requests
 * while it draws, so a test sets the attributes and the service's state first, draws, and then
 * reads the result. The crop arithmetic is also checked directly, without drawing.
 */
#include "thumbnails/IThumbnailDownloader.h"

#include "draw/DisplayInterface.h"
#include "tests/ElementTestSupport.h"
#include "sync/CXEvent.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace thumbnailtest {

// Square 64-pixel thumbnails in 64-pixel textures; requests are pending
// until the test fires them.
class Service : public ThumbnailService
{
public:
    std::string RequestThumbnail(const KUID& asset, int32_t, int32_t index, int32_t size, Pending& pending) override
    {
        // Logged before any decision, so refused and pending requests count too. Content id 5,
        // index 0 and size 32 become "5/0/32".
        requests.push_back(std::to_string(asset.contentId) + "/" + std::to_string(index) + "/" + std::to_string(size));
        if (asset.IsNull())
            return std::string();
        if (!ready) {
            // The element and the test share this one event, so setting it through `last` reaches
            // the element.
            pending = last = std::make_shared<CXEvent>();
            last->Create();
            return std::string();
        }
        return "thumb.jpg";
    }
    // Content id 1 alone is local: the property test expects source 0 for it and source 2 for
    // content id 2.
    bool IsLocal(const KUID& asset) override { return asset.contentId == 1; }
    // A path other than the one handed out by RequestThumbnail gives a picture marked invalid.
    Picture FilePicture(const std::string& path, int32_t) override { return Square(path == "thumb.jpg"); }
    Picture AssetPicture(const KUID&, int32_t) override { return Square(true); }
    Picture Square(bool valid)
    {
        Picture p;
        p.valid = valid;
        // Picture and texture have equal sizes, so the whole picture spans the coordinates 0 to 1.
        p.width = p.height = p.textureWidth = p.textureHeight = 64.0f;
        p.texture = &group;
        return p;
    }

    TextureGroup group{CXString("thumbnail test"), nullptr};
    std::vector<std::string> requests;
    Pending last;
    bool ready = false;
};

class ThumbnailFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The service is installed as a bare pointer, so TearDown has to take it out before the
        // fixture is destroyed.
        ThumbnailService::Set(&service);
        element.left = 0;
        element.top = 0;
        element.right = 100;
        element.bottom = 50;
        target.skinWidth = target.skinHeight = 64;
    }
    void TearDown() override { ThumbnailService::Set(nullptr); }
    void Draw()
    {
        // Each call is one complete frame with a display of its own.
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        element.Draw(display);
        display.End();
    }

    Service service;
    uitest::RecordingDrawTarget target;
    IThumbnailDownloader element;
};

TEST_F(ThumbnailFixture, CropCOfASquarePictureOnAHundredByFiftyShowsTheMiddleHalf)
{
    element.SetFromAttributes("<kuid:7:5>", 0, 0, "c");
    service.ready = true;
    Draw();
    ASSERT_TRUE(element.HasImage());
    const IThumbnailDownloader::Coordinates& c = element.GetDrawnCoordinates();
    EXPECT_FLOAT_EQ(c.uL, 0.0f);
    EXPECT_FLOAT_EQ(c.uR, 1.0f);
    // The element is twice as wide as high, so a square picture keeps its full width and half its
    // height: (1 - 0.5) / 2 = 0.25 is cut from the top and from the bottom.
    EXPECT_FLOAT_EQ(c.vT, 0.25f);
    EXPECT_FLOAT_EQ(c.vB, 0.75f);
    EXPECT_EQ(element.GetLastRequestedSize(), 100); // thumb-size 0: the element's width
}

TEST_F(ThumbnailFixture, CropModesTable)
{
    ThumbnailService::Picture p = service.Square(true);
    struct Case
    {
        char crop;
        float W, H, uL, vT, uR, vB;
    };
    // The centre crop fits the element's shape: 50 by 100 keeps half the width. The side letters
    // keep the half on their side, even on an element of 4 to 1, and 'x' shows the whole picture.
    const Case cases[] = {
        {'c', 50, 100, 0.25f, 0, 0.75f, 1},
        {'l', 100, 25, 0, 0, 0.5f, 1},
        {'r', 100, 25, 0.5f, 0, 1, 1},
        {'t', 100, 25, 0, 0, 1, 0.5f},
        {'b', 100, 25, 0, 0.5f, 1, 1},
        {'x', 100, 50, 0, 0, 1, 1},
    };
    for (const Case& k : cases) {
        const IThumbnailDownloader::Coordinates c = IThumbnailDownloader::Crop(p, k.W, k.H, k.crop);
        EXPECT_FLOAT_EQ(c.uL, k.uL) << k.crop;
        EXPECT_FLOAT_EQ(c.vT, k.vT) << k.crop;
        EXPECT_FLOAT_EQ(c.uR, k.uR) << k.crop;
        EXPECT_FLOAT_EQ(c.vB, k.vB) << k.crop;
    }
}

TEST_F(ThumbnailFixture, APendingRequestShowsThePlaceholderUntilItFires)
{
    element.SetFromAttributes("<kuid:7:5>", 0, 32, "l");
    Draw();
    EXPECT_TRUE(element.IsPending());
    EXPECT_EQ(service.requests, (std::vector<std::string>{"5/0/32"}));
    Draw(); // not fired: no new request
    EXPECT_EQ(service.requests.size(), 1u);
    EXPECT_FLOAT_EQ(element.GetDrawnCoordinates().vT, 0.25f); // the placeholder is cropped 'c'
    // The service must be ready before the event fires: the next draw asks again and would
    // otherwise get a new pending event.
    service.ready = true;
    service.last->Set();
    Draw();
    EXPECT_FALSE(element.IsPending());
    EXPECT_EQ(service.requests.size(), 2u);
    Draw();
    EXPECT_EQ(service.requests.size(), 2u); // shown: nothing more is asked
    // The same index again changes nothing; another one asks again.
    element.SetIndex(0);
    Draw();
    EXPECT_EQ(service.requests.size(), 2u);
    // A property arrives as text, yet has the same effect as a changed index: the next draw sends
    // a request.
    element.SetProperty("index", "3");
    Draw();
    EXPECT_EQ(service.requests.back(), "5/3/32");
}

TEST_F(ThumbnailFixture, PropertiesAndTheLocalSource)
{
    EXPECT_EQ(element.ListProperties(), (std::vector<std::string>{"asset", "index", "thumb-size"}));
    EXPECT_TRUE(element.SetProperty("asset", "<kuid:7:1>"));
    EXPECT_EQ(element.GetSource(), 0);
    EXPECT_EQ(element.GetProperty("asset"), KUID(7, 1, 0).ToString().TextOrEmpty());
    element.SetProperty("asset", "<kuid:7:2>");
    EXPECT_EQ(element.GetSource(), 2);
    element.SetProperty("thumb-size", "48");
    EXPECT_EQ(element.GetProperty("thumb-size"), "48");
    EXPECT_FALSE(element.SetProperty("colour", "red"));
    element.SetFromAttributes("<kuid:7:2>", 0, 48, "cc"); // a crop of two characters is ignored
    service.ready = true;
    Draw();
    // A centre crop on this 100 by 50 element would start at 0.25; 0 shows that "cc" did not
    // select one.
    EXPECT_FLOAT_EQ(element.GetDrawnCoordinates().vT, 0.0f);
}

} // namespace thumbnailtest
