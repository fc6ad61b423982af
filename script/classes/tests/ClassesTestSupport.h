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

#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"

#include "EngineLogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace classestest {

namespace fs = std::filesystem;

// A native that a higher layer registers in the program (the track's); the
// classes link against it here, and any call fails the test.
class StandInNative : public GSRuntime::GSNativeFunction
{
public:
    using GSRuntime::GSNativeFunction::GSNativeFunction;
    bool Call(GSRuntime::GSObjectReference*, GSRuntime::GSStack*) override
    {
        ADD_FAILURE() << "stand-in native called: " << signature.Text();
        return false;
    }
};

// The signature texts of the natives a source declares for one class
// ("$Permit@Track::RequestPermit(GameObject,bool)"), read line by line.
inline std::vector<std::string> DeclaredNatives(const std::string& source, const std::string& className)
{
    const auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '[' || c == ']'; };
    // The name starting at or after pos (spaces skipped); pos moves past it.
    const auto nextName = [&](const std::string& text, size_t& pos) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        const size_t from = pos;
        while (pos < text.size() && isName(text[pos]))
            ++pos;
        return text.substr(from, pos - from);
    };
    std::vector<std::string> out;
    std::istringstream lines(source);
    std::string line, current;
    while (std::getline(lines, line)) {
        size_t pos = 0;
        std::string word = nextName(line, pos);
        while (word == "static" || word == "game")
            word = nextName(line, pos);
        if (word == "class")
            current = nextName(line, pos);
        if (current != className)
            continue;
        const size_t native = line.find("native ");
        if (native == std::string::npos || (native > 0 && isName(line[native - 1])))
            continue;
        pos = native + 7;
        const std::string type = nextName(line, pos);
        const std::string name = nextName(line, pos);
        const size_t open = line.find('(', pos), close = line.find(')', pos);
        if (type.empty() || name.empty() || open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::string params;
        std::istringstream list(line.substr(open + 1, close - open - 1));
        std::string param;
        while (std::getline(list, param, ',')) {
            size_t at = 0;
            const std::string paramType = nextName(param, at);
            if (!paramType.empty() && paramType != "void")
                params += (params.empty() ? "" : ",") + paramType;
        }
        out.push_back("$" + type + "@" + className + "::" + name + "(" + params + ")");
    }
    return out;
}

// Stand-ins, once a process, for the natives of the installed track, train,
// vehicle, map-object, mesh-object, navigation-point, world, browser, menu and driver classes, which the
// libraries above this layer register.
inline void RegisterHigherLayerStandIns()
{
    static const bool once = [] {
        const std::string scripts = std::string(VOSK_RESOURCES_DIR) + "/scripts/";
        const char* const owned[][2] = {
            {"track.gs", "Track"}, {"junctionbase.gs", "JunctionBase"}, {"trackcircuitblock.gs", "TrackCircuitBlock"},
            {"train.gs", "Train"}, {"drivercommands.gs", "DriverCommands"},
            {"trackside.gs", "Trackside"}, {"signal.gs", "Signal"}, {"crossing.gs", "Crossing"},
            {"turntable.gs", "Turntable"}, {"buildable.gs", "Buildable"},
            {"gameplaymenubase.gs", "GameplayMenuBase"}, {"gameplaymenu.gs", "GameplayMenu"},
            {"industry.gs", "Industry"}, {"scenerywithtrack.gs", "SceneryWithTrack"}, {"world.gs", "World"},
            {"productfilter.gs", "ProductFilter"}, {"world1.gs", "World1"}, {"gstracksearch.gs", "GSTrackSearch"},
            {"vehicle.gs", "Vehicle"}, {"locomotive.gs", "Locomotive"}, {"navpoints.gs", "NavPoints"},
            {"permit.gs", "Permit"}, {"productqueue.gs", "ProductQueue"},
            {"browser.gs", "Browser"}, {"browser.gs", "BrowserInterface"}, {"menu.gs", "Menu"}, {"interface.gs", "Interface"},
            {"constructors.gs", "Constructors"}, {"drivercharacter.gs", "DriverCharacter"},
            {"mapobject.gs", "MapObject"}, {"meshobject.gs", "MeshObject"}};
        GSMachine& machine = GSMachine::Get();
        for (const auto& o : owned) {
            std::ifstream in(scripts + o[0], std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const std::string& sig : DeclaredNatives(text, o[1]))
                if (!machine.FindNative(o[1], sig.c_str()))
                    machine.AddNative(new StandInNative(o[1], sig.c_str()));
        }
        return true;
    }();
    (void)once;
}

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
        RegisterHigherLayerStandIns();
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

// The base start-up runs once per process: a test that needs its own
// start-up, run in a process where one ran already, runs itself again alone
// in a process of its own (the test program, filtered to it) and passes as
// that run does.
inline bool& StartUpRan()
{
    static bool ran = false;
    return ran;
}

// The exit code of this test run alone by the test program, outside any
// share of its tests; -1 when it could not be run.
inline int RunInAProcessOfItsOwn()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return -1;
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Run in a share of the program's tests, the child would run its
        // one test only in the first share (a share of one test).
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
            ::unsetenv(name);
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define CLASSES_NEEDS_FRESH_PROCESS()                                                                                  \
    do {                                                                                                               \
        if (::classestest::StartUpRan()) {                                                                             \
            EXPECT_EQ(::classestest::RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";             \
            return;                                                                                                    \
        }                                                                                                              \
        ::classestest::StartUpRan() = true;                                                                            \
    } while (0)

} // namespace classestest
