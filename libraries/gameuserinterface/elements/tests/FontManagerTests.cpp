/*
 * Checks how FontManager turns a font file, an optional style sheet and descriptors into fonts,
 * and what it returns and logs when a label or face can't be had. The manager, the default font
 * and the interface text are shared by the whole process, so tests reset them around their work.
 * Fixed faces stand in for real typefaces, which makes results independent of the fonts on the
 * machine. A test writes its files first, then calls LoadFonts, then looks fonts up.
 */
#include "ElementTestSupport.h"

#include "fonts/FontManager.h"
#include "fonts/TTFont.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using uitest::FixedFaces;

// Members are built before SetUp and destroyed after TearDown, so the folder exists and the fixed
// faces are installed for the whole time the manager is in use, both resets included.
class FontFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        std::filesystem::create_directories(folder / "fonts");
        std::filesystem::create_directories(folder / "strings");
        accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.Path().c_str()), CXString("fixture")));
    }
    void TearDown() override
    {
        FontManager::Get().ResetForTests();
        // Clears the text folder and the loaded texts, so that a later test does not pick up this
        // test's style sheet.
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next line runs. It does not create directories, which is why SetUp makes them.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
    // Names the style sheet through the interface text entry font_stylesheet; the sheet itself
    // belongs in the fonts folder. Call it before LoadFonts. The text is written before Invalidate
    // so that the next lookup reads the new file.
    void UseSheet(const char* sheet)
    {
        Write("strings/core.txt", std::string("font_stylesheet \"") + sheet + "\"\n");
        InterfaceTextDB::SetFolder(CXString(folder.Path().c_str()));
        InterfaceTextDB::Invalidate();
    }
    // Counts matching lines, not matches: a line that holds the text twice adds one.
    size_t CountLines(const std::vector<LogCapture::Line>& lines, const std::string& text)
    {
        size_t n = 0;
        for (const auto& line : lines)
            if (line.text.find(text) != std::string::npos)
                ++n;
        return n;
    }

    // Declared before the accessor because the accessor is built on its path, and so destroyed
    // after it.
    vosktest::TempFolder folder{"vosk-ui-fonts"};
    CXAutoReference<HolvarAssetAccessor> accessor;
    FixedFaces faces;
};

TEST_F(FontFixture, FontFileAndSheetGiveTheLabels)
{
    Write("fonts/fonts.txt", "swiss12\n{\n  name \"Arial\"\n  size 12\n  bold 1\n}\n"
                             "font8\n{\n  name \"Verdana\"\n  size 8\n}\n"
                             "font21\n{\n  name \"Tahoma\"\n  size 21\n  italic 1\n  shadow 1\n  charset \"RUSSIAN\"\n}\n"
                             "broken\n{\n  name \"unmakeable\"\n}\n");
    // Redefines one label of the font file and adds a new one that has no face name and an unknown
    // charset.
    Write("fonts/sheet.txt", "font8\n{\n  name \"Courier\"\n  size 9\n}\nextra\n{\n  size 30\n  charset \"klingon\"\n}\n");
    UseSheet("sheet.txt");
    // Has to exist before LoadFonts, since the failure for "broken" is expected in its lines.
    LogCapture log;
    FontManager::Get().LoadFonts(accessor.Get());

    TTFont* swiss = FontManager::Get().GetFont(Zel::PString("swiss12"));
    ASSERT_NE(swiss, nullptr);
    EXPECT_EQ(swiss->GetFaceName(), "Arial");
    EXPECT_EQ(swiss->GetHeight(), 12);
    // The file asks for bold alone; fonts defined by label get the no-language-switch flag as
    // well.
    EXPECT_EQ(swiss->GetStyleFlags(), TTFontStyle::kBold | TTFontStyle::kNoLanguageSwitch);
    EXPECT_EQ(TTFont::GetDefault(), swiss);

    TTFont* font8 = FontManager::Get().GetFont(Zel::PString("font8"));
    ASSERT_NE(font8, nullptr);
    EXPECT_EQ(font8->GetFaceName(), "Courier"); // the sheet's definition replaced the file's
    EXPECT_EQ(font8->GetHeight(), 9);
    TTFont* font21 = FontManager::Get().GetFont(Zel::PString("font21"));
    ASSERT_NE(font21, nullptr);
    EXPECT_EQ(font21->GetCharset(), 204);
    EXPECT_EQ(font21->GetStyleFlags(),
              TTFontStyle::kItalic | TTFontStyle::kShadow | TTFontStyle::kNoLanguageSwitch);
    TTFont* extra = FontManager::Get().GetFont(Zel::PString("extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetHeight(), 30);
    // The unknown charset name does not reject the entry: the font is made with the default
    // charset and the sheet's size of 30.
    EXPECT_EQ(extra->GetCharset(), kTTFontDefaultCharset);

    const auto lines = log.Take();
    // The fixed faces return null for this face name. The charset is empty in the message because
    // the entry gives none.
    EXPECT_EQ(CountLines(lines, "CreateTTFont> Unable to load font 'unmakeable' (with charset '') for font-tag 'broken'"),
              1u);
    EXPECT_EQ(CountLines(lines, "Unknown font label"), 0u);
}

TEST_F(FontFixture, UnknownLabelsFallBackOnceWithOneLogLine)
{
    Write("fonts/fonts.txt", "swiss12\n{\n  name \"Arial\"\n}\n");
    FontManager::Get().LoadFonts(accessor.Get());
    LogCapture log;
    TTFont* first = FontManager::Get().GetFont(Zel::PString("nosuchfont"));
    TTFont* second = FontManager::Get().GetFont(Zel::PString("nosuchfont"));
    ASSERT_NE(first, nullptr);
    // The fallback is remembered under the unknown label: the second lookup returns the same font
    // and adds no second log line.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetFaceName(), "Arial");
    // The entry in the file has no size, so this 14 is a built-in value.
    EXPECT_EQ(first->GetHeight(), 14);
    EXPECT_EQ(CountLines(log.Take(), "FontManager> Unknown font label 'nosuchfont'"), 1u);

    // A null or empty label gets no fallback and no log line, unlike an unknown one. The last
    // check relies on the earlier Take having emptied the capture.
    EXPECT_EQ(FontManager::Get().GetFont(Zel::PString()), nullptr);
    EXPECT_EQ(FontManager::Get().GetFont(Zel::PString("")), nullptr);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(FontFixture, DescriptorsMakeOneFontEach)
{
    FontDescriptor descriptor;
    descriptor.face = Zel::PString("Verdana");
    descriptor.size = 10;
    descriptor.bold = true;
    TTFont* a = FontManager::Get().GetFontByDescriptor(descriptor);
    TTFont* b = FontManager::Get().GetFontByDescriptor(descriptor);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetStyleFlags(), TTFontStyle::kBold); // descriptors keep the language switches
    // Each style setting is part of what identifies a font, so changing one gives a different
    // font.
    descriptor.italic = true;
    EXPECT_NE(FontManager::Get().GetFontByDescriptor(descriptor), a);
    descriptor.face = Zel::PString("unmakeable");
    // A descriptor whose face can't be made gives null; there is no fallback as there is for
    // labels.
    EXPECT_EQ(FontManager::Get().GetFontByDescriptor(descriptor), nullptr);
}

TEST_F(FontFixture, MissingFontFileLeavesOnlyFallbacks)
{
    LogCapture log;
    FontManager::Get().LoadFonts(accessor.Get());
    // No font file was written, so nothing is loaded and there is no default font, yet a label
    // lookup still yields a usable font.
    EXPECT_EQ(FontManager::Get().GetFontCount(), 0u);
    EXPECT_EQ(TTFont::GetDefault(), nullptr);
    EXPECT_NE(FontManager::Get().GetFont(Zel::PString("swiss12")), nullptr);
}

TEST(FontManager, CharsetNames)
{
    struct Case
    {
        const char* name;
        int32_t value;
    };
    // Covers names in different letter case, and shows that unknown, empty and null names all give
    // the same value as "default".
    const Case cases[] = {{"russian", 204}, {"RUSSIAN", 204}, {"ShiftJIS", 128}, {"ansi", 0}, {"thai", 222},
                          {"default", 1},   {"klingon", 1},   {"", 1},          {nullptr, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FontManager::CharsetFromName(c.name), c.value) << (c.name ? c.name : "(null)");
}

TEST(FontManager, InstalledFontFileDefinesTheInterfaceLabels)
{
    // There is no fixture here, so the test installs the faces and resets the manager itself. With
    // fixed faces, it checks the labels in the installed file and not whether the typefaces exist.
    FixedFaces faces;
    FontManager::Get().ResetForTests();
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(VOSK_SOURCE_DIR "/data"), CXString("installation")));
    LogCapture log;
    FontManager::Get().LoadFonts(accessor.Get());
    for (const char* label : {"courier12", "font8", "font12", "font21", "html_default", "swiss", "swiss10", "swiss12",
                              "swiss12_italic", "swiss_shadow"})
        EXPECT_NE(FontManager::Get().GetFont(Zel::PString(label)), nullptr) << label;
    // The null check above can't prove a label is defined, because unknown labels get a fallback
    // font. The absence of this log line does.
    for (const auto& line : log.Take())
        EXPECT_EQ(line.text.find("Unknown font label"), std::string::npos) << line.text;
    EXPECT_NE(TTFont::GetDefault(), nullptr);
    FontManager::Get().ResetForTests();
}

} // namespace
