#include "UtilCommandTestSupport.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A 4x4 opaque TGA, rows from the top.
std::string Tga()
{
    std::string f(18, '\0');
    f[2] = 2;
    f[12] = 4;
    f[14] = 4;
    f[16] = 32;
    f[17] = char(0x28);
    for (int i = 0; i < 16; ++i)
        f += std::string("\x10\x20\x30\xFF", 4);
    return f;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MaintenanceCommands, CompressTextureCompilesAFolderOrOneDescription)
{
    vosktest::TempFolder folder("vosk-compresstexture");
    std::filesystem::create_directories(folder / "body");
    std::ofstream(folder / "body/paint.tga", std::ios::binary) << Tga();
    std::ofstream(folder / "body/paint.texture.txt", std::ios::binary) << "primary=paint.tga\n";
    std::ofstream(folder / "broken.texture.txt", std::ios::binary) << "primary=missing.tga\n";
    Session session;

    const std::string one = session.Run(("compresstexture \"" + (folder / "body/paint.texture.txt") + "\"").c_str());
    EXPECT_EQ(session.Result(), 0) << one;
    EXPECT_TRUE(std::filesystem::exists(folder / "body/paint.texture")) << one;
    EXPECT_FALSE(Has(one, "not available")) << one;

    // The whole folder: the broken description fails the command with its message.
    std::filesystem::remove(folder / "body/paint.texture");
    const std::string all = session.Run(("compresstexture \"" + folder.Path() + "\"").c_str());
    EXPECT_EQ(session.Result(), -1) << all;
    EXPECT_TRUE(std::filesystem::exists(folder / "body/paint.texture")) << all;
    EXPECT_TRUE(Has(all, "Failed to load child images for texture file: 'broken.texture.txt'")) << all;

    const std::string missing = session.Run(("compresstexture \"" + (folder / "nowhere") + "\"").c_str());
    EXPECT_EQ(session.Result(), -1) << missing;
    EXPECT_TRUE(Has(missing, "Unable to search path")) << missing;
}

TEST(MaintenanceCommands, RepairDatabaseRunsTheRepair)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    Session session;
    const std::string reply = session.Run("repairdatabase");
    EXPECT_FALSE(Has(reply, "not available")) << reply;
    EXPECT_TRUE(Has(reply, "Repairing asset database")) << reply;
    EXPECT_TRUE(session.Result() == 0 || session.Result() == 255) << reply;
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u) << reply;
}

} // namespace
