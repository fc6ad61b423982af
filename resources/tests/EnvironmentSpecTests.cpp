/*
 * Writes small asset configs into a temporary user folder, records them in the global asset index
 * and checks what GetSpecOfType returns for them. The fixture sets up the paths, accessors, index
 * and spec factories before a test adds its assets, and clears the manager and index afterwards
 * because the index is shared by the whole process.
 */
#include "FakeRenderClient.h"
#include "TestSupport.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "manager/SpecsManager.h"
#include "paths/ZelDataPaths.h"
#include "results/VoskLogContext.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    // An output stream does not create folders, so the parents are made first; binary mode keeps
    // each "\n" as one byte.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SilentLog : public VoskLogContext
{
public:
    SilentLog() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t, const char*, const KUID&) override {}
};

// A user folder with a fresh index and a spec manager holding the resource
// kinds' factories first, as the program registers them.
class EnvironmentSpecs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        std::filesystem::create_directories(m_temp / "install/Resources/builtin");
        std::filesystem::create_directories(m_temp / "user");
        // Written before SetupDataPaths is called on the install folder; it names the same user
        // folder that AddAsset writes to.
        WriteText(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        HolvarAccessorServices::Install();
        KOBSetupDatabaseFolders();
        m_index.Reset();
        m_index.StartEmptySettings();
        SignalScriptSystemReady(true);
        m_manager = std::make_unique<SpecsManager>();
        RegisterResourceSpecFactories(*m_manager);
        RegisterSpecFactories(*m_manager);
    }
    void TearDown() override
    {
        // The specs go before the index is reset. References held in a test body are already gone,
        // since its locals end before TearDown runs.
        m_manager->Clear();
        m_manager.reset();
        ResetScriptSystemReady();
        m_index.Reset();
        m_index.StartEmptySettings();
    }
    void AddAsset(const KUID& kuid, const std::string& config)
    {
        // KUID (601, 1, 0) gives "local/601-1". The third number is left out, so KUIDs that differ
        // only there would share a folder.
        const std::string folder = "local/" + std::to_string(kuid.userId) + "-" + std::to_string(kuid.contentId);
        WriteText(m_temp / ("user/" + folder + "/config.txt"),
                  "kuid " + std::string(kuid.ToString().Text()) + "\n" + config);
        AssetIndexRec record(kuid);
        // The record's path is relative to the user folder, unlike the full path used to write the
        // config.
        record.localPath = Zel::String(folder.c_str());
        record.name = CXString("asset");
        ASSERT_TRUE(m_index.AddOrMergeRecord(record, nullptr));
    }

    SilentLog m_log;
    vosktest::TempFolder m_temp{"vosk-envspec"};
    // Refers to the process-wide index, so records would carry over between tests without the
    // resets.
    AssetIndex& m_index = AssetIndex::Global();
    std::unique_ptr<SpecsManager> m_manager;
    restest::FakeRenderClient m_client;
};

} // namespace

TEST_F(EnvironmentSpecs, AnEnvironmentNamesItsThreeSkyTextures)
{
    const KUID sky(601, 1, 0);
    // The file name is lowercased and then extended: "Sky/Day.texture" becomes "sky/day.texture"
    // plus ".texture". There is deliberately no storm line.
    AddAsset(sky, "kind \"environment\"\nnormal \"Sky/Day.texture\"\nnight \"night\"\n");
    SpecReference spec;
    GetSpecOfType<EnvironmentSpec>(spec, sky, 0);
    auto* environment = spec.As<EnvironmentAssetSpec>();
    ASSERT_NE(environment, nullptr);
    EXPECT_STREQ(environment->GetNormal().GetFileName().Text(), "sky/day.texture.texture")
        << ".texture is appended even to a name that has it";
    EXPECT_FALSE(environment->GetStorm().IsLoaded()) << "no storm tag: no source";
    EXPECT_STREQ(environment->GetNight().GetFileName().Text(), "night.texture");
    // The texture is reached through the accessor of the environment's own asset.
    EXPECT_EQ(environment->GetNight().GetAccessor(), environment->GetAccessor());
}

TEST_F(EnvironmentSpecs, TheTypedLookupGivesOnlySpecsOfItsType)
{
    const KUID texture(601, 2, 0);
    AddAsset(texture, "kind \"texture\"\ntexture \"t.texture\"\n");
    SpecReference held;
    GetSpecOfType<TextureSpec>(held, texture, 0);
    ASSERT_TRUE(held);
    // Taken as a baseline rather than a fixed number, because the count may include uses besides
    // the one in held.
    const uint32_t uses = held->GetUseCount();
    SpecReference other;
    GetSpecOfType<EnvironmentSpec>(other, texture, 0);
    EXPECT_FALSE(other);
    GetSpecOfType<MapObjectSpec>(other, texture, 0);
    EXPECT_FALSE(other);
    EXPECT_EQ(held->GetUseCount(), uses) << "a refused lookup gives its use back";
    GetSpecOfType<EnvironmentSpec>(other, KUID::Null(), 0);
    EXPECT_FALSE(other);
    SpecReference again;
    GetSpecOfType<TextureSpec>(again, texture, 0);
    // A second lookup of the same KUID returns the same spec object and adds exactly one use,
    // which also shows that the refused lookups left none behind.
    EXPECT_EQ(again.Get(), held.Get());
    EXPECT_EQ(held->GetUseCount(), uses + 1);
}
