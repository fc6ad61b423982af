/*
 * Checks how a texture description, a text of key=value lines, is turned into a
 * TextureDescription. Parsing tests go through the local Parse helper, which fills a fresh object
 * from memory, and then look at the flags and strings it left. ImagePath is tested on its own, and
 * the last test reads two streams into one object.
 */
#include "streams/CXStreamDynamicBuffer.h"
#include "textures/NIMTextureDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

NIMLib::TextureDescription Parse(const std::string& text)
{
    NIMLib::TextureDescription d;
    d.Parse(text.data(), text.size());
    return d;
}

TEST(NIMTextureDescription, KeysIgnoreCaseAndLineEndsOfEveryKind)
{
    struct Case
    {
        const char* text;
        const char* primary;
        const char* alpha;
    };
    // nullptr means the key was not seen, "" that it was seen with an empty value. A space before
    // the equals sign, or a letter before the key, makes it another key.
    const Case cases[] = {
        {"Primary=a.tga\r\nAlpha=b.tga\r\n", "a.tga", "b.tga"},
        {"PRIMARY=a.tga\nalpha=b.tga", "a.tga", "b.tga"},
        {"primary=a.tga\rALPHA=b.tga\r", "a.tga", "b.tga"},
        {"primary=a.tga\n\rAlpha=b.tga\n\r", "a.tga", "b.tga"},
        {"\n\n\r\nprimary=a.tga\n\n", "a.tga", nullptr},
        // The last line of a key wins; other keys are ignored.
        {"primary=a.tga\nTile=st\nprimary=c.bmp\n", "c.bmp", nullptr},
        {"primary =a.tga\nalpha=\n", nullptr, ""},
        {"xprimary=a.tga\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const NIMLib::TextureDescription d = Parse(c.text);
        EXPECT_EQ(d.hasPrimary, c.primary != nullptr) << c.text;
        EXPECT_EQ(d.hasAlpha, c.alpha != nullptr) << c.text;
        EXPECT_STREQ(d.primary.Text(), c.primary ? c.primary : "") << c.text;
        EXPECT_STREQ(d.alpha.Text(), c.alpha ? c.alpha : "") << c.text;
        EXPECT_FALSE(d.nonAnsi) << c.text;
    }
}

TEST(NIMTextureDescription, CubeMapFacesAndTheCubeMapNumber)
{
    const NIMLib::TextureDescription d =
        Parse("cubemap=1\nleft=l.tga\nright=r.tga\ntop=t.tga\nbottom=b.tga\nfront=f.tga\nback=k.tga\n");
    EXPECT_TRUE(d.IsCubeMap());
    const char* faces[] = {"l.tga", "r.tga", "t.tga", "b.tga", "f.tga", "k.tga"};
    // The faces array above lists the names in the order of the indexes: left, right, top, bottom,
    // front, back.
    for (int i = 0; i < NIMLib::TextureDescription::FaceCount; ++i) {
        EXPECT_TRUE(d.hasFace[i]);
        EXPECT_STREQ(d.faces[i].Text(), faces[i]);
    }
    // The value has to be the number 1, and of two cubemap lines the last one decides.
    EXPECT_FALSE(Parse("cubemap=2\n").IsCubeMap());
    EXPECT_FALSE(Parse("cubemap=yes\n").IsCubeMap());
    EXPECT_TRUE(Parse("cubemap=2\ncubemap=1\n").IsCubeMap());
    EXPECT_FALSE(Parse("primary=a.tga\n").IsCubeMap());
}

TEST(NIMTextureDescription, NonAnsiBytesAndLongLines)
{
    // A byte above 0x7F sets nonAnsi even under an ignored key or in a line without a key; 0x7F
    // itself does not.
    EXPECT_TRUE(Parse("primary=a.tga\nTile=\xC3\xA9\n").nonAnsi);
    EXPECT_TRUE(Parse("# caf\xE9\n").nonAnsi);
    EXPECT_FALSE(Parse("primary=a~.tga\x7F\n").nonAnsi);
    // A line keeps 511 bytes: the value is what fits after the key.
    const std::string longValue(600, 'x');
    const NIMLib::TextureDescription d = Parse("primary=" + longValue + "\nalpha=b.tga\n");
    // The key and its equals sign take 8 bytes, so 503 of the 600 fit. The other 97 are dropped
    // and do not spill into the next line, so alpha is still found.
    EXPECT_EQ(d.primary.Length(), 511u - 8u);
    EXPECT_STREQ(d.alpha.Text(), "b.tga");
}

TEST(NIMTextureDescription, ImagePathsAreInTheDescriptionsFolder)
{
    struct Case
    {
        const char* description;
        const char* value;
        const char* path;
    };
    // The value is lowercased and its backslashes become slashes, with no double slash after the
    // folder. An empty value gives an empty path, not the folder.
    const Case cases[] = {
        {"x.texture.txt", "Body.TGA", "body.tga"},
        {"textures/x.texture.txt", "\\Sub\\Body.TGA", "textures/sub/body.tga"},
        {"a/b/x.texture.txt", "c.bmp", "a/b/c.bmp"},
        {"x.texture.txt", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(NIMLib::TextureDescription::ImagePath(CXString(c.description), CXString(c.value)).Text(), c.path)
            << c.description << " " << c.value;
    }
}

TEST(NIMTextureDescription, ReadsAStreamAndRefusesAHugeOne)
{
    CXStreamDynamicBuffer small;
    const std::string text = "Primary=a.tga\r\nAlpha=a_alpha.tga\r\n";
    small.Write(text.data(), text.size());
    NIMLib::TextureDescription d;
    ASSERT_TRUE(d.Read(small));
    EXPECT_STREQ(d.primary.Text(), "a.tga");
    EXPECT_STREQ(d.alpha.Text(), "a_alpha.tga");

    CXStreamDynamicBuffer huge;
    const std::string block(4096, 'a');
    // The <= writes one block more than the limit holds whole blocks, so the total is above
    // kMaxFileBytes even if that is no multiple of 4096.
    for (uint64_t n = 0; n <= NIMLib::TextureDescription::kMaxFileBytes / block.size(); ++n)
        huge.Write(block.data(), block.size());
    EXPECT_FALSE(d.Read(huge));
    // d still held a.tga from the first stream, so a refused read has to reset it.
    EXPECT_FALSE(d.hasPrimary);
}

} // namespace
