/*
 * Tests what a base spec derives from its configuration, its KUID and the asset index: build
 * number, file-name base, display texts, file paths, script includes and groups. Specs are
 * obtained in two ways: Make creates one directly from configuration text, while GetSpec loads an
 * asset that the fixture has installed. The HolvarBaseSpec pointers that As returns count no use,
 * so a SpecReference has to stay alive beside them. Some tests change the index or the group table
 * after a first query, to show which answers a spec keeps.
 */
#include "SpecsTestSupport.h"

#include "index/AssetRelationTable.h"
#include "manager/KOBSpecLookup.h"

#include <limits>

namespace {

using specstest::SpecsFixture;

class BaseSpec : public SpecsFixture
{
protected:
    SpecReference Make(const std::string& config, const KUID& kuid = KUID(601, 1, 0))
    {
        // Most cases use the same default KUID, so the spec of the case before is dropped first
        // and each configuration gets a spec of its own.
        manager->UncacheKUID(kuid);
        return manager->CreateSpec(kuid, nullptr, Config(config));
    }
};

TEST_F(BaseSpec, BuildNumbersAndTheFileNameBase)
{
    struct Case
    {
        const char* config;
        int32_t hundredths;
        const char* fileNameBase;
    };
    // From build 2.5 on the base is "default", whatever asset-filename says; at 2.49 it is that
    // name in lower case. Without a build number, a mesh-table or class tag gives 200 and anything
    // else 130. The builds 100 and 0.5 are not accepted and give the same results as a missing
    // number.
    const Case cases[] = {
        {"holvar-build 2.5\nasset-filename \"MyAsset\"\n", 250, "default"},
        {"holvar-build 2.49\nasset-filename \"MyAsset\"\n", 249, "myasset"},
        {"mesh-table\n{\n}\n", 200, ""},
        {"class \"X\"\n", 200, ""},
        {"name \"plain\"\n", 130, ""},
        {"holvar-build 100\nscriptclass \"X\"\n", 200, ""},
        {"holvar-build 0.5\n", 130, ""},
        {"holvar-build 3.6\n", 360, "default"},
    };
    for (const Case& c : cases) {
        SpecReference spec = Make(c.config);
        HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
        ASSERT_TRUE(base) << c.config;
        EXPECT_EQ(base->GetBuildHundredths(), c.hundredths) << c.config;
        EXPECT_STREQ(base->GetFileNameBase().Text(), c.fileNameBase) << c.config;
    }
    // 3.6 has no exact float value, so the limit is tested from both sides: the build must be at
    // least 3.6 and not below it, and 360 hundredths but not 361.
    SpecReference spec = Make("holvar-build 3.6\n");
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->IsBuildAtLeast(3.6f));
    EXPECT_FALSE(spec.As<HolvarBaseSpec>()->IsBuildBelow(3.6f));
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->IsBuildBelow(3.61f));
    EXPECT_TRUE(spec.As<HolvarBaseSpec>()->IsBuildAtLeastHundredths(360));
    EXPECT_FALSE(spec.As<HolvarBaseSpec>()->IsBuildAtLeastHundredths(361));
    // Without a configuration: 1.3, no kind, no file-name base.
    SpecReference bare = manager->CreateSpec(KUID(601, 2, 0), nullptr, TagContainer());
    ASSERT_TRUE(bare.As<HolvarBaseSpec>());
    EXPECT_EQ(bare.As<HolvarBaseSpec>()->GetBuildHundredths(), 130);
    // The kind name is null here, not merely empty.
    EXPECT_TRUE(bare->GetKindName().IsNull());
    EXPECT_STREQ(bare->GetFileNameBase().Text(), "");
}

// Ordinary builds keep their hundredths; a build from outside past the range
// is the nearest end of it and one that is not a number is 0.
TEST(BaseSpecBuild, BuildHundredthsOfAnyNumberStayWithinTheirRange)
{
    struct Case
    {
        float build;
        int32_t hundredths;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // -1.0 gives -99, which is what adding a half to -100 and cutting toward zero yields.
    // Converting a float outside the range of int32_t, or a NaN, is undefined in C++, so those
    // inputs need the fixed results listed here.
    for (const Case& c : {Case{2.59f, 259}, Case{3.5f, 350}, Case{4.6f, 460}, Case{1.0f, 100}, Case{0.0f, 0},
                          Case{-1.0f, -99}, Case{8.19855e20f, INT32_MAX}, Case{inf, INT32_MAX},
                          Case{-inf, INT32_MIN}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(HolvarBaseSpec::BuildHundredths(c.build), c.hundredths) << c.build;
    }
}

TEST_F(BaseSpec, ALoadedSpecNamesItsKUIDAndIsNamedByIt)
{
    const KUID kuid(601, 7, 0);
    AddAsset(kuid, "kind \"scenery\"\n");
    // The empty reference gives the null KUID, so callers needn't test it first.
    EXPECT_EQ(KOBGetSpecKUID(SpecReference()), KUID::Null());
    // Not loaded yet: the KUID alone.
    EXPECT_STREQ(kuid.ToDisplayString().Text(), "<kuid:601:7>");
    SpecReference spec = Make("name \"x\"\n", kuid);
    ASSERT_TRUE(spec);
    EXPECT_EQ(KOBGetSpecKUID(spec), kuid);
    // The display text changes only because the spec is now loaded, so the reference must still be
    // held here. The quoted name is not the "x" of the configuration passed to Make.
    EXPECT_STREQ(kuid.ToDisplayString().Text(), "<kuid:601:7> \"Asset 7\"");
    EXPECT_STREQ(KUID(601, 8, 0).ToDisplayString().Text(), "<kuid:601:8>");
}

TEST(BaseSpecPaths, MakeFilePath)
{
    struct Case
    {
        const char* name;
        const char* suffix;
        const char* out;
    };
    // Names are lowered, backslashes become slashes, one leading slash is dropped and the suffix
    // is added. An empty result means refusal: a second leading slash, a colon, a control
    // character, or a component that is exactly "." or "..". Dots within a longer component are
    // fine, so "art/..x/y" passes.
    const Case cases[] = {
        {"/Meshes/Body.IM", ".texture", "meshes/body.im.texture"},
        {"//Twice", nullptr, ""},
        {"\\\\server\\share", nullptr, ""},
        {"C:/Windows/x.texture", nullptr, ""},
        {"../other/x.texture", nullptr, ""},
        {"art/../../x.texture", nullptr, ""},
        {"art\\..\\x", nullptr, ""},
        {"art/..", nullptr, ""},
        {"art/..x/y", nullptr, "art/..x/y"},
        {"./x.im", nullptr, ""},
        {"art/./x.im", nullptr, ""},
        {"art/x.im:stream", nullptr, ""},
        {"art/x\tim", nullptr, ""},
        {"art/x..", ".texture", "art/x...texture"},
        {"\\Dir\\File", nullptr, "dir\\file"},
        {"Plain", nullptr, "plain"},
        {"", ".gs", ".gs"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(HolvarBaseSpec::MakeFilePath(c.name, c.suffix).Text(), c.out) << c.name;
    // A null name gives nothing even with a suffix, whereas an empty name above gives the suffix
    // alone.
    EXPECT_TRUE(HolvarBaseSpec::MakeFilePath(nullptr, ".x").IsEmpty());
}

TEST_F(BaseSpec, DescriptionsQuoteTheDisplayName)
{
    // No asset is installed under this KUID, so there is no display name and the quotes stay
    // empty.
    SpecReference unnamed = Make("kind \"mesh\"\n", KUID(601, 5, 0));
    EXPECT_STREQ(unnamed.As<HolvarBaseSpec>()->GetDescription().Text(), "<kuid:601:5> \"\"");
    AddAsset(KUID(601, 6, 3), "kind \"mesh\"\n");
    SpecReference named = manager->GetSpec(KUID(601, 6, 3), nullptr, true, nullptr);
    ASSERT_TRUE(named);
    // A KUID with a version other than 0 is written in the kuid2 form, with the version last.
    EXPECT_STREQ(named.As<HolvarBaseSpec>()->GetDescription().Text(), "<kuid2:601:6:3> \"Asset 6\"");
}

TEST_F(BaseSpec, ScriptIncludesAreReadFromBuild290)
{
    const std::string table = "script-include-table\n{\n  a <kuid:7:1>\n  b <kuid:7:2>\n}\n";
    KUIDSet below;
    // The temporary reference lives until the end of the full statement, so the spec stays in use
    // throughout the call. Build 2.89 is 289 hundredths, one short of the limit, and the table is
    // ignored.
    Make("holvar-build 2.89\n" + table).As<HolvarBaseSpec>()->CollectScriptIncludes(below);
    EXPECT_TRUE(below.IsEmpty());
    KUIDSet from;
    Make("holvar-build 2.9\n" + table).As<HolvarBaseSpec>()->CollectScriptIncludes(from);
    EXPECT_EQ(from, (KUIDSet{KUID(7, 1, 0), KUID(7, 2, 0)}));
}

TEST_F(BaseSpec, GroupsComeFromTheIndexOnFirstUse)
{
    const KUID asset(601, 10, 0);
    const KUID other(601, 11, 0);
    const KUID groupA(601, 20, 0);
    const KUID groupB(601, 21, 0);
    const KUID parent(601, 30, 0);
    AddAsset(asset, "kind \"mesh\"\n");
    AddAsset(other, "kind \"mesh\"\n");
    AddAsset(groupA, "kind \"mesh\"\n");
    AddAsset(groupB, "kind \"mesh\"\n");
    AssetRelationTable::Groups().SetRelations(asset, KUIDSet{groupA});
    AssetRelationTable::Groups().SetRelations(other, KUIDSet{groupA, groupB});
    AssetRelationTable::Groups().SetRelations(groupA, KUIDSet{parent});
    SpecReference a = manager->GetSpec(asset, nullptr, true, nullptr);
    SpecReference b = manager->GetSpec(other, nullptr, true, nullptr);
    ASSERT_TRUE(a && b);
    HolvarBaseSpec* first = a.As<HolvarBaseSpec>();
    // This first query fetches the groups from the table, and the spec keeps them from then on.
    EXPECT_TRUE(first->IsInGroup(groupA));
    EXPECT_FALSE(first->IsInGroup(groupB));
    EXPECT_TRUE(first->IsInAnyGroup(KUIDSet{groupB, groupA}));
    // Both assets are in groupA, and groupA is itself in parent, so the answer is true. For groupB
    // it is false: the shared groupA does not belong to it, even though the second asset does.
    EXPECT_TRUE(first->SharesGroupInGroup(b.As<HolvarBaseSpec>(), parent));
    EXPECT_FALSE(first->SharesGroupInGroup(b.As<HolvarBaseSpec>(), groupB));
    // Later changes of the index are not seen by this spec.
    AssetRelationTable::Groups().SetRelations(asset, KUIDSet{groupB});
    EXPECT_TRUE(first->IsInGroup(groupA));
    // The table is reached through a static function and outlives the test, so its relations are
    // emptied for the tests that follow.
    AssetRelationTable::Groups().SetRelations(asset, KUIDSet{});
    AssetRelationTable::Groups().SetRelations(other, KUIDSet{});
    AssetRelationTable::Groups().SetRelations(groupA, KUIDSet{});
}

TEST_F(BaseSpec, LocallyModifiedIsAskedOnceAndBaseContentEveryTime)
{
    const KUID kuid(601, 40, 0);
    AddAsset(kuid, "kind \"mesh\"\n");
    SpecReference spec = manager->GetSpec(kuid, nullptr, true, nullptr);
    HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->IsLocallyModified()); // a local copy
    EXPECT_FALSE(base->IsBaseContent());
    {
        // The block ends the record lock before the spec is queried again.
        AssetRecordLock record = index.LockRecord(kuid, true);
        record->localPath = Zel::String("");
        // The other status bits are kept; the cast is needed because the | works on int.
        record->status1 = uint8_t(record->status1 | AssetIndexRec::kInBaseContentSet);
    }
    // The record no longer has a local path, but the first answer was kept. IsBaseContent reads
    // the record anew and so changes from false to true.
    EXPECT_TRUE(base->IsLocallyModified());
    EXPECT_TRUE(base->IsBaseContent());
}

} // namespace
