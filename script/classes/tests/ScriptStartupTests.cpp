/*
 * Runs the script start-up sequence on sources copied into the fixture's folders.
 * CoreScriptLibraryCheck compares a stored stamp with the sources and rebuilds the libraries when
 * they are out of date; InitScriptClasses then links the classes and lets waiters go on. Results
 * are read from the library files, from counted engine log lines and from the list of fatal
 * messages, so a test that runs two steps empties the log or list between them. A closing test
 * covers the helper that reads native declarations out of script text.
 */
#include "ClassesTestSupport.h"

#include "library/GSClass.h"
#include "paths/CXFileSystem.h"
#include "startup/GSScriptClasses.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

using namespace classestest;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

class ScriptStartupTest : public ScriptsFixture
{
protected:
    // Counts since the last engineLog.Take(), which empties the log; without that call a second
    // run's count would include the first's.
    size_t Compiles() { return engineLog.Count("RecompileScripts> ... compiling "); }

    // The stored timestamp and the CRC-32 over the sources' modification times
    // in listing order, worked out here without the module.
    uint32_t StoredStamp()
    {
        const std::string bytes = ReadFile(SystemLibraries() + "/timestamp");
        uint32_t value = 0;
        // A stamp of any other length leaves the value at 0, the same as the CRC of no sources, so
        // a test that compares stamps should also rule out 0.
        if (bytes.size() == 4)
            std::memcpy(&value, bytes.data(), 4);
        return value;
    }
    uint32_t ExpectedStamp()
    {
        // zlib returns its starting value, 0, for a null buffer, so a folder without sources
        // yields 0.
        uLong crc = crc32(0L, Z_NULL, 0);
        // A CRC depends on the order of its input and directory_iterator promises none, so the two
        // stamps agree only while the module visits the files in this same order. Sorting the
        // entries here alone could break the match.
        for (const fs::directory_entry& entry : fs::directory_iterator(Scripts())) {
            if (entry.path().extension() != ".gs")
                continue;
            const int64_t modified = CXFileSystem::GetModificationTime(CXString(entry.path().c_str()));
            // The eight raw bytes of the time go in, so the integer's width and byte order are
            // part of the stamp; names and contents are not.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(&modified), sizeof modified);
        }
        return uint32_t(crc);
    }
};

TEST_F(ScriptStartupTest, AFirstStartCompilesAndStampsASecondDoesNotATouchedSourceDoes)
{
    CopySources(kFixtures + "/startup");
    ASSERT_TRUE(CoreScriptLibraryCheck());
    EXPECT_EQ(Compiles(), 2u);
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/alpha.gsl"));
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/beta.gsl"));
    EXPECT_EQ(fs::file_size(SystemLibraries() + "/timestamp"), 4u);
    EXPECT_EQ(StoredStamp(), ExpectedStamp());
    // Two zeros would also compare equal above, so this proves that a real stamp was written and
    // read.
    EXPECT_NE(StoredStamp(), 0u);
    EXPECT_EQ(engineLog.Count("RecompileScripts> Recompiling base game scripts ..."), 1u);
    EXPECT_EQ(engineLog.Count("RecompileScripts> Done compiling base game scripts"), 1u);

    engineLog.Take();
    ASSERT_TRUE(CoreScriptLibraryCheck());
    EXPECT_EQ(Compiles(), 0u);
    EXPECT_EQ(engineLog.Count("RecompileScripts>"), 0u);

    const fs::path alpha = fs::path(Scripts()) / "alpha.gs";
    // Only the modification time moves and the text stays the same, since the stamp covers times
    // alone. Thirty seconds is still visible on a file system that keeps coarse times.
    fs::last_write_time(alpha, fs::last_write_time(alpha) + std::chrono::seconds(30));
    EXPECT_FALSE(
        GSCheckLibraryTimestamp(CXString(Scripts().c_str()), CXString(SystemLibraries().c_str()), "gs", "gsl", false));
    engineLog.Take();
    ASSERT_TRUE(CoreScriptLibraryCheck());
    // One touched source recompiles both: the single stamp covers the whole folder and cannot tell
    // which file changed.
    EXPECT_EQ(Compiles(), 2u);
    EXPECT_EQ(StoredStamp(), ExpectedStamp());
    EXPECT_TRUE(FatalMessages().empty());
}

// Scripts of assets compile against the classes, so nobody is told the
// script system is ready before they are linked.
TEST_F(ScriptStartupTest, ReadyIsSaidOnceTheClassesAreLinked)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    ResetScriptSystemReady();
    ASSERT_TRUE(CoreScriptLibraryCheck());
    // A successful check does not signal readiness by itself; that is left to InitScriptClasses. A
    // failed check does signal it, as another test shows.
    EXPECT_FALSE(IsScriptSystemReady());
    ASSERT_TRUE(InitScriptClasses());
    EXPECT_TRUE(IsScriptSystemReady());
    EXPECT_TRUE(WaitForScriptSystem());
}

// What the program binds to script classes is bound before a waiter of the
// script system goes on to make a world, and only once.
TEST_F(ScriptStartupTest, TheProgramsOwnClassesAreBoundBeforeAnyWaiterGoesOn)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    ResetScriptSystemReady();
    ASSERT_TRUE(CoreScriptLibraryCheck());
    // The waiter thread reads this counter while the binding callback may be changing it, hence
    // the atomic.
    std::atomic<int> bound{0};
    std::atomic<bool> waiterFoundThemBound{false};
    std::thread waiter([&] {
        if (WaitForScriptSystem())
            waiterFoundThemBound = bound.load() == 1;
    });
    // Starts as true so that a callback that never ran, or ran after the signal, fails the
    // expectation below.
    bool readyWhileBinding = true;
    ASSERT_TRUE(InitScriptClasses([&] {
        readyWhileBinding = IsScriptSystemReady();
        // A slow binding: a waiter let go early would see none.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++bound;
    }));
    // The join must come before the waiter's flag is read, otherwise the flag could still hold its
    // initial false.
    waiter.join();
    EXPECT_FALSE(readyWhileBinding);
    EXPECT_TRUE(waiterFoundThemBound);
    EXPECT_TRUE(IsScriptSystemReady());
    // The repeated call still reports success, but its callback is not run, so the counter stays
    // at 1.
    EXPECT_TRUE(InitScriptClasses([&] { ++bound; }));
    EXPECT_EQ(bound.load(), 1) << "bound on the first run only";
}

TEST_F(ScriptStartupTest, AFailedCheckTellsItsWaitersAtOnce)
{
    CopySources(kFixtures + "/startup");
    fs::remove(fs::path(Scripts()) / "alpha.gs");
    {
        std::ofstream broken(fs::path(Scripts()) / "alpha.gs");
        broken << "class Broken { void F() { this is not a script; } };\n";
    }
    ResetScriptSystemReady();
    EXPECT_FALSE(CoreScriptLibraryCheck());
    // Ready means that the outcome is known, not that it is good. The flag turns true while
    // WaitForScriptSystem returns false, so a waiter has to look at the returned value before it
    // uses any class.
    EXPECT_TRUE(IsScriptSystemReady());
    EXPECT_FALSE(WaitForScriptSystem());
    EXPECT_EQ(engineLog.Count("Exiting due to core script compilation failure."), 1u);
}

TEST_F(ScriptStartupTest, TheCheckFailsForAMissingLibraryOrStampAndPassesForNoSources)
{
    const CXString scripts(Scripts().c_str());
    const CXString libraries(SystemLibraries().c_str());
    // The library folder exists from here on, so the first check fails for want of the stamp file
    // and not of the folder.
    fs::create_directories(SystemLibraries());
    // No sources: the CRC of nothing is 0, and a stored 0 matches it.
    EXPECT_FALSE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", false)); // no stamp yet
    // With true as the last argument the call writes the stamp; with false it only compares.
    ASSERT_TRUE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", true));
    EXPECT_EQ(ReadFile(SystemLibraries() + "/timestamp"), std::string(4, '\0'));
    EXPECT_TRUE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", false));

    CopySources(kFixtures + "/startup");
    ASSERT_TRUE(CoreScriptLibraryCheck());
    EXPECT_TRUE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", false));
    // The stamp still matches the sources at this point; what fails is that beta.gs has no library
    // beside it.
    fs::remove(SystemLibraries() + "/beta.gsl");
    EXPECT_FALSE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", false));
    // A scripts folder that does not exist fails the check, unlike the empty one above, which
    // passes.
    EXPECT_FALSE(GSCheckLibraryTimestamp(CXString((Install() + "/none").c_str()), libraries, "gs", "gsl", false));
    // A short stamp reads as 0.
    WriteFile(SystemLibraries() + "/beta.gsl", "x");
    // beta.gsl exists again, which leaves the two-byte stamp as the cause of failure: it counts as
    // 0, while two sources give a CRC other than 0.
    WriteFile(SystemLibraries() + "/timestamp", "ab");
    EXPECT_FALSE(GSCheckLibraryTimestamp(scripts, libraries, "gs", "gsl", false));
}

TEST_F(ScriptStartupTest, ARebuildDeletesTheCachedAssetLibraries)
{
    CopySources(kFixtures + "/startup");
    // The file lies in a subfolder, so the clearing has to reach below the top level of the cache.
    const std::string cached = std::string(KOBGetLibraryCacheFolder().Text()) + "/some asset/old.gsl";
    WriteFile(cached, "old");
    WriteFile(SystemLibraries() + "/stale.gsl", "stale");
    ASSERT_TRUE(RecompileScripts());
    EXPECT_FALSE(fs::exists(cached));
    EXPECT_FALSE(fs::exists(SystemLibraries() + "/stale.gsl"));
    // The contents go, but the cache folder itself has to be there after the rebuild.
    EXPECT_TRUE(fs::is_directory(KOBGetLibraryCacheFolder().Text()));
    EXPECT_EQ(engineLog.Count("RecompileScripts> ... deleting existing Libraries"), 1u);
    // The libraries were compiled from sources here; the flag is true only in the test that
    // restores them from the prebuilt folder.
    EXPECT_FALSE(GSBasesRecompiledFromPrebuilt());
}

TEST_F(ScriptStartupTest, APrebuiltFolderIsCopiedAndNothingIsCompiled)
{
    CopySources(kFixtures + "/startup");
    const std::string prebuilt = KOBGetPrebuiltFolder().Text();
    // Below the prebuilt folder, "libraries" goes to the system libraries and "asset-libraries" to
    // the library cache, with subfolder names kept. The contents are plain text that no compile
    // would produce, so finding them again proves a copy.
    WriteFile(prebuilt + "/libraries/gs.gsl", "prebuilt system library");
    WriteFile(prebuilt + "/asset-libraries/<kuid 1 2>/a.gsl", "prebuilt asset library");
    ASSERT_TRUE(RecompileScripts());
    EXPECT_EQ(Compiles(), 0u);
    EXPECT_EQ(ReadFile(SystemLibraries() + "/gs.gsl"), "prebuilt system library");
    EXPECT_EQ(ReadFile(std::string(KOBGetLibraryCacheFolder().Text()) + "/<kuid 1 2>/a.gsl"), "prebuilt asset library");
    // The sources are present yet alpha.gsl is not made: a prebuilt folder replaces the compile
    // and does not add to it.
    EXPECT_FALSE(fs::exists(SystemLibraries() + "/alpha.gsl"));
    EXPECT_EQ(engineLog.Count("Restoring system libraries from prebuilt scripts at '"), 1u);
    EXPECT_TRUE(GSBasesRecompiledFromPrebuilt());
}

TEST_F(ScriptStartupTest, ASourceThatDoesNotCompileIsFatalAfterEveryFileWasTried)
{
    CopySources(kFixtures + "/startup");
    WriteFile(Scripts() + "/broken.gs", "class Broken { int ; };\n");
    EXPECT_FALSE(RecompileScripts());
    // Three attempts: alpha, beta and broken. A syntax error does not end the loop, so one run
    // reports every bad source, and the good libraries are written wherever the bad file falls in
    // the listing.
    EXPECT_EQ(Compiles(), 3u);
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/alpha.gsl"));
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/beta.gsl"));
    EXPECT_EQ(engineLog.Count("RecompileScripts> Syntax error compiling base script 'scripts/broken.gs'"), 1u);
    EXPECT_GE(engineLog.Count("RecompileScripts> ** GSC> "), 1u);
    EXPECT_EQ(FatalMessages(),
              std::vector<std::string>{"RecompileScripts> Unable to compile system script classes. Exiting."});

    // The start-up check reports it and signals the failure.
    FatalMessages().clear();
    // The messages were cleared just before because this call fails in the same way and would add
    // to them.
    EXPECT_FALSE(CoreScriptLibraryCheck());
    EXPECT_EQ(engineLog.Count("Exiting due to core script compilation failure."), 1u);
}

// An asset's order as a driver command's script writes it, including only
// the command's file: each drive-to of the driver, to an industry, a vehicle
// and a trackside object, named by the classes the installed files declare.
const char* const kDriveToOrder = R"(include "drivercommand.gs"

class DriveToEachOrder isclass DriverScheduleCommand
{
  public Industry industry;
  public Vehicle vehicle;
  public Trackside mark;

  public bool BeginExecute(DriverCharacter driver)
  {
    bool issued = driver.NavigateToIndustry(industry, "") or driver.DriveToIndustry(industry, "siding");
    issued = issued or driver.NavigateToVehicle(vehicle) or driver.NavigateToVehicle(vehicle, true);
    issued = issued or driver.DriveToVehicle(vehicle) or driver.DriveToVehicle(vehicle, false);
    issued = issued or driver.NavigateToTrackside(mark) or driver.NavigateThroughTrackside(mark);
    return issued or driver.DriveToTrackside(mark) or driver.DriveThroughTrackside(mark);
  }

  // The driver's other calls: its name and alert, place, queue, command
  // filter and owner.
  public bool UpdateExecute(DriverCharacter driver)
  {
    driver.SetLocalisedName("Driver");
    driver.SetAlertIcon(true);
    driver.SetLocation(driver.GetLocation());
    DriverCommands queue = driver.GetDriverCommands();
    driver.SetDriverCommands(queue);
    driver.SetRunningCommands(true);
    KUID[] filter = driver.GetDriverCommandFilter();
    driver.SetDriverCommandFilter(filter);
    return driver.SetOwnerPlayer(driver.GetOwnerPlayer()) or driver.IsLocalPlayerOwner();
  }
};
)";

// Every installed source compiles on its own (each file is a library of its
// own, its includes only declared), and so does a script that gives the
// driver drive-to orders and makes the driver's other calls: the driver's
// file declares them after their destinations' classes and its queue's,
// which themselves name the driver.
TEST_F(ScriptStartupTest, TheInstalledScriptsAndAnOrderGivingEveryDriveToCompile)
{
    CopySources(kInstalledScripts);
    WriteFile(Scripts() + "/drivetoeach.gs", kDriveToOrder);
    size_t sources = 0;
    // The order script is already in the folder, so it is counted along with the installed
    // sources.
    for (const fs::directory_entry& entry : fs::directory_iterator(Scripts()))
        sources += entry.path().extension() == ".gs";
    // Guards against a nearly empty folder, with which the equal counts below would prove very
    // little.
    ASSERT_GT(sources, 50u);
    EXPECT_TRUE(RecompileScripts());
    EXPECT_EQ(Compiles(), sources);
    EXPECT_EQ(engineLog.Count("RecompileScripts> Syntax error compiling base script"), 0u);
    // Take() hands over the lines and empties the log, so the counts above must come first. Each
    // compiler line becomes a failure of its own, which shows the script error in the test output.
    for (const std::string& line : engineLog.Take())
        if (line.find("RecompileScripts> ** GSC> ") != std::string::npos)
            ADD_FAILURE() << line;
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/drivetoeach.gsl"));
    EXPECT_TRUE(fs::exists(SystemLibraries() + "/drivercharacter.gsl"));
    EXPECT_TRUE(FatalMessages().empty());
}

TEST_F(ScriptStartupTest, AMissingScriptsFolderIsFatal)
{
    fs::remove_all(Scripts());
    EXPECT_FALSE(RecompileScripts());
    EXPECT_EQ(engineLog.Count("RecompileScripts> InitialiseRuvoZeradu> scripts/*.gs not found."), 1u);
    EXPECT_EQ(FatalMessages(),
              std::vector<std::string>{"RecompileScripts> Unable to compile system script classes. Exiting."});
}

TEST_F(ScriptStartupTest, AShutdownStopsTheRebuild)
{
    CopySources(kFixtures + "/startup");
    // The setter returns the query it replaces. That one is put back straight after the call,
    // before the expectations, so that later rebuilds in this process are not stopped as well.
    GSShutdownQuery previous = GSSetShutdownQuery([] { return true; });
    EXPECT_FALSE(RecompileScripts());
    GSSetShutdownQuery(previous);
    // The query is asked before the first source, so a shutdown already under way compiles
    // nothing.
    EXPECT_EQ(Compiles(), 0u);
    EXPECT_EQ(engineLog.Count("RecompileScripts> Stopped: the program is closing."), 1u);
    // A stop returns false just as a failure does; the missing fatal message is what tells the two
    // apart.
    EXPECT_TRUE(FatalMessages().empty());
}

// A stop part way keeps what was compiled and is said to be a stop.
TEST_F(ScriptStartupTest, AStopPartWayKeepsTheCompiledLibrariesAndIsNoFailure)
{
    CopySources(kFixtures + "/startup");
    // A lambda without captures can still reach a static. The value outlives the test body, so it
    // is reset on the next line in case the test is repeated in one process.
    static int asked = 0;
    asked = 0;
    // The first question gives 1 > 1, false, and one source compiles; the second gives 2 > 1,
    // true, and the rebuild stops.
    GSShutdownQuery previous = GSSetShutdownQuery([] { return ++asked > 1; });
    EXPECT_FALSE(CoreScriptLibraryCheck());
    GSSetShutdownQuery(previous);
    EXPECT_EQ(Compiles(), 1u);
    // Either library will do, because the listing order decides which source comes first.
    const bool kept = fs::exists(SystemLibraries() + "/alpha.gsl") || fs::exists(SystemLibraries() + "/beta.gsl");
    EXPECT_TRUE(kept);
    EXPECT_EQ(engineLog.Count("The core script compile was stopped: the program is closing."), 1u);
    EXPECT_EQ(engineLog.Count("Exiting due to core script compilation failure."), 0u);
    EXPECT_TRUE(FatalMessages().empty());
}

TEST_F(ScriptStartupTest, FindingAClassOfAnUnregisteredLibraryLeavesTheSlotEmpty)
{
    // The slot starts with a non-null value, its own address, so that the null seen afterwards
    // must have been written by the failed lookup. It is never dereferenced.
    GSRuntime::GSClass* slot = reinterpret_cast<GSRuntime::GSClass*>(&slot);
    EXPECT_FALSE(GSFindScriptClass("nowhere-at-all.gsl", "Nothing", slot));
    EXPECT_EQ(slot, nullptr);
}

} // namespace

TEST(HigherLayerStandInTests, DeclaredNativesAreReadAsSignatureTexts)
{
    const std::string source = R"(include "gs.gs"
// a class Other with natives of its own is not read
class Other { public native void Skip(int n); };
game class Track isclass GameObject
{
  public native Permit RequestPermit(GameObject requester, bool direction);
  public native int GetTrackPriorityNumber(void);
  public native void SetTrackPriorityNumber( int  priority );
  public int NotNative(int a) { return a; }
  public native GSTrackSearch BeginTrackSearch();
};
class After { public native int Later(); };
)";
    // Each text has the form $return@Class::Method(types), in declaration order. Parameter names
    // and spare blanks are dropped, so "( int  priority )" becomes "(int)", and a lone void
    // becomes an empty list. NotNative is left out, as are the natives of the classes on either
    // side.
    const std::vector<std::string> expected = {
        "$Permit@Track::RequestPermit(GameObject,bool)",
        "$int@Track::GetTrackPriorityNumber()",
        "$void@Track::SetTrackPriorityNumber(int)",
        "$GSTrackSearch@Track::BeginTrackSearch()",
    };
    EXPECT_EQ(classestest::DeclaredNatives(source, "Track"), expected);
    EXPECT_EQ(classestest::DeclaredNatives(source, "After"), std::vector<std::string>{"$int@After::Later()"});
    // An unknown class gives an empty list, so a caller that expects natives has to check for
    // emptiness itself.
    EXPECT_TRUE(classestest::DeclaredNatives(source, "Missing").empty());
}
