#include "KindsDatabaseFixture.h"
#include "MapKindsTestSupport.h"
#include "ScriptCompileSupport.h"

#include "assetapi/KOBAssetData.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "objects/MapKindSpec.h"
#include "signals/MOSignalAssetSpec.h"
#include "trackside/MOTracksideAssetSpec.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace kindstest;

namespace {

// A core library of the classes the kinds' scripts stand on: one class with
// per-session properties, one without (a library of its own, so that no
// other test's libraries of the same source stand in for it).
constexpr const char* kCoreClasses = R"(
class PropertyObject {};
class Holding isclass PropertyObject {};
class Plain {};
)";

// The kinds' specs, each to name the core library and a class of it;
// industries always keep profile data (their process state).
const struct
{
    const char* config;
    bool always;
} kKinds[] = {
    {"kind \"scenery\"\ntrackside 3\n", false},
    {"kind \"mosignal\"\n", false},
    {"kind \"mojunction\"\n", false},
    {"kind \"mocrossing\"\n", false},
    {"kind \"turntable\"\n", false},
    {"kind \"buildable\"\n", false},
    {"kind \"industry\"\n", true},
    {"kind \"fixedtrack\"\n", false},
    {"kind \"trackcircuitdetector\"\n", false},
};

class NoMeshes final : public MeshPrecacheSubject
{
public:
    bool GetMesh(uint32_t, Mesh&) override { return false; }
};

// The script system's ready mark as the test sets it, as it was afterwards.
class ScriptSystemMark
{
public:
    explicit ScriptSystemMark(bool up) : m_was(IsScriptSystemReady()) { Set(up); }
    ~ScriptSystemMark() { Set(m_was); }
    static void Set(bool up)
    {
        if (up)
            SignalScriptSystemReady(true);
        else
            ResetScriptSystemReady();
    }

private:
    bool m_was;
};

TagContainer Cached(const KUID& kuid)
{
    return KOBGetCachedAssetSoup(kuid, MapKindSpec::kCacheKey, false);
}

// The ".gsl" files of a library folder (none when it does not exist).
std::vector<std::filesystem::path> CompiledLibraries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".gsl")
            found.push_back(entry.path());
    return found;
}

HolvarBaseSpec& Base(const SpecReference& spec)
{
    return *spec.As<HolvarBaseSpec>();
}

} // namespace

// Every kind's precache sets per-session profile data (bit 25) when its
// class derives from "PropertyObject" and keeps the answer for the asset;
// while the class is not known (the script system not up) it writes
// nothing, and a later precache fills it in.
TEST(KindProfileData, EveryKindsPrecacheKeepsWhetherItsClassIsAPropertyObject)
{
    vosktest::ScriptLibraries core("kindprofile", {{"kindcore.gs", kCoreClasses}}, {}, {"kindcore"});
    ScriptSystemMark mark(false);
    SpecMaker specs;
    NoMeshes subject;
    for (const auto& k : kKinds) {
        const std::string kind = k.config;
        for (const char* cls : {"Holding", "Plain"}) {
            SCOPED_TRACE(kind + cls);
            const bool holding = std::string(cls) == "Holding" || k.always;
            const SpecReference spec = specs.Make(kind + "script \"/kindcore.gs\"\nclass \"" + cls + "\"\n");
            MapKindSpec* kindSpec = MapKindSpec::Of(spec);
            MeshObjectSpecMixin* meshes = MeshObjectSpecMixin::Of(spec);
            ASSERT_NE(kindSpec, nullptr);
            ASSERT_NE(meshes, nullptr);
            const KUID kuid = spec.Get()->GetKUID();
            EXPECT_FALSE(KOBHasCachedAssetSoup(kuid, MapKindSpec::kCacheKey)) << "not known before the scripts are up";
            EXPECT_EQ(kindSpec->HasFlagBit(MapKindBase::kBitProfileData), k.always);
            EXPECT_EQ(Base(spec).GetScriptFlags() & HolvarBaseSpec::kScriptClassResolved, 0) << "left unresolved";

            ScriptSystemMark::Set(true);
            EXPECT_TRUE(meshes->PrecacheKindData(subject));
            EXPECT_EQ(kindSpec->HasFlagBit(MapKindBase::kBitProfileData), holding);
            const TagContainer cached = Cached(kuid);
            ASSERT_TRUE(cached.IsAssigned() && !cached.IsNull());
            ASSERT_TRUE(cached.HasTag(TagContainer::MakeTagName("has-profile-data")));
            EXPECT_EQ(cached.GetBool(TagContainer::MakeTagName("has-profile-data"), !holding), holding);

            // A later run's spec of the asset takes the answer from the cache
            // while the script system is still starting.
            ScriptSystemMark::Set(false);
            if (kind == "kind \"mosignal\"\n") {
                MOSignalAssetSpec again(kuid, nullptr, spec.Get()->GetConfig());
                again.Init();
                EXPECT_EQ(again.HasFlagBit(MapKindBase::kBitProfileData), holding);
                EXPECT_EQ(again.GetScriptFlags() & HolvarBaseSpec::kScriptClassResolved, 0);
            }
        }
    }
}

// An asset whose own script is not compiled yet loads (and precaches, on the
// precache world's thread) without compiling it: the precache leaves the
// script to whoever compiles it (the validate command names the compile in
// its report) and writes no answer for the asset. Once the script is
// compiled, the next precache keeps the answer.
TEST_F(KindsDatabaseTest, AScriptedAssetsPrecacheNeverCompilesItsScript)
{
    ScriptSystemMark mark(true);
    vosktest::SpecAssetDatabase::ForgetAsset(kScriptedGate);
    const SpecReference spec = Find(kScriptedGate, nullptr);
    ASSERT_TRUE(spec);
    MeshObjectSpecMixin* meshes = MeshObjectSpecMixin::Of(spec);
    ASSERT_NE(meshes, nullptr);
    EXPECT_TRUE(KOBHasCachedAssetSoup(kScriptedGate, ".meshobject")) << "the precache ran";
    HolvarBaseSpec& base = Base(spec);
    EXPECT_EQ(base.GetScriptFlags() & (HolvarBaseSpec::kScriptsCached | HolvarBaseSpec::kScriptClassResolved), 0)
        << "nothing compiled or resolved";
    const std::string libraries = KOBGetAssetLibraryCacheFolder(kScriptedGate, false).Text();
    EXPECT_TRUE(CompiledLibraries(libraries).empty()) << libraries;
    EXPECT_FALSE(KOBHasCachedAssetSoup(kScriptedGate, MapKindSpec::kCacheKey));
    EXPECT_FALSE(MapKindSpec::Of(spec)->HasFlagBit(MapKindBase::kBitProfileData));

    ASSERT_TRUE(base.CacheScriptsQuietly());
    meshes->RequestPrecache();
    meshes->PrecacheNow();
    EXPECT_TRUE(MapKindSpec::Of(spec)->HasFlagBit(MapKindBase::kBitProfileData));
    const TagContainer cached = Cached(kScriptedGate);
    ASSERT_TRUE(cached.IsAssigned() && !cached.IsNull());
    EXPECT_TRUE(cached.GetBool(TagContainer::MakeTagName("has-profile-data"), false));
}

// A later run's spec of an asset whose script an earlier run compiled finds
// the compiled library beside its source: with no cached answer its Init
// keeps one without compiling.
TEST_F(KindsDatabaseTest, ALaterRunFindsTheScriptCompiledByAnEarlierOne)
{
    ScriptSystemMark mark(true);
    // The earlier run's own spec, which compiles the script now.
    vosktest::SpecAssetDatabase::ForgetAsset(kScriptedGate);
    const SpecReference spec = Find(kScriptedGate, nullptr);
    ASSERT_TRUE(spec);
    ASSERT_TRUE(Base(spec).CacheScriptsQuietly());
    HolvarAssetAccessor* accessor = spec.Get()->GetAccessor();
    const TagContainer config = KOBGetAssetConfig(kScriptedGate);

    AssetIndex::Global().ForgetCachedAssetData(kScriptedGate);
    MOTracksideAssetSpec later(kScriptedGate, accessor, config);
    later.Init();
    EXPECT_TRUE(later.HasFlagBit(MapKindBase::kBitProfileData));
    EXPECT_EQ(later.GetScriptFlags() & HolvarBaseSpec::kScriptsCached, 0) << "found, not compiled";
    const TagContainer cached = Cached(kScriptedGate);
    ASSERT_TRUE(cached.IsAssigned() && !cached.IsNull());
    EXPECT_TRUE(cached.GetBool(TagContainer::MakeTagName("has-profile-data"), false));

    // Once the compiled libraries are gone (a cleared cache folder) the
    // class is not known again, and Init compiles nothing to learn it.
    AssetIndex::Global().ForgetCachedAssetData(kScriptedGate);
    const std::filesystem::path libraries = KOBGetAssetLibraryCacheFolder(kScriptedGate, false).Text();
    ASSERT_FALSE(CompiledLibraries(libraries).empty());
    for (const std::filesystem::path& library : CompiledLibraries(libraries))
        std::filesystem::remove(library);
    MOTracksideAssetSpec cleared(kScriptedGate, accessor, config);
    cleared.Init();
    EXPECT_FALSE(cleared.HasFlagBit(MapKindBase::kBitProfileData));
    EXPECT_TRUE(CompiledLibraries(libraries).empty());
    EXPECT_FALSE(KOBHasCachedAssetSoup(kScriptedGate, MapKindSpec::kCacheKey));
}
