/*
 * Checks the free KOB functions that work on the process-wide asset index and relation table:
 * cached soups, script lookup, dependency closure and obsoletion. Results come back through return
 * values, output sets and the index's dirty flags and generation counter. Because that state is
 * global, the fixture empties it before and after each test, so a test must record the data it
 * needs itself.
 */
#include "assetapi/KOBAssetData.h"

#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

class AssetData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AssetRelationTable::Dependencies().Clear();
    }
    void TearDown() override
    {
        AssetRelationTable::Dependencies().Clear();
        AssetIndex::Global().Reset();
    }
};

KUIDSet SetOf(std::initializer_list<KUID> kuids)
{
    KUIDSet set;
    for (const KUID& kuid : kuids)
        set.Insert(kuid);
    return set;
}

} // namespace

TEST_F(AssetData, CachedSoupsAreCopiedMergedAndOnlyARealChangeMarks)
{
    const KUID kuid(3, 4, 0);
    AssetIndex& index = AssetIndex::Global();
    // Drains marks left by the setup, so a cached-data flag seen later can only come from the
    // calls below.
    index.TakeDirtyFlags();
    EXPECT_TRUE(KOBGetCachedAssetSoup(kuid, "vehicle", false).IsNull());
    EXPECT_FALSE(KOBHasCachedAssetSoup(kuid, "vehicle"));
    EXPECT_EQ(index.GetDirtyFlags() & AssetIndex::kDirtyCachedData, 0u);

    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(Name("mass"), 12);
    KOBMergeCachedAssetSoup(kuid, "vehicle", soup);
    // Taking the flags also clears them. The next check relies on this: a mark left over from the
    // first merge would look like one made by the equal soup.
    EXPECT_NE(index.TakeDirtyFlags() & AssetIndex::kDirtyCachedData, 0u);
    EXPECT_TRUE(KOBHasCachedAssetSoup(kuid, "vehicle"));
    // An equal soup changes and marks nothing.
    KOBMergeCachedAssetSoup(kuid, "vehicle", soup);
    EXPECT_EQ(index.TakeDirtyFlags() & AssetIndex::kDirtyCachedData, 0u);

    TagContainer more = TagContainer::MakeNew();
    more.SetInt(Name("length"), 20);
    // A merge adds to what is stored: mass 12 must survive although this soup holds only length
    // 20.
    KOBMergeCachedAssetSoup(kuid, "vehicle", more);
    TagContainer copy = KOBGetCachedAssetSoup(kuid, "vehicle", false);
    EXPECT_EQ(copy.GetInt(Name("mass"), 0), 12);
    EXPECT_EQ(copy.GetInt(Name("length"), 0), 20);
    // The copy is the caller's own.
    copy.SetInt(Name("mass"), 99);
    EXPECT_EQ(KOBGetCachedAssetSoup(kuid, "vehicle", false).GetInt(Name("mass"), 0), 12);
}

TEST_F(AssetData, ScriptsNamedByConfigs)
{
    struct Case
    {
        const char* script;
        const char* library;
        const char* klass;
        const char* path;
        const char* name;
        bool result;
    };
    // The path is lower-cased and ends in .gs, whatever ending was given, while the name keeps its
    // case. "Scripts/Loco.txt" gives the path "scripts/loco.gs" and the name "Loco". A class
    // without a script or library still fills in the name, but the result is false.
    const Case cases[] = {
        {"MyEngine", nullptr, nullptr, "myengine.gs", "MyEngine", true},
        {"Scripts/Loco.txt", nullptr, nullptr, "scripts/loco.gs", "Loco", true},
        {nullptr, "Lib.GS", "LibClass", "lib.gs", "LibClass", true},
        {nullptr, nullptr, "Lonely", "", "Lonely", false},
    };
    for (const Case& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        if (c.script)
            config.SetString(Name("script"), Zel::PString(c.script));
        if (c.library)
            config.SetString(Name("scriptlibrary"), Zel::PString(c.library));
        if (c.klass)
            config.SetString(Name("class"), Zel::PString(c.klass));
        CXString path;
        CXString name;
        EXPECT_EQ(KOBGetScriptFromConfig(config, path, name), c.result) << c.path;
        EXPECT_EQ(std::string(path.View()), c.path);
        EXPECT_EQ(std::string(name.View()), c.name);
    }
    CXString path;
    CXString name;
    // A default-constructed container, unlike the empty one from MakeNew(), stands for having no
    // config at all.
    EXPECT_FALSE(KOBGetScriptFromConfig(TagContainer(), path, name));
}

TEST_F(AssetData, DependencyClosureEndsOnACycle)
{
    const KUID a(1, 1, 0), b(1, 2, 0), c(1, 3, 0), d(1, 4, 0);
    // The chain runs a to b to c and back to a, with d as a way out. A walk that did not remember
    // visited KUIDs would never end.
    AssetRelationTable::Dependencies().SetRelations(a, SetOf({b}));
    AssetRelationTable::Dependencies().SetRelations(b, SetOf({c}));
    AssetRelationTable::Dependencies().SetRelations(c, SetOf({a, d}));
    KUIDSet in = SetOf({a});
    KUIDSet out;
    ASSERT_TRUE(KOBGetDependencyClosure(in, out));
    // The closure uses up its input set; the starting KUID a reappears in the output.
    EXPECT_TRUE(in.IsEmpty());
    EXPECT_TRUE(out == SetOf({a, b, c, d}));

    KUIDSet direct;
    // Direct dependencies stop after one step: c yields a and d, but not b, which is reachable
    // only through a.
    KOBGetAssetDependencies(c, direct);
    EXPECT_TRUE(direct == SetOf({a, d}));
    KUIDSet none;
    KOBGetAssetDependencies(KUID::Null(), none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(AssetData, ObsoletionFamiliesAndResolution)
{
    const KUID old(5, 10, 0), mid(5, 10, 1), newest(5, 10, 2);
    // An asset recorded as replaced by itself must still resolve to itself, not loop.
    KOBRecordObsoletion(old, old);
    KOBRecordObsoletion(KUID::Null(), newest);
    EXPECT_EQ(KOBResolveObsoletion(old), old);
    const uint32_t before = AssetIndex::ObsoletionGeneration();
    // Two single steps form the chain 10:0 to 10:1 to 10:2, so resolving the oldest has to follow
    // both.
    KOBRecordObsoletion(old, mid);
    KOBRecordObsoletion(mid, newest);
    EXPECT_NE(AssetIndex::ObsoletionGeneration(), before);
    EXPECT_EQ(KOBResolveObsoletion(old), newest);
    // Nothing of it is installed: the local resolution keeps the KUID.
    EXPECT_EQ(KOBResolveLocalObsoletion(old), old);
    KUIDSet family;
    KOBGetObsoletionFamily(old, family);
    EXPECT_TRUE(family.Contains(old));
    EXPECT_TRUE(family.Contains(mid));
    EXPECT_TRUE(family.Contains(newest));
    KUIDSet set = SetOf({old, KUID(9, 9, 0)});
    // Resolves the set in place: the old KUID gives way to the newest, and 9:9, which has no
    // replacement, stays.
    KOBResolveObsoletionSet(set);
    EXPECT_TRUE(set == SetOf({newest, KUID(9, 9, 0)}));
}
