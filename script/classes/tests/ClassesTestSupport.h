#pragma once

#include "startup/GSScriptStartup.h"

#include "context/GSLog.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kinds/SpecKinds.h"
#include "manager/SpecsManager.h"
#include "oplog/KOBLog.h"
#include "paths/ZelDataPaths.h"
#include "results/VoskLogContext.h"
#include "spec/HolvarBaseSpec.h"
#include "storage/HolvarAccessorServices.h"

#include "EngineLogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace classestest {

namespace fs = std::filesystem;

inline void WriteFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lookups' lines stay out of the process's operation log.
class QuietLog : public VoskLogContext
{
public:
    QuietLog() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t, const char*, const KUID&) override {}
};

inline std::vector<std::string>& FatalMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// An installation and a user data folder of their own, a fresh asset index
// and a spec manager with every kind's factory. The scripts folder is
// "<install>/Resources/scripts"; fatal start-up errors are recorded.
class ScriptsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread's log scopes receive the lines written to the current log.
        KOBLog::Get();
        m_quiet = std::make_unique<QuietLog>();
        fs::create_directories(Install() + "/Resources/builtin");
        fs::create_directories(Scripts());
        fs::create_directories(User());
        WriteFile(Install() + "/override-data-path.txt", User());
        ASSERT_TRUE(Zel::SetupDataPaths(CXString(Install().c_str())));
        HolvarAccessorServices::Install();
        KOBSetupDatabaseFolders();
        index.Reset();
        index.StartEmptySettings();
        manager = std::make_unique<SpecsManager>();
        RegisterSpecFactories(*manager);
        FatalMessages().clear();
        m_fatal = GSSetFatalHandler([](const char* message) { FatalMessages().push_back(message); });
    }
    void TearDown() override
    {
        GSSetFatalHandler(m_fatal);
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
    std::string Scripts() const { return Install() + "/Resources/scripts"; }
    std::string User() const { return m_temp / "user"; }
    std::string SystemLibraries() const { return User() + "/libraries"; }

    // Copies every ".gs" of a folder into the scripts folder.
    void CopySources(const std::string& folder)
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".gs")
                fs::copy_file(entry.path(), fs::path(Scripts()) / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
    }

    std::string AssetFolder(const KUID& kuid) const
    {
        return User() + "/local/" + std::to_string(kuid.userId) + "-" + std::to_string(kuid.contentId);
    }

    // Writes the asset's files and records it as installed with a local copy.
    void AddAsset(const KUID& kuid, const std::string& config, const char* name, float build = 0.0f,
                  const char* kindCodes = nullptr)
    {
        WriteFile(AssetFolder(kuid) + "/config.txt", "kuid " + std::string(kuid.ToString().Text()) + "\n" + config);
        AssetIndexRec record(kuid);
        record.localPath = Zel::String(AssetFolder(kuid).substr(User().size() + 1).c_str());
        record.name = CXString(name);
        record.build = build;
        if (kindCodes)
            record.kindCodes = CXString(kindCodes);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }

    AssetIndex& index = AssetIndex::Global();
    std::unique_ptr<SpecsManager> manager;
    EngineLogCapture engineLog;

private:
    std::unique_ptr<QuietLog> m_quiet;
    vosktest::TempFolder m_temp{"vosk-classes"};
    GSFatalHandler m_fatal = nullptr;
};

} // namespace classestest

namespace classestest {

// The base start-up runs once per process (ctest runs each test alone); a
// test that needs its own start-up skips when one ran already.
inline bool& StartUpRan()
{
    static bool ran = false;
    return ran;
}

#define CLASSES_NEEDS_FRESH_PROCESS()                                                                                  \
    do {                                                                                                               \
        if (::classestest::StartUpRan())                                                                               \
            GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";                                 \
        ::classestest::StartUpRan() = true;                                                                            \
    } while (0)

} // namespace classestest
