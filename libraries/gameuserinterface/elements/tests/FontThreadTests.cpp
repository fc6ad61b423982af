#include "ElementTestSupport.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "fonts/TTFontTexture.h"
#include "text/TTFontPath.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Interface elements are built and drawn on one thread, but fonts are asked
// for and glyphs rasterised from any thread that builds elements.
TEST(FontThreads, LabelsAndGlyphsFromTwoThreads)
{
    uitest::FixedFaces faces;
    FontManager::Get().ResetForTests();
    auto work = [](const char* label, uint32_t first) {
        for (int round = 0; round < 20; ++round) {
            TTFont* font = FontManager::Get().GetFont(Zel::PString(label));
            ASSERT_NE(font, nullptr);
            for (uint32_t c = first; c < first + 40; ++c) {
                TTGlyph glyph;
                EXPECT_TRUE(font->GetGlyph(c, glyph));
                EXPECT_GT(font->GetAdvance(c), 0.0);
            }
        }
    };
    std::thread a(work, "shared", 0x41u);
    std::thread b(work, "shared", 0x400u);
    work("other", 0x3040u);
    a.join();
    b.join();
    EXPECT_EQ(FontManager::Get().GetFont(Zel::PString("shared")), FontManager::Get().GetFont(Zel::PString("shared")));
    FontManager::Get().ResetForTests();
}

} // namespace
