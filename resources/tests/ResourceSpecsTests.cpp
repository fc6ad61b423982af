/*
 * Parses small text configs into tag containers, builds texture and texture-group specs from them
 * over a temporary asset folder, and checks the file names, flags, rotations and entries the specs
 * give back. Config turns the text into tags, the fixture's Texture wraps them in a spec with the
 * fixture's accessor, and the tests read the result through getters. No asset file is written, so
 * the answers come from the tags alone. The texture cache is shared by the tests and is cleared
 * after each one.
 */
#include "FakeRenderClient.h"
#include "TestSupport.h"
#include "specs/ResourceSpecs.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "textures/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace restest;

namespace {

// The stream stands at its end after the write, so it is rewound before the tags are read. A parse
// failure is an EXPECT because ASSERT cannot be used in a function that returns a value; the
// message is the text itself.
TagContainer Config(const std::string& text)
{
    TagContainer config = TagContainer::MakeNew();
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

class ResourceSpecs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_temp / "asset");
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString((m_temp / "asset").c_str()), CXString("")));
    }
    // Runs before the members are destroyed, so the cache is emptied while the accessor and the
    // client still exist.
    void TearDown() override { TextureCache::Clear(); }

    std::unique_ptr<TextureAssetSpec> Texture(const std::string& text)
    {
        return std::make_unique<TextureAssetSpec>(KUID(800, 1, 0), m_accessor.Get(), Config(text));
    }

    vosktest::TempFolder m_temp{"vosk-resspecs"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    FakeRenderClient m_client;
};

} // namespace

TEST_F(ResourceSpecs, ATextureSpecNamesItsFileAndItsSubTexture)
{
    struct Case
    {
        const char* config;
        const char* file;
        const char* sub; // null: no sub texture
        bool legacy;
        float degrees;
    };
    // The angle counts with subblend alone and keeps its sign: 725 leaves 5 after two full turns,
    // -365 leaves -5, and 90 without subblend gives 0. The sub texture's name is the main one with
    // _sub before the extension.
    const Case cases[] = {
        {"kind \"texture\"\nholvar-build 3.9\n", "default.texture", nullptr, false, 0},
        {"kind \"texture\"\nholvar-build 3.85\ntexture \"Art/Trees.TGA\"\n", "art/trees.tga", nullptr, true, 0},
        {"kind \"texture\"\nholvar-build 4.0\nsubblend 1\n", "default.texture", "default_sub.texture", false, 0},
        {"kind \"texture\"\nholvar-build 4.0\ntexture \"Art/Trees.TGA\"\nsubblend 1\nsubrotation 725\n",
         "art/trees.tga", "art/trees_sub.tga", false, 5},
        {"kind \"texture\"\nholvar-build 4.0\nsubblend 1\nsubrotation -365\n", "default.texture", "default_sub.texture",
         false, -5},
        {"kind \"texture\"\nholvar-build 4.0\nsubrotation 90\n", "default.texture", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        auto spec = Texture(c.config);
        EXPECT_STREQ(spec->GetFileName().Text(), c.file) << c.config;
        EXPECT_EQ(spec->AllowsSourceImages(), c.legacy) << c.config;
        if (c.sub) {
            ASSERT_NE(spec->GetSubTexture(), nullptr) << c.config;
            EXPECT_STREQ(spec->GetSubTexture()->GetFileName().Text(), c.sub) << c.config;
        } else {
            EXPECT_EQ(spec->GetSubTexture(), nullptr) << c.config;
        }
        EXPECT_NEAR(spec->GetSubRotation(), c.degrees * 0.017453292f, 1e-5) << c.config;
    }
    auto flags = Texture("kind \"texture\"\nblendup 1\nmaskable 1\n");
    EXPECT_TRUE(flags->IsBlendUp());
    EXPECT_TRUE(flags->IsMaskable());
}

TEST_F(ResourceSpecs, ATextureNameThatLeavesTheAssetNamesNoFile)
{
    for (const char* name : {"../../other/x.texture", "//abs.texture", "c:/x.texture"}) {
        auto spec = Texture(std::string("kind \"texture\"\ntexture \"") + name + "\"\n");
        EXPECT_TRUE(spec->GetFileName().IsEmpty()) << name;
        EXPECT_FALSE(spec->GetTexture(0)) << name;
    }
}

TEST_F(ResourceSpecs, AGroupSpecFillsItsEntriesUpToTheFirstMissingTag)
{
    // Index 2 is left out, so the group ends at two entries and the texture given for index 3
    // cannot be reached.
    TextureGroupAssetSpec spec(KUID(800, 2, 0), m_accessor.Get(),
                               Config("kind \"texture-group\"\ntextures {\n 0 \"A.texture\"\n 1 \"b.texture\"\n 3 "
                                      "\"d.texture\"\n}\n"));
    spec.Init();
    EXPECT_EQ(spec.GetGroup().GetEntryCount(), 2u);
    EXPECT_STREQ(spec.GetGroup().GetName().Text(),
                 CXString::Format("TextureGroup TextureGroupSpec %s", KUID(800, 2, 0).ToString().Text()).Text());
    ResourceHandle first = spec.GetGroup().GetEntry(0, false);
    ASSERT_NE(first.GetTextureResource(), nullptr);
    EXPECT_STREQ(first.GetTextureResource()->GetFileName().Text(), "a.texture");
    EXPECT_EQ(first.GetSpecHandle().GetKUID(), KUID(800, 2, 0)) << "entries name the group's spec";
    EXPECT_EQ(spec.GetGroup().GetEntry(3, false).GetResource(), nullptr);
}
