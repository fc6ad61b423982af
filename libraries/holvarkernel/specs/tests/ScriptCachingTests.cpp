/*
 * Drives the script cache of an asset's spec from end to end: sources written to the asset's
 * folder are compiled into library files named after their content, and the tests read back the
 * file names, the log and the spec's flags. Most cases go the same way: add an asset, write its
 * source, take a fresh spec, run a caching pass with its own log, then compare. A spec remembers
 * that it was cached, so a second real pass needs a new spec, while the library files on disk
 * carry over between specs. The later cases cover settings, kind checks, protected sources,
 * included assets and prebuilt libraries.
 */
#include "SpecsTestSupport.h"

#include "fileops/HolvarNativeFileSystemLock.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndexRec.h"
#include "library/GSClass.h"
#include "manager/KOBSpecLookup.h"
#include "results/ResultsLog.h"
#include "scripts/HolvarPrebuiltLibraryCheck.h"
#include "source/GSSourceFile.h"
#include "files/TagFolderAccessor.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using specstest::SpecsFixture;
using specstest::WriteFile;

// Its first two numbers reappear in the cache folder's name, "kuid 1 2", so the two must change
// together.
const KUID kScripted(1, 2, 0);
const char* const kSource = "class Tester { public int Value() { return 7; } };\n";

// The library name the cache must use: CRC-32 of the bytes, then of the
// lower-cased file name (a final 'e' dropped), each as eight hex digits.
std::string LibraryName(const std::string& bytes, std::string name)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // This makes "test.gse" and "test.gs" hash alike, so both forms of one source share a library
    // name.
    if (!name.empty() && name.back() == 'e')
        name.pop_back();
    // Zero is the start value for a zlib checksum. The two sums are taken separately and not
    // chained, so a changed text alters only the first half of the name and a changed file name
    // only the second.
    const uLong a = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    const uLong b = crc32(0L, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size()));
    char text[32];
    // Zero padding keeps each half at eight digits: sums of 0x1f and 0xabcdef01 give
    // "0000001fabcdef01.gsl".
    std::snprintf(text, sizeof text, "%08lx%08lx.gsl", a, b);
    return text;
}

// Flattens the log to one string per entry, the level first: an entry of level 1 with the text
// "Compiling" becomes "1 Compiling". The expectations below therefore check level and wording in
// one comparison. The strings are copies, so they stay valid after the log is unlocked.
std::vector<std::string> Texts(ResultsLog& log)
{
    std::vector<std::string> texts;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        texts.push_back(std::to_string(log.GetEntry(i).level) + " " + std::string(log.GetEntry(i).text.View()));
    log.Unlock();
    return texts;
}

// Counts prefixes only: rfind with position 0 can match nowhere but at the start, and each match
// adds one. It lets a test ignore the changing tail of a message, such as a compiler's detail.
size_t CountStarting(const std::vector<std::string>& texts, const std::string& start)
{
    size_t n = 0;
    for (const std::string& text : texts)
        n += text.rfind(start, 0) == 0;
    return n;
}

class ScriptCaching : public SpecsFixture
{
protected:
    std::string LibraryFolder() const { return User() + "/cache/libraries/kuid 1 2"; }
    // Gives bare file names in a set, so the order of the directory listing does not matter. With
    // the error_code overload a folder that does not exist yields an empty set and no exception,
    // which the tests that expect no output rely on.
    std::set<std::string> LibraryFiles() const
    {
        std::set<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(LibraryFolder(), error))
            files.insert(entry.path().filename().string());
        return files;
    }
    // A fresh spec of the asset (the old one uncached).
    SpecReference Fresh()
    {
        // Without this GetSpec could hand back the cached spec, whose cached flag would end the
        // next pass before it looked at a file.
        manager->UncacheKUID(kScripted);
        SpecReference spec = manager->GetSpec(kScripted, nullptr, true, nullptr);
        EXPECT_TRUE(spec.As<HolvarBaseSpec>());
        return spec;
    }
    // Runs one caching pass the way most tests need it. The settings are read first, and the
    // primary source is "test.gs" whatever the asset's configuration names, so tests with another
    // primary call CacheScripts themselves.
    bool Cache(SpecReference& spec, ResultsLog& log)
    {
        HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
        base->ReadScriptSettings();
        const CXString primary = HolvarBaseSpec::MakeFilePath("test.gs");
        return base->CacheScripts(primary.Text(), log);
    }
};

// Follows one source through two passes. The first must leave exactly one library and one log
// line; the second, on a new spec, must find that library current and write nothing.
TEST_F(ScriptCaching, ASourceCompilesIntoTheAssetsLibraryFolderAndASecondPassTouchesNoFile)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    SpecReference spec = Fresh();
    ResultsLog log;
    ASSERT_TRUE(Cache(spec, log)) << testing::PrintToString(Texts(log));
    const std::string name = LibraryName(kSource, "test.gs");
    const std::string path = LibraryFolder() + "/" + name;
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(LibraryFiles(), std::set<std::string>{name});
    EXPECT_EQ(Texts(log),
              std::vector<std::string>{"1 Compiling script 'test.gs' for asset <kuid:1:2> \"Asset 2\""});
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    spec.As<HolvarBaseSpec>()->GetPrimaryLibraryId(word1, word2);
    char expected[32];
    // The two id words are the two halves of the file name, so the spec's id and the file on disk
    // can be checked against each other.
    std::snprintf(expected, sizeof expected, "%08x%08x.gsl", word1, word2);
    EXPECT_EQ(name, expected);
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->GetScriptFlags() & HolvarBaseSpec::kScriptsCached);
    GSRuntime::GSClass* cls = spec.As<HolvarBaseSpec>()->GetGSClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsA("Tester"));
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->HasScriptClass());

    // The same spec again returns at once; a fresh spec finds the library current.
    const auto written = fs::last_write_time(path);
    ResultsLog again;
    EXPECT_TRUE(Cache(spec, again));
    SpecReference second = Fresh();
    // The first spec is still held, so a different address proves that a new object was made and
    // that its pass did not end early on the old one's flag.
    EXPECT_NE(second.Get(), spec.Get());
    EXPECT_TRUE(Cache(second, again));
    EXPECT_TRUE(Texts(again).empty()) << testing::PrintToString(Texts(again));
    EXPECT_EQ(fs::last_write_time(path), written);
    EXPECT_EQ(LibraryFiles(), std::set<std::string>{name});
    uint32_t again1 = 0;
    uint32_t again2 = 0;
    // The id must also be set when nothing was compiled, from the library that was found.
    second.As<HolvarBaseSpec>()->GetPrimaryLibraryId(again1, again2);
    EXPECT_EQ(again1, word1);
    EXPECT_EQ(again2, word2);
}

// Only the digit returned differs between the two texts, 7 against 8. That changes the first eight
// digits of the library name and leaves the last eight, the sum of "test.gs", as they were.
// Caching does not remove the older library.
TEST_F(ScriptCaching, AChangedSourceGetsANewLibraryBesideTheOld)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    SpecReference spec = Fresh();
    ResultsLog log;
    ASSERT_TRUE(Cache(spec, log));
    const std::string changed = "class Tester { public int Value() { return 8; } };\n";
    WriteFile(AssetFolder(kScripted) + "/test.gs", changed);
    SpecReference second = Fresh();
    ResultsLog again;
    ASSERT_TRUE(Cache(second, again));
    EXPECT_EQ(LibraryFiles(), (std::set<std::string>{LibraryName(kSource, "test.gs"), LibraryName(changed, "test.gs")}));
    EXPECT_EQ(CountStarting(Texts(again), "1 Compiling script 'test.gs'"), 1u);
}

// A pass does not stop at the first bad file: it compiles what it can, reports the rest and
// returns false. The cached flag is set all the same, so an asset with errors is not compiled
// again on each request.
TEST_F(ScriptCaching, FailedPassesReportEveryBrokenFileAndStillMarkTheScriptsCached)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"missing\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/broken.gs", "class Broken { int x( };\n");
    // A source in a subfolder is part of the pass too. The log names it with its relative path,
    // the library only by "fine.gs".
    WriteFile(AssetFolder(kScripted) + "/sub/fine.gs", kSource);
    SpecReference spec = Fresh();
    HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
    ResultsLog log;
    // Called directly because the helper would ask for "test.gs" as the primary source.
    EXPECT_FALSE(base->CacheScripts("missing.gs", log));
    const std::vector<std::string> texts = Texts(log);
    EXPECT_EQ(CountStarting(texts, "1 Compiling script 'broken.gs'"), 1u);
    EXPECT_EQ(CountStarting(texts, "1 Compiling script 'sub/fine.gs'"), 1u);
    EXPECT_GE(CountStarting(texts, "3 "), 1u) << testing::PrintToString(texts);
    EXPECT_EQ(CountStarting(texts, "3 Unable to locate primary"), 0u); // only after a clean pass
    EXPECT_TRUE(fs::exists(LibraryFolder() + "/" + LibraryName(kSource, "fine.gs")));
    EXPECT_TRUE(base->GetScriptFlags() & HolvarBaseSpec::kScriptsCached);
    ResultsLog again;
    // True here means only that the pass is done, not that it succeeded: the same spec returned
    // false a moment ago.
    EXPECT_TRUE(base->CacheScripts("missing.gs", again)); // cached: no new pass
    EXPECT_TRUE(Texts(again).empty());

    // Without the broken file the pass is clean but the primary is missing.
    fs::remove(AssetFolder(kScripted) + "/broken.gs");
    SpecReference second = Fresh();
    ResultsLog third;
    EXPECT_FALSE(second.As<HolvarBaseSpec>()->CacheScripts("missing.gs", third));
    // The exact match also shows that "sub/fine.gs" was not compiled again, since its library from
    // the first pass is still current.
    EXPECT_EQ(Texts(third), std::vector<std::string>{"3 Unable to locate primary script source file 'missing.gs'"});
}

// A pass that cannot lock its output folder fails with one error and leaves the cached flag clear,
// so that the same spec can try again later. The folder is held by a second thread, and the main
// thread holds an unrelated path to make its own attempt fail at once.
TEST_F(ScriptCaching, ALockedLibraryFolderLeavesTheScriptsUncachedUntilItIsFree)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    SpecReference spec = Fresh();
    const CXString folder(LibraryFolder().c_str());
    const CXString mine((User() + "/elsewhere").c_str());
    ASSERT_TRUE(HolvarLockNativeFileSystem(mine)); // a holder never waits
    // Carries the handshake: 0 at the start, 1 once the other thread holds the folder, 2 when it
    // may let go.
    std::atomic<int> step{0};
    std::thread other([&] {
        ASSERT_TRUE(HolvarLockNativeFileSystem(folder));
        step.store(1);
        while (step.load() != 2)
            std::this_thread::yield();
        HolvarUnlockNativeFileSystem(folder);
    });
    // The pass must not begin before the folder is held, or it would simply succeed.
    while (step.load() != 1)
        std::this_thread::yield();
    ResultsLog log;
    EXPECT_FALSE(Cache(spec, log));
    EXPECT_EQ(Texts(log), std::vector<std::string>{"3 HolvarBaseSpec::CacheScripts> failed to lock output path"});
    EXPECT_FALSE(spec.As<HolvarBaseSpec>()->GetScriptFlags() & HolvarBaseSpec::kScriptsCached);
    step.store(2);
    // Joining first makes sure the folder has been unlocked before the second attempt.
    other.join();
    HolvarUnlockNativeFileSystem(mine);
    ResultsLog again;
    // No fresh spec is needed, because the failed attempt did not set the flag.
    EXPECT_TRUE(Cache(spec, again));
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->GetScriptFlags() & HolvarBaseSpec::kScriptsCached);
}

// Each row gives a configuration and what the spec must derive from it. Nothing is compiled, so
// the named scripts need not exist.
TEST_F(ScriptCaching, ScriptSettingsFromTheConfiguration)
{
    struct Case
    {
        const char* config;
        const char* library;
        const char* className;
        bool core;
        bool read;
    };
    // The library name is lower-cased and ends in ".gsl", while the class name keeps its case and
    // falls back to the script's name: "MyScript.GS" gives "myscript.gsl" and "MyScript". A
    // leading slash marks a core library and is dropped. A class alone counts as no settings, and
    // "script" wins over "scriptlibrary" when both are given.
    const Case cases[] = {
        {"script \"MyScript.GS\"\n", "myscript.gsl", "MyScript", false, true},
        {"scriptlibrary \"Lib/Thing\"\nscriptclass \"Thing2\"\n", "lib/thing.gsl", "Thing2", false, true},
        {"script \"/Core.gs\"\nclass \"Core\"\n", "core.gsl", "Core", true, true},
        {"class \"OnlyClass\"\n", "", "", false, false},
        {"script \"a.gse\"\nscriptlibrary \"b\"\n", "a.gsl", "a", false, true},
    };
    for (const Case& c : cases) {
        SpecReference spec = manager->CreateSpec(KUID(9, 9, 0), nullptr, Config(std::string("kind \"texture\"\n") + c.config));
        HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
        ASSERT_TRUE(base);
        base->ReadScriptSettings();
        EXPECT_STREQ(base->GetScriptLibraryName().TextOrEmpty(), c.library) << c.config;
        EXPECT_STREQ(base->GetScriptClassName().TextOrEmpty(), c.className) << c.config;
        EXPECT_EQ((base->GetScriptFlags() & HolvarBaseSpec::kScriptCoreLibrary) != 0, c.core) << c.config;
        EXPECT_EQ((base->GetScriptFlags() & HolvarBaseSpec::kScriptSettingsRead) != 0, c.read) << c.config;
        // All rows use the same KUID, so the reference and the cache entry are dropped before the
        // next row makes its spec.
        spec.Release();
        manager->UncacheKUID(KUID(9, 9, 0));
    }
}

// The leading slash makes this a core library, for which compiling succeeds without work. The
// folder still holds "test.gs", so the empty results show that the source was left alone and not
// merely absent.
TEST_F(ScriptCaching, ACoreLibraryCompilesNothing)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"/meshobject.gs\"\nclass \"MeshObject\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    SpecReference spec = Fresh();
    ResultsLog log;
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->CompileScripts(log));
    EXPECT_TRUE(Texts(log).empty());
    EXPECT_TRUE(LibraryFiles().empty());
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->CacheScriptsQuietly());
    EXPECT_TRUE(LibraryFiles().empty());
}

TEST_F(ScriptCaching, CompilingChecksTheClassAgainstTheAssetKind)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    {
        // The block limits the record lock to this change, so it is no longer held when the spec
        // is made and compiled.
        AssetRecordLock record = index.LockRecord(kScripted, true);
        record->kindCodes = CXString("TO");
    }
    SpecReference spec = Fresh();
    ResultsLog log;
    EXPECT_FALSE(spec.As<HolvarBaseSpec>()->CompileScripts(log));
    EXPECT_EQ(CountStarting(Texts(log), "3 Script class does not match asset kind (trackside)."), 1u);
    {
        AssetRecordLock record = index.LockRecord(kScripted, true);
        record->kindCodes = CXString("SMO");
    }
    // The same spec and source pass once the record's kind changes, so the class check follows the
    // record at the time of the call and is not remembered from the failed attempt.
    ResultsLog again;
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->CompileScripts(again)) << testing::PrintToString(Texts(again));
}

// Writes the protected form of a text as name (".gse") in the folder.
void WriteProtected(const std::string& folder, const std::string& name, const std::string& text)
{
    // A plain copy is needed first, since the source is loaded from a file and then saved under
    // the protected name.
    WriteFile(folder + "/protect-me.gs", text);
    auto* accessor = new TagFolderAccessor(CXString(folder.c_str()), CXString("t"));
    GSSourceFile source;
    ASSERT_TRUE(source.Load(accessor, CXString("protect-me.gs")));
    // Save gets only a file name and works in the folder of the accessor given to Load, so the
    // accessor is released after it.
    ASSERT_EQ(source.Save(CXString(name.c_str())), CXResultOK);
    accessor->Release();
    // A pass compiles every source in the folder, so a plain copy left behind would add a library
    // and a log line of its own.
    fs::remove(folder + "/protect-me.gs");
}

// The content sum is taken over the readable text, not over the protected bytes on disk, and the
// final 'e' of the name is dropped. The library is therefore the one that the plain "test.gs" with
// the same text would get. The helper asks for "test.gs" as primary, and the protected file
// answers for it.
TEST_F(ScriptCaching, AProtectedSourceIsNamedByItsTextAndItsPlainName)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteProtected(AssetFolder(kScripted), "test.gse", kSource);
    SpecReference spec = Fresh();
    ResultsLog log;
    ASSERT_TRUE(Cache(spec, log)) << testing::PrintToString(Texts(log));
    EXPECT_EQ(LibraryFiles(), std::set<std::string>{LibraryName(kSource, "test.gse")});
    EXPECT_EQ(LibraryName(kSource, "test.gse"), LibraryName(kSource, "test.gs"));
    ASSERT_NE(spec.As<HolvarBaseSpec>()->GetGSClass(), nullptr);
    SpecReference second = Fresh();
    ResultsLog again;
    EXPECT_TRUE(Cache(second, again));
    EXPECT_TRUE(Texts(again).empty()) << testing::PrintToString(Texts(again));
}

// The two files count as one source by name but return 7 and 9, so their content sums differ. The
// pass reports this once as an error and fails, though it still compiles the protected file.
TEST_F(ScriptCaching, APlainAndAProtectedSourceOfOneNameReportTheMismatch)
{
    AddAsset(kScripted, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    WriteFile(AssetFolder(kScripted) + "/test.gs", kSource);
    WriteProtected(AssetFolder(kScripted), "test.gse", "class Tester { public int Value() { return 9; } };\n");
    SpecReference spec = Fresh();
    ResultsLog log;
    EXPECT_FALSE(Cache(spec, log));
    const std::vector<std::string> texts = Texts(log);
    EXPECT_EQ(CountStarting(texts, "3 CRC Mismatch on '"), 1u) << testing::PrintToString(texts);
    EXPECT_EQ(CountStarting(texts, "1 Compiling script 'test.gse'"), 1u);
}

TEST_F(ScriptCaching, IncludedAssetsLendTheirFoldersToTheCompileFromBuild290)
{
    const KUID library(1, 3, 0);
    AddAsset(library, "kind \"library\"\nholvar-build 3.5\nscript \"base\"\nclass \"Base\"\n");
    WriteFile(AssetFolder(library) + "/base.gs", "class Base { public int Value() { return 1; } };\n");
    // "base.gs" lies only in the library asset's folder, so this source compiles only if that
    // folder is searched as well.
    const std::string uses = "include \"base.gs\"\nclass Tester isclass Base { public int More() { return 2; } };\n";
    for (const char* build : {"3.5", "2.89"}) {
        AddAsset(kScripted, std::string("kind \"mesh\"\nholvar-build ") + build +
                                "\nscript \"test\"\nclass \"Tester\"\nscript-include-table\n{\n  0 <kuid:1:3>\n}\n");
        WriteFile(AssetFolder(kScripted) + "/test.gs", uses);
        SpecReference spec = Fresh();
        ResultsLog log;
        const bool compiled = Cache(spec, log);
        if (std::string(build) == "3.5") {
            EXPECT_TRUE(compiled) << testing::PrintToString(Texts(log));
            GSRuntime::GSClass* cls = spec.As<HolvarBaseSpec>()->GetGSClass();
            ASSERT_NE(cls, nullptr);
            EXPECT_TRUE(cls->IsA("Base"));
        } else {
            EXPECT_FALSE(compiled); // below 2.90 the table is not read: base.gs is not found
        }
        // Both rounds use the same source text and so the same library name. Without this the 2.89
        // round could find the library of the 3.5 round and succeed without compiling.
        KOBDeleteScriptCache(kScripted);
    }
}

// Accepts every prebuilt folder it is asked about.
class TrustingCheck final : public HolvarPrebuiltLibraryCheck
{
public:
    bool MayRestore(const KUID&, const CXString&) override { return true; }
};

// Runs the same restore twice, once with the check that is in place by default and once with one
// that agrees to everything. Only the second may copy the file, so the check alone decides.
TEST_F(ScriptCaching, PrebuiltLibrariesAreTakenOnlyWhenTheirCheckAllows)
{
    const std::string storage = Install() + "/Resources/builtin/base/content/asset";
    const std::string prebuilt = Install() + "/Resources/builtin/base/asset-libraries-76401/kuid 1 2/";
    WriteFile(storage + "/config.txt", "kind \"mesh\"\n");
    // The name has the form of a library name but the content is not one, which shows that
    // restoring copies the file without loading it.
    WriteFile(prebuilt + "0123456789abcdef.gsl", "not a library");
    const CXAutoReference<HolvarAssetAccessor> accessor =
        GetHolvarAssetAccessorForLocalFolder(CXString(storage.c_str()), CXString());
    ASSERT_TRUE(accessor);
    // The restore has to find the prebuilt folder from the package root, so an empty root would
    // make the first expectation hold for the wrong reason.
    ASSERT_FALSE(KOBGetPackageRootFolder(accessor.Get()).IsEmpty());
    SpecReference spec = manager->CreateSpec(kScripted, accessor.Get(), Config("kind \"mesh\"\n"));
    fs::create_directories(LibraryFolder());
    spec.As<HolvarBaseSpec>()->RestoreAssetLibrariesFromPrebuilt(CXString(LibraryFolder().c_str()), accessor.Get());
    EXPECT_TRUE(LibraryFiles().empty());
    TrustingCheck trusting;
    HolvarPrebuiltLibraryCheck* previous = HolvarPrebuiltLibraryCheck::Install(&trusting);
    spec.As<HolvarBaseSpec>()->RestoreAssetLibrariesFromPrebuilt(CXString(LibraryFolder().c_str()), accessor.Get());
    // The check is a local object, so the former one must be back in place before this function
    // ends.
    HolvarPrebuiltLibraryCheck::Install(previous);
    EXPECT_EQ(LibraryFiles(), std::set<std::string>{"0123456789abcdef.gsl"});
}

} // namespace
