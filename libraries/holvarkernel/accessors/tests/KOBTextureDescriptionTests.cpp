/*
 * Tests the parser of texture descriptions, texts made of key=value lines. Parse and Value wrap
 * the class so that a table of cases can compare plain strings. The tests pin down key matching,
 * line endings, cube map keys, overlong lines and the flag for non-ANSI bytes.
 */
#include "config/KOBTextureDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KOBTextureDescription Parse(const std::string& text, bool cube = false)
{
    return KOBTextureDescription::Parse(text.data(), text.size(), cube);
}

// Keeps a missing key apart from an empty value: "Primary=" gives an empty string, no Primary line
// gives "(none)".
std::string Value(const KOBTextureDescription& d, KOBTextureDescription::Key key)
{
    return d.Has(key) ? std::string(d.Value(key).View()) : std::string("(none)");
}

} // namespace

TEST(TextureDescription, KeysMatchAtTheLineStartInAnyCase)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string primary;
        std::string alpha;
    };
    // CR LF, LF, LF CR and a lone CR all end a line here, and the last line may lack an ending. A
    // space before the key or before the equals sign keeps the line from matching.
    const Case cases[] = {
        {"exact", "Primary=wall.tga\r\nAlpha=wall_a.tga\r\n", "wall.tga", "wall_a.tga"},
        {"lower case", "primary=x.tga\nalpha=y.tga", "x.tga", "y.tga"},
        {"upper case, LF CR", "PRIMARY=X.TGA\n\rALPHA=Y.TGA\n\r", "X.TGA", "Y.TGA"},
        {"space before the sign", "Primary = x.tga\n", "(none)", "(none)"},
        {"not at the start", " Primary=x.tga\nTint=1\n", "(none)", "(none)"},
        {"later line wins", "Primary=a.tga\rPrimary=b.tga\r", "b.tga", "(none)"},
        {"empty value", "Primary=\n", "", "(none)"},
        {"empty text", "", "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        const KOBTextureDescription d = Parse(c.text);
        EXPECT_EQ(Value(d, KOBTextureDescription::kPrimary), c.primary) << c.name;
        EXPECT_EQ(Value(d, KOBTextureDescription::kAlpha), c.alpha) << c.name;
    }
}

TEST(TextureDescription, CubeKeysOnlyWhenAskedLongLinesCutNonAnsiNoted)
{
    const std::string cube = "cubemap=1\nleft=l.tga\nRight=r.tga\nTOP=t.tga\nbottom=b.tga\nfront=f.tga\nback=k.tga\n";
    const KOBTextureDescription plain = Parse(cube, false);
    EXPECT_FALSE(plain.Has(KOBTextureDescription::kCubeMap));
    EXPECT_FALSE(plain.Has(KOBTextureDescription::kLeft));
    const KOBTextureDescription faces = Parse(cube, true);
    EXPECT_TRUE(faces.IsCubeMap());
    EXPECT_EQ(Value(faces, KOBTextureDescription::kRight), "r.tga");
    EXPECT_EQ(Value(faces, KOBTextureDescription::kBack), "k.tga");
    // The key alone is not enough: value 1 makes a cube map, 2 does not.
    EXPECT_FALSE(Parse("cubemap=2\n", true).IsCubeMap());

    const KOBTextureDescription longLine = Parse("primary=" + std::string(600, 'a') + "\n");
    // The limit covers the whole line, so the 8 characters of "primary=" come off it and the 600
    // letters are cut to what is left.
    EXPECT_EQ(longLine.Value(KOBTextureDescription::kPrimary).Length(), KOBTextureDescription::kMaxLineLength - 8);
    EXPECT_FALSE(longLine.IsNonAnsi());
    // One byte above 127 sets the flag but does not stop the parse: the Primary line after it is
    // still read.
    EXPECT_TRUE(Parse("Tint=\xe9\nPrimary=x.tga\n").IsNonAnsi());
    EXPECT_EQ(Value(Parse("Tint=\xe9\nPrimary=x.tga\n"), KOBTextureDescription::kPrimary), "x.tga");
}
