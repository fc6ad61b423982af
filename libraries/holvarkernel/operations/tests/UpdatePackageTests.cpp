/*
 * Runs KOBUpdatePackage on package folders built on disk and checks its answer, its log, the saved
 * manifest and the copied script libraries. The fixture opens a real asset database but swaps the
 * script compiler for a fake, which writes library files into the asset's cache folder, where the
 * update picks them up. A test first tells the fake which KUIDs have scripts or fail, then builds
 * a package, runs the update and reads the folder back. The tests use 76401 as the build being
 * updated and 76400 as another build that must survive.
 */
#include "PackageTestSupport.h"
#include "ThreeAssetFixture.h"

#include "folders/KOBDatabaseFolders.h"
#include "kuid/KUIDSet.h"
#include "maintenance/KOBCompileAsset.h"
#include "maintenance/KOBUpdatePackage.h"
#include "packages/KOBPackageFiles.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace packagetest;

// Compiles by writing a library for the assets it is told to.
class FakeCompileSpec : public KOBCompileSpec
{
public:
    FakeCompileSpec(std::function<bool(ResultsLog&)> compile) : m_compile(std::move(compile)) {}
    bool CompileScripts(ResultsLog& log) override { return m_compile(log); }
    bool CheckScripts() override { return true; }

private:
    std::function<bool(ResultsLog&)> m_compile;
};

class FakeCompile : public KOBScriptCompileServices
{
public:
    bool WaitForScriptSystem() override { return true; }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID& kuid, HolvarAssetAccessor*) override
    {
        // The lambda runs when the spec compiles, not when it is created, so the compiled list
        // counts real compile runs in their order. It takes the KUID by value because the caller's
        // reference may be gone by then, but it keeps a plain pointer to this fake, which must
        // therefore outlive its specs.
        return std::make_unique<FakeCompileSpec>([this, kuid](ResultsLog& log) {
            compiled.push_back(kuid);
            // Tested before the scripted set, so a KUID in both sets fails and writes no library.
            if (failing.Contains(kuid)) {
                log.AddMessage(3, "script.gs(1) : syntax error");
                return false;
            }
            // An asset in neither set still compiles with success but leaves no file, which is how
            // a test gets an asset without scripts.
            if (scripted.Contains(kuid))
                WriteFile(std::string(KOBGetAssetLibraryCacheFolder(kuid, true).View()) + "/script.gsl",
                          "library of " + std::string(kuid.ToString().TextOrEmpty()));
            return true;
        });
    }

    KUIDSet scripted;
    KUIDSet failing;
    std::vector<KUID> compiled;
};

// A real database holding the three fixture assets.
class UpdatePackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_database.Ready());
        // Install hands back the services it replaces; TearDown puts them back, since the fake
        // dies with the fixture.
        m_previous = KOBScriptCompileServices::Install(&m_compile);
    }
    void TearDown() override { KOBScriptCompileServices::Install(m_previous); }

    // A package folder whose manifest lists the KUIDs.
    std::string Package(const char* name, const std::vector<KUID>& kuids, int32_t thisBuild,
                        const char* kind = "content-package")
    {
        const std::string folder = std::string(KOBGetLocationFolder("packages").View()) + "/" + name;
        fs::create_directories(folder);
        TagContainer manifest = TagContainer::MakeNew();
        manifest.SetString(N("kind"), Zel::PString(kind));
        manifest.SetString(N("target-platform"), Zel::PString("desktop"));
        TagContainer versions = TagContainer::MakeNew();
        // Build 76400 is listed in each package, so a test can see that the update leaves other
        // builds' entries alone.
        versions.SetInt(N("76400"), 1);
        // A negative value leaves the tag for this build out altogether, while 0 writes it with
        // the value 0; a finished update turns it into 1.
        if (thisBuild >= 0)
            versions.SetInt(N("76401"), thisBuild);
        manifest.SetSoup(N("target-build-versions"), versions);
        TagContainer assets = TagContainer::MakeNew();
        for (const KUID& kuid : kuids) {
            TagContainer entry = TagContainer::MakeNew();
            entry.SetKUID(N("kuid"), kuid);
            // Each entry gets a fresh numeric tag, so a KUID passed twice gives two entries
            // instead of one overwriting the other.
            assets.SetSoup(assets.GetUnusedNumericName(), entry);
        }
        manifest.SetSoup(N("assets"), assets);
        EXPECT_TRUE(manifest.SaveToFile(Folder(folder).Get(), CXString("manifest.chump"), "chump"));
        return folder;
    }

    // Loads the manifest from disk each time, so a test sees what the update saved and not the
    // container that Package built.
    TagContainer Manifest(const std::string& folder)
    {
        TagContainer manifest = TagContainer::MakeNew();
        EXPECT_TRUE(manifest.LoadFromFile(Folder(folder).Get(), CXString("manifest.chump"), "chump"));
        return manifest;
    }

    vosktest::ThreeAssetDatabase m_database;
    FakeCompile m_compile;
    KOBScriptCompileServices* m_previous = nullptr;
};

const KUID kShed(400, 101, 0);
const KUID kPlatform(400, 102, 1);
const KUID kFaulty(400, 103, 0);

TEST_F(UpdatePackage, AddsThisBuildsLibrariesAndCachedConfigurations)
{
    const KUID scripted = kShed;
    const KUID plain = kPlatform;
    m_compile.scripted.Insert(scripted);
    // The scripted asset stands first and last: three entries, but two compiles are expected, in
    // the order of first appearance.
    const std::string folder = Package("mine", {scripted, plain, scripted}, 0);

    ResultsLog log;
    ASSERT_TRUE(KOBUpdatePackage(CXString(folder.c_str()), log)) << Dump(log);
    EXPECT_EQ(log.GetEntryCount(), 0u) << Dump(log);
    // Each asset compiled once, although the manifest lists one twice.
    EXPECT_EQ(m_compile.compiled, (std::vector<KUID>{scripted, plain}));

    const TagContainer manifest = Manifest(folder);
    EXPECT_EQ(manifest.GetSoup(N("target-build-versions")).GetInt(N("76401"), 0), 1);
    EXPECT_EQ(manifest.GetSoup(N("target-build-versions")).GetInt(N("76400"), 0), 1);
    // The cached configurations are filed by build number first and by KUID below that.
    const TagContainer cache = manifest.GetSoup(N("cache")).GetSoup(N("76401"));
    ASSERT_FALSE(cache.IsNull());
    EXPECT_TRUE(cache.HasTag(N(scripted.ToString().TextOrEmpty())));
    EXPECT_TRUE(cache.HasTag(N(plain.ToString().TextOrEmpty())));

    // The build number is part of the folder name. Below it each asset's folder uses the spaced
    // form of the KUID, unlike the cache tags above, which use the ToString form.
    const std::string libraries = folder + "/asset-libraries-76401";
    const std::string spaced(scripted.ToSpacedText().Text());
    EXPECT_EQ(ReadFile(libraries + "/" + spaced + "/script.gsl"),
              "library of " + std::string(scripted.ToString().TextOrEmpty()));
    EXPECT_FALSE(fs::exists(libraries + "/" + std::string(plain.ToSpacedText().Text()))) << "no scripts, no copy";

    // A second update finds this build there.
    ResultsLog again;
    // Finding the build already there is not a failure: the answer stays true and the log gets one
    // entry of level 1.
    EXPECT_TRUE(KOBUpdatePackage(CXString(folder.c_str()), again));
    ASSERT_EQ(again.GetEntryCount(), 1u);
    EXPECT_EQ(CountEntries(again, 1, "Output package already contains compiled script libraries for this build."), 1);
}

TEST_F(UpdatePackage, RefusesWhatIsNoPackageAndStopsAtAnUnknownAssetWithItsManifestUnchanged)
{
    const KUID known = kShed;
    const KUID unknown(400, 9999, 0);
    // The known asset comes first on purpose. That nothing is compiled below shows that an unknown
    // KUID stops the update before the first compile, not merely when its own turn comes.
    const std::string folder = Package("partial", {known, unknown}, -1);
    const std::string before = ReadFile(folder + "/manifest.chump");
    ResultsLog log;
    EXPECT_FALSE(KOBUpdatePackage(CXString(folder.c_str()), log));
    ASSERT_EQ(log.GetEntryCount(), 1u) << Dump(log);
    EXPECT_EQ(
        CountEntries(log, 3,
                     ("Failed to retrieve asset record for " + std::string(unknown.ToString().TextOrEmpty())).c_str()),
        1);
    EXPECT_TRUE(m_compile.compiled.empty());
    // Compares the whole file text, so even a rewrite with the same meaning but other bytes would
    // fail.
    EXPECT_EQ(ReadFile(folder + "/manifest.chump"), before);
    EXPECT_FALSE(fs::exists(folder + "/asset-libraries-76401"));

    // A manifest of another kind and a folder without a manifest give the same message; only a
    // folder that does not exist gets its own. The first row's package is written to disk while
    // this table is being initialised.
    const struct
    {
        std::string path;
        const char* error;
    } cases[] = {
        {Package("precache", {known}, 0, "precache-data-package"), "Unable to read package manifest."},
        {std::string(KOBGetLocationFolder("packages").View()) + "/absent",
         "No content package exists at specified output path."},
        {m_database.Temp() / "not-a-package", "Unable to read package manifest."},
    };
    // Must exist before the loop runs, or the last row would test a missing folder, just as the
    // row before it does.
    fs::create_directories(m_database.Temp() / "not-a-package");
    for (const auto& c : cases) {
        ResultsLog refused;
        EXPECT_FALSE(KOBUpdatePackage(CXString(c.path.c_str()), refused)) << c.path;
        ASSERT_EQ(refused.GetEntryCount(), 1u) << Dump(refused);
        EXPECT_EQ(CountEntries(refused, 3, c.error), 1) << c.path;
    }
}

TEST_F(UpdatePackage, AFailedCompileIsReportedAndTheUpdateGoesOn)
{
    const KUID broken = kFaulty;
    const KUID fine = kPlatform;
    m_compile.failing.Insert(broken);
    m_compile.scripted.Insert(fine);
    // The failing asset is listed first, so the library of the second one proves that the loop
    // went on.
    const std::string folder = Package("mixed", {broken, fine}, 0);
    ResultsLog log;
    EXPECT_TRUE(KOBUpdatePackage(CXString(folder.c_str()), log));
    EXPECT_EQ(CountEntries(log, 3, "script.gs(1) : syntax error"), 1) << Dump(log);
    EXPECT_EQ(
        CountEntries(
            log, 3,
            ("Unable to compile " + std::string(broken.ToString().TextOrEmpty()) + " in package \"mixed\"").c_str()),
        1)
        << Dump(log);
    // One error comes from the compile itself and one from the update, which names the asset and
    // the package.
    EXPECT_EQ(log.GetErrorCount(), 2);
    // The build is marked as present even though one of its assets did not compile.
    EXPECT_EQ(Manifest(folder).GetSoup(N("target-build-versions")).GetInt(N("76401"), 0), 1);
    EXPECT_TRUE(fs::exists(folder + "/asset-libraries-76401/" + std::string(fine.ToSpacedText().Text())));
}

} // namespace
