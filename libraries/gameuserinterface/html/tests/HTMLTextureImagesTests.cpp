/*
 * Runs HTMLTextureImages on picture files written to a temporary folder, on an asset that a
 * resolver gives two textures, and on the pictures in the source tree's data folder. A recording
 * target shows which textures are bound and with what coordinates; the last test goes all the way
 * from page text through an HTML box to pixels. The asset resolver, installation folder and image
 * source are process-wide, so the tests that set them clear or restore them at their end.
 */
#include "layout/HTMLTextureImages.h"
#include "box/SubFileCache.h"

#include "draw/DisplayInterface.h"
#include "element/IElement.h"
#include "ui/TextureGroup.h"

#include "HTMLTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using htmltest::RecordingTarget;

// An uncompressed 32-bit picture of that size.
void WriteTGA(const std::string& path, int width, int height)
{
    // Width and height go in low byte first: 300, which is 0x012c, is stored as 0x2c, 0x01. Two
    // bytes limit either one to 65535.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                              uint8_t(height), uint8_t(height >> 8), 32, 0x28};
    // The same four bytes serve for each pixel, so a 3 by 2 picture adds 24 bytes to the 18 above.
    for (int i = 0; i < width * height; ++i)
        for (uint8_t c : {uint8_t(0x10), uint8_t(0x20), uint8_t(0x30), uint8_t(0xff)})
            b.push_back(c);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once. Binary mode keeps Windows from expanding bytes that equal a
    // newline.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Records the images bound and the quads drawn with them.
class ImageTarget : public RecordingTarget
{
public:
    bool BindSkin(TextureGroup& group, int32_t slot, int32_t*, int32_t*) override
    {
        // Keeps the group's address without owning it, which is enough to tell whether two draws
        // used the same texture. The two size outputs are left unwritten.
        bindings.emplace_back(&group, slot);
        return true;
    }
    std::vector<std::pair<TextureGroup*, int32_t>> bindings;
};

// <kuid:71:1> is a texture group of two entries; other assets have none.
void ResolveTwoEntries(IElement& element, const KUID& kuid)
{
    // Gives the one asset slots 0 and 1, named t0.tga and t1.tga; any other KUID leaves the
    // element's skin as it is. The tests here write no such files, so what they show rests on the
    // entries, not on pixels.
    if (kuid == KUID(71, 1, 0))
        for (int32_t i = 0; i < 2; ++i)
            element.GetSkin().SetEntryFromFile(i, nullptr, CXString(("t" + std::to_string(i) + ".tga").c_str()));
}

TEST(HTMLTextureImagesTest, PlainPicturesTellTheirSizeAndMissingFilesNone)
{
    vosktest::TempFolder folder;
    WriteTGA(folder / "sign.tga", 3, 2);
    HTMLTextureImages images;
    float w = 0, h = 0;
    ASSERT_TRUE(images.GetImageSize(folder / "sign.tga", 16, w, h));
    EXPECT_EQ(w, 3.0f);
    EXPECT_EQ(h, 2.0f);
    // A file that cannot be read is a plain false.
    EXPECT_FALSE(images.GetImageSize(folder / "missing.tga", 16, w, h));
    EXPECT_FALSE(images.GetImageSize("", 16, w, h));
    std::ofstream(folder / "broken.bmp") << "not a picture";
    EXPECT_FALSE(images.GetImageSize(folder / "broken.bmp", 16, w, h));
    // The three are sign.tga, missing.tga and broken.bmp: failed loads are cached too, so they
    // need not be tried again, while the empty path takes no entry.
    EXPECT_EQ(images.CountCached(), 3u);
}

TEST(HTMLTextureImagesTest, ImagesDrawAsTexturedQuadsFlippedAsAsked)
{
    vosktest::TempFolder folder;
    WriteTGA(folder / "sign.tga", 3, 2);
    HTMLTextureImages images;
    auto display = std::make_unique<DisplayInterface>();
    ImageTarget target;
    const float colour[4] = {1, 1, 1, 1};
    display->Begin(0, 0, 2000, 2000, &target);
    ASSERT_TRUE(images.DrawImage(*display, folder / "sign.tga", 10, 20, 40, 30, colour, 0));
    // The last argument is the flip: 1 mirrors the picture left to right, which the texture
    // coordinates below confirm.
    ASSERT_TRUE(images.DrawImage(*display, folder / "sign.tga", 10, 20, 40, 30, colour, 1));
    EXPECT_FALSE(images.DrawImage(*display, folder / "missing.tga", 10, 20, 40, 30, colour, 0));
    display->End();
    // Two and not three: the missing picture binds nothing and draws nothing.
    ASSERT_EQ(target.bindings.size(), 2u);
    EXPECT_EQ(target.bindings[0].first, target.bindings[1].first) << "one texture for one file";
    ASSERT_EQ(target.calls.size(), 2u);
    // Both start beyond any coordinate on the target, so the first vertex replaces them.
    float minX = 1e9f, maxX = -1e9f;
    for (const UIVertex& v : target.calls[0].vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_FLOAT_EQ(minX, 10.0f);
    EXPECT_FLOAT_EQ(maxX, 40.0f);
    // The left edge samples u 0 unflipped and u 1 flipped.
    for (size_t call = 0; call < 2; ++call)
        for (const UIVertex& v : target.calls[call].vertices)
            if (v.x == 10.0f) {
                // The quad keeps its place when flipped; just u is swapped, so the vertices at x
                // 10 carry 0 in the first call and 1 in the second.
                EXPECT_FLOAT_EQ(v.u, call == 0 ? 0.0f : 1.0f);
            }
}

TEST(HTMLTextureImagesTest, TextureGroupEntriesAndAssetImagesComeFromTheAssetsTextures)
{
    // The resolver must be in place before the first lookup. The inner block ends the life of the
    // images, display and target before the resolver is taken away again.
    IElement::SetAssetImageResolver(&ResolveTwoEntries);
    {
        HTMLTextureImages images;
        const std::string second = images.GetTextureGroupImage(KUID(71, 1, 0), 1);
        EXPECT_FALSE(second.empty());
        // Entries of one group need different names, since the returned string is all that
        // DrawImage gets to tell them apart.
        EXPECT_NE(second, images.GetTextureGroupImage(KUID(71, 1, 0), 0));
        // The group has entries 0 and 1, so 2 is the first index past the end; that and a negative
        // index give an empty name.
        EXPECT_EQ(images.GetTextureGroupImage(KUID(71, 1, 0), 2), "");
        EXPECT_EQ(images.GetTextureGroupImage(KUID(71, 1, 0), -1), "");
        EXPECT_EQ(images.GetAssetImage(KUID(72, 1, 0)), "");
        // An asset's own image is entry 0 of its textures.
        EXPECT_EQ(images.GetAssetImage(KUID(71, 1, 0)), images.GetTextureGroupImage(KUID(71, 1, 0), 0));

        auto display = std::make_unique<DisplayInterface>();
        ImageTarget target;
        display->Begin(0, 0, 2000, 2000, &target);
        // The name of a group entry is accepted where a file path is, and a null colour is
        // allowed.
        EXPECT_TRUE(images.DrawImage(*display, second, 0, 0, 8, 8, nullptr, 0));
        display->End();
        ASSERT_EQ(target.bindings.size(), 1u);
        // The slot bound is the entry's index in the group, here 1.
        EXPECT_EQ(target.bindings[0].second, 1);
    }
    IElement::SetAssetImageResolver(nullptr);
}

TEST(HTMLTextureImagesTest, TheCacheKeepsTheMostRecentlyUsedImages)
{
    HTMLTextureImages images;
    float w, h;
    // Asks for five more paths than fit. None of the files exists, so it is the entries of failed
    // loads that have to make room for one another.
    for (size_t i = 0; i < HTMLTextureImages::kMaxImages + 5; ++i)
        images.GetImageSize("/none/" + std::to_string(i) + ".tga", 16, w, h);
    EXPECT_EQ(images.CountCached(), HTMLTextureImages::kMaxImages);
}

} // namespace

namespace {

// The built-in check boxes are the installation's own pictures; without an
// installation folder they are nothing, and other built-in KUIDs are assets.
TEST(HTMLTextureImagesTest, TheBuiltInCheckBoxesAreTheInstallationsPictures)
{
    HTMLTextureImages images;
    SubFileCache::SetInstallationFolder("");
    EXPECT_EQ(images.GetAssetImage(KUID(-3, 10202, 0)), "");
    SubFileCache::SetInstallationFolder(VOSK_SOURCE_DIR "/data");
    // The same object answered with nothing for the first box a moment ago. It must now find the
    // picture, so an answer given without a folder may not be remembered.
    for (const KUID& box : {KUID(-3, 10202, 0), KUID(-3, 10203, 0)}) {
        const std::string path = images.GetAssetImage(box);
        ASSERT_FALSE(path.empty()) << box.ToString().TextOrEmpty();
        float w = 0, h = 0;
        ASSERT_TRUE(images.GetImageSize(path, 36, w, h)) << path;
        EXPECT_EQ(w, 36.0f);
        EXPECT_EQ(h, 36.0f);
    }
    EXPECT_NE(images.GetAssetImage(KUID(-3, 10202, 0)), images.GetAssetImage(KUID(-3, 10203, 0)));
    EXPECT_EQ(images.GetAssetImage(KUID(-3, 10204, 0)), "") << "not installed, no texture";
    SubFileCache::SetInstallationFolder("");
}

} // namespace

#include "box/IHTMLBox.h"
#include "draw/DrawTarget2DImage.h"
#include "net/CXURL.h"

namespace {

// A page's built-in check box drawn into a picture: its green mark shows.
TEST(HTMLTextureImagesTest, ABuiltInCheckBoxDrawsInAPage)
{
    SubFileCache::SetInstallationFolder(VOSK_SOURCE_DIR "/data");
    // Kept so that the source installed before can be put back at the end.
    HTMLImageSource* before = HTMLImageSource::Get();
    HTMLTextureImages images;
    HTMLImageSource::Install(&images);
    {
        IElement parent;
        auto box = std::make_unique<IHTMLBox>();
        parent.left = box->left = 0;
        parent.top = box->top = 0;
        parent.right = box->right = 200;
        parent.bottom = box->bottom = 100;
        // The box stays owned by its unique_ptr while the parent refers to it, so it is detached
        // below before either is destroyed.
        IElement::AttachChild(&parent, box.get());
        box->SetHTMLText(CXURL(), "<html><body><img kuid='<kuid:-3:10202>' width=36 height=36></body></html>");
        // Three bytes per pixel, 60000 in all, starting black, so any green found later was drawn.
        std::vector<uint8_t> rgb(200 * 100 * 3, 0);
        DrawTarget2DImage target(rgb.data(), 200, 100);
        DisplayInterface display;
        for (int pass = 0; pass < 2; ++pass) {
            display.Begin(0, 0, 200, 100, &target);
            box->Draw(display);
            display.End();
        }
        EXPECT_NE(images.GetAssetImage(KUID::Parse("<kuid:-3:10202>", false)), "") << "parsed as the page names it";
        size_t green = 0;
        // Counts the pixels of exactly this colour; the comparison adds 0 or 1. The picture covers
        // 36 * 36 = 1296 pixels, of which more than 100 must match, and black or blended ones do
        // not count.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            green += rgb[i] == 90 && rgb[i + 1] == 200 && rgb[i + 2] == 120;
        EXPECT_GT(green, 100u);
        box->DetachFromParent();
    }
    // Must come before images is destroyed at the end of the test, or the installed pointer would
    // dangle. The box and display are already gone with the inner block.
    HTMLImageSource::Install(before);
    SubFileCache::SetInstallationFolder("");
}

} // namespace
