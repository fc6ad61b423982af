#include "EditorTestDatabase.h"

#include "element/ElementAssetImages.h"
#include "element/IElement.h"
#include "ui/TextureGroup.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A copy of the standard dialog textures' folder under a KUID of its own in
// each round of the program (an installed asset is not installed again).
KUID CopyDialogTexturesAs(const std::filesystem::path& to, int32_t contentId)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy(VOSK_SOURCE_DIR "/data/skins/dialog-textures", to, fs::copy_options::recursive, error);
    if (error)
        return KUID::Null();
    std::ifstream in(to / "config.txt");
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string standard = "<kuid:30501:12021>";
    const size_t at = config.find(standard);
    if (at == std::string::npos)
        return KUID::Null();
    const KUID kuid(400, contentId, 0);
    char text[64] = {};
    kuid.FormatText(text, sizeof text);
    config.replace(at, standard.size(), text);
    std::ofstream(to / "config.txt", std::ios::trunc) << config;
    return kuid;
}

} // namespace

// An element that asks for a texture group before it is installed draws
// without images; once the group is installed the next element that asks
// for it gets its entries, whichever test asked first.
TEST(ElementAssetImagesInstall, AGroupAskedForBeforeItsInstallIsFoundAfterIt)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    static int32_t round = 0;
    vosktest::TempFolder temp("vosk-dialog-textures");
    const KUID group = CopyDialogTexturesAs(std::filesystem::path(temp.Path()) / "dialog-textures", 8390 + round++);
    ASSERT_FALSE(group.IsNull());

    IElement early;
    ElementAssetImages::Resolve(early, group);
    EXPECT_EQ(early.GetSkin().GetEntryCount(), 0u) << "not installed yet";

    ASSERT_EQ(vosktest::InstallFixtureFolder((std::filesystem::path(temp.Path()) / "dialog-textures").string()), group);
    IElement late;
    ElementAssetImages::Resolve(late, group);
    EXPECT_EQ(late.GetSkin().GetEntryCount(), 8u) << "the refused look-up is not kept past the install";
}
