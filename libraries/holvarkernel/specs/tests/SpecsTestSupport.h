#pragma once

#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "manager/SpecsManager.h"
#include "paths/ZelDataPaths.h"
#include "results/VoskLogContext.h"
#include "storage/HolvarAccessorServices.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace specstest {

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The outermost log scope of a test's main thread: the lookups' lines stay
// out of the process's operation log (whose trimming thread would outlive
// the test).
class QuietLog : public VoskLogContext
{
public:
    QuietLog() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t, const char*, const KUID&) override {}
};

// A user data folder with a fresh asset index and a running spec manager
// with every kind's factory. Assets are folders below "local" holding a
// "config.txt".
class SpecsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_quiet = std::make_unique<QuietLog>();
        ASSERT_FALSE(m_temp.Path().empty());
        std::filesystem::create_directories(Install() + "/Resources/builtin");
        std::filesystem::create_directories(User());
        WriteFile(Install() + "/override-data-path.txt", User());
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(Install().c_str())));
        HolvarAccessorServices::Install();
        KOBSetupDatabaseFolders();
        index.Reset();
        index.StartEmptySettings();
        SignalScriptSystemReady(true);
        manager = std::make_unique<SpecsManager>();
        RegisterSpecFactories(*manager);
    }
    void TearDown() override
    {
        if (manager) {
            manager->Clear();
            manager.reset();
        }
        ResetScriptSystemReady();
        index.Reset();
        index.StartEmptySettings();
        m_quiet.reset();
    }

    std::string Install() const { return m_temp / "install"; }
    std::string User() const { return m_temp / "user"; }
    std::string AssetFolder(const KUID& kuid) const
    {
        return User() + "/local/" + std::to_string(kuid.userId) + "-" + std::to_string(kuid.contentId);
    }

    // Writes the asset's files and records it as installed with a local copy.
    void AddAsset(const KUID& kuid, const std::string& config)
    {
        WriteFile(AssetFolder(kuid) + "/config.txt", "kuid " + std::string(kuid.ToString().Text()) + "\n" + config);
        AssetIndexRec record(kuid);
        record.localPath = Zel::String(AssetFolder(kuid).substr(User().size() + 1).c_str());
        record.name = CXString(("Asset " + std::to_string(kuid.contentId)).c_str());
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }

    // A configuration container from text.
    static TagContainer Config(const std::string& text)
    {
        TagContainer config = TagContainer::MakeNew();
        CXStreamDynamicBuffer stream;
        stream.Write(text.data(), text.size());
        stream.Seek(0, 0);
        EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
        return config;
    }

    AssetIndex& index = AssetIndex::Global();
    std::unique_ptr<SpecsManager> manager;

private:
    std::unique_ptr<QuietLog> m_quiet;
    vosktest::TempFolder m_temp{"vosk-specs"};
};

} // namespace specstest
