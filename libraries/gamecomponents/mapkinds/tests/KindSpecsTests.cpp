/*
 * Checks what the specs of products, routes, regions, sessions and bridges take from their
 * configs, and which assets they link to. Most tests look a fixture asset up through the inherited
 * Find, check the reference, and only then cast it with As to read the values. The last two suites
 * need no installed asset of their own: they build specs from config text with SpecMaker.
 * Achievements and bridge decks are installed for the whole process, so a test that installs its
 * own must take it out again.
 */
#include "KindsDatabaseFixture.h"

#include "geo/GlobalCoordinates.h"
#include "products/ProductAssetSpec.h"
#include "specs/BridgeAssetDecks.h"
#include "specs/BridgeAssetSpec.h"
#include "specs/MapAssetSpec.h"
#include "specs/MapInfo.h"
#include "specs/ProfileAssetSpec.h"

using namespace kindstest;

namespace {

// Adds nothing to its base except a suite name; the inherited SetUpTestSuite still makes the
// database ready before the first of these tests.
class KindSpecsTest : public KindsDatabaseTest
{};

} // namespace

TEST_F(KindSpecsTest, ProductsReadTheirTagsAndLinkToTheirCategory)
{
    SpecReference coal = Find(kCoal, &SpecTypeTestFor<ProductAssetSpec>);
    ASSERT_TRUE(coal);
    const ProductAssetSpec* c = coal.As<ProductAssetSpec>();
    EXPECT_EQ(c->GetInstanceType(), ProductAssetSpec::kInstanceVariant);
    EXPECT_FLOAT_EQ(c->GetMass(), 1000.0f);
    EXPECT_TRUE(c->AllowsMixing());
    EXPECT_EQ(c->GetMeshTableCount(), 3u);
    EXPECT_TRUE(c->HasProductTexture());
    EXPECT_TRUE(c->HasIconTexture());
    // A fatal check, because the next line goes through the pointer.
    ASSERT_NE(c->GetCategory(), nullptr);
    EXPECT_EQ(c->GetCategory()->GetKUID(), kBulkGoods);

    SpecReference sand = Find(kSand, &SpecTypeTestFor<ProductAssetSpec>);
    ASSERT_TRUE(sand);
    EXPECT_EQ(sand.As<ProductAssetSpec>()->GetInstanceType(), ProductAssetSpec::kInstanceNone);
    EXPECT_FALSE(sand.As<ProductAssetSpec>()->AllowsMixing());
    // Compares addresses: the product's category is the same spec object that a lookup of the
    // category returns, not a second one made for the product.
    EXPECT_EQ(sand.As<ProductAssetSpec>()->GetCategory(), Find(kBulkGoods, nullptr).Get());
}

TEST_F(KindSpecsTest, AProductWithoutACategoryDoesNotLink)
{
    // A failure found before is refused again silently: forget it.
    KOBInvalidateSpecResolution();
    EXPECT_FALSE(Find(kNoCategory, &SpecTypeTestFor<ProductAssetSpec>));
    // An empty reference could also mean that the asset is not installed; the logged line shows
    // that the missing category is the reason.
    EXPECT_TRUE(log.Has("Product config file is missing 'product-category' tag."));
}

TEST_F(KindSpecsTest, ARouteNamesItsFilesScaleVehiclesWaterAndRegion)
{
    SpecReference route = Find(kRoute, &IsMapSpec);
    ASSERT_TRUE(route);
    MapAssetSpec* map = route.As<MapAssetSpec>();
    EXPECT_EQ(map->GetWorkingScale(), 2);
    EXPECT_EQ(map->GetWorkingUnits(), -2);
    EXPECT_STREQ(map->GetRouteFileBase().Text(), "mapfile");
    // Reading stops at the first vehicle that is not found, so entries after a missing one would
    // be lost too.
    EXPECT_EQ(map->GetRoadVehicles(), (std::vector<KUID>{KUID(400, 701, 0)})) << "car1 is missing: the list ends";
    float water[4];
    map->GetWaterColour(water);
    EXPECT_FLOAT_EQ(water[0], 1.0f);
    EXPECT_FLOAT_EQ(water[1], 0.0f);
    EXPECT_FLOAT_EQ(water[3], 0.8f) << "the given alpha is not taken";
    EXPECT_EQ(map->GetWaterAsset(), MapBaseSpec::kDefaultWater);
    EXPECT_STREQ(map->GetMapDescription().TextOrEmpty(), "A route of the fixtures.");
    // "region" is no KUID here: the region asset of that name is found.
    EXPECT_EQ(map->GetRegionKUID(), kRegion);
    // The text is built from the spec's own description, so the check holds when the fixture's
    // description changes. An empty reference has a fixed text instead.
    EXPECT_STREQ(SpecReferenceText(route).Text(),
                 ("SpecReference{" + std::string(map->GetDescription().Text()) + "}").c_str());
    EXPECT_STREQ(SpecReferenceText(SpecReference()).Text(), "SpecReference<NULL>");
}

TEST_F(KindSpecsTest, ARegionGivesItsDriveSideJunctionLocationAndWater)
{
    SpecReference found = Find(kRegion, &IsRegionSpec);
    ASSERT_TRUE(found);
    const RegionAssetSpec* region = found.As<RegionAssetSpec>();
    EXPECT_TRUE(region->DrivesOnTheRight()) << "2 is true";
    EXPECT_EQ(region->GetDefaultJunction(), RegionAssetSpec::kDefaultJunction);
    float water[4];
    region->GetWaterColour(water);
    EXPECT_FLOAT_EQ(water[2], 1.0f);
    EXPECT_FLOAT_EQ(water[3], 0.8f);
    EXPECT_NEAR(region->GetLocation().Altitude(), 20.0f, 1e-4f);
    EXPECT_TRUE(region->GetRoadVehicles().empty());
}

TEST_F(KindSpecsTest, MapInfoCopiesTheRouteAndChoosesTheLargestUsableThumbnail)
{
    MapInfo info;
    // A MapInfo that has copied nothing already holds two category tags and a default region.
    EXPECT_EQ(info.GetConfig().GetTagCount(), 2u);
    EXPECT_STREQ(info.GetConfig().GetString(TagContainer::MakeTagName("category-region")).Text(), "00");
    EXPECT_STREQ(info.GetConfig().GetString(TagContainer::MakeTagName("category-era")).Text(), "2010s");
    EXPECT_EQ(info.GetRegionKUID(), MapInfo::kDefaultRegion);

    info.CopyFromSpec(Find(kRoute, &IsMapSpec));
    EXPECT_STREQ(info.GetName().TextOrEmpty(), "Fixture Route");
    EXPECT_EQ(info.GetRegionKUID(), kRegion);
    EXPECT_EQ(info.GetWorkingScale(), 2);
    // The route's list had already ended at its missing vehicle, so one entry is all there is to
    // copy.
    EXPECT_EQ(info.GetRoadVehicles().size(), 1u);
    // 1024 x 768 is never taken; 4 x 4 beats 8 x 1; a missing file is passed over.
    EXPECT_STREQ(info.GetThumbnailName().TextOrEmpty(), "square");
    // The width tells the two small candidates apart: the chosen one is 4 wide and covers 16
    // pixels, while the wider one has 8 columns but covers only 8 pixels.
    EXPECT_EQ(info.GetThumbnail().Width(), 4);
    ASSERT_TRUE(info.GetRegionSpec());
    EXPECT_EQ(info.GetRegionSpec()->GetKUID(), kRegion);
    // The region's spec follows the KUID: after a change to one that no asset answers, the earlier
    // region's spec is not kept.
    info.SetRegionKUID(KUID(400, 699, 0));
    EXPECT_FALSE(info.GetRegionSpec());
}

TEST_F(KindSpecsTest, ASessionLinksOnlyToAnInstalledRoute)
{
    SpecReference session = Find(kSession, &IsProfileSpec);
    ASSERT_TRUE(session);
    EXPECT_EQ(session.As<ProfileAssetSpec>()->GetRouteKUID(), kRoute);
    // Having the route's KUID is not enough; the session must also hold the route's spec.
    EXPECT_TRUE(session.As<ProfileAssetSpec>()->GetMapSpec());
    EXPECT_FALSE(Find(kLostSession, &IsProfileSpec)) << "its route is not installed";
}

namespace {

// Achievements with given progress per name.
class FakeAchievements : public ProfileAchievements
{
public:
    // The fake ignores which world and which asset it is asked about, so its answers depend on
    // this switch and on the achievement's name.
    bool HasLibrary(void*) override { return library; }
    bool GetProgress(void*, const KUID&, const char* name, float& progress) override
    {
        const auto it = progressOf.find(name);
        // A name without an entry reports failure and leaves the caller's progress as it was.
        if (it == progressOf.end())
            return false;
        progress = it->second;
        return true;
    }
    bool GetDisplayName(void*, const KUID&, const char* name, std::string& text) override
    {
        // Every name gets a text, so "first" becomes "Reach first", which the lock's reason then
        // shows.
        text = std::string("Reach ") + name;
        return true;
    }
    bool library = true;
    std::map<std::string, float> progressOf;
};

} // namespace

TEST_F(KindSpecsTest, UnreachedPrerequisitesLockASessionAndSayWhy)
{
    SpecReference session = Find(kSession, &IsProfileSpec);
    ASSERT_TRUE(session);
    ProfileAssetSpec* spec = session.As<ProfileAssetSpec>();
    // Only the address matters: it stands for a world that is not null, and the fake never reads
    // it.
    int world = 0;
    EXPECT_FALSE(spec->IsLockedByPrerequisites(&world)) << "no achievements installed";
    FakeAchievements achievements;
    // Later changes to this local are seen through the installed pointer, so it must be taken out
    // before the test returns. The checks in between are EXPECTs, which carry on after a failure;
    // an ASSERT there would return early and leave a pointer to a dead object.
    ProfileAchievements::Install(&achievements);
    achievements.progressOf = {{"first", 1.0f}, {"second", 1.0f}};
    EXPECT_FALSE(spec->IsLockedByPrerequisites(&world));
    // Progress has to be complete: 0.999 still locks the session, while 1.0 for both names did
    // not.
    achievements.progressOf["second"] = 0.999f;
    EXPECT_TRUE(spec->IsLockedByPrerequisites(&world));
    // Without a world nothing is locked, although "second" is still short of 1.
    EXPECT_FALSE(spec->IsLockedByPrerequisites(nullptr));
    achievements.progressOf["first"] = 0.0f;
    // Both prerequisites are now short, at 0 and 0.999, so each adds its own line, ended by a line
    // break.
    EXPECT_EQ(spec->GetLockedReasonText(&world), "Reach first\nReach second\n");
    // The progress values stay short; losing the library alone lifts the lock and empties the
    // reason.
    achievements.library = false;
    EXPECT_FALSE(spec->IsLockedByPrerequisites(&world));
    EXPECT_EQ(spec->GetLockedReasonText(&world), "");
    ProfileAchievements::Install(nullptr);
}

TEST_F(KindSpecsTest, ABridgeCarriesItsOffsetTracksAndNamesItsPieces)
{
    SpecReference found = Find(kBridge, &IsBridgeSpec);
    ASSERT_TRUE(found);
    const BridgeAssetSpec* bridge = found.As<BridgeAssetSpec>();
    // A fatal check, since the lines below index both entries.
    ASSERT_EQ(bridge->GetAttachedTracks().size(), 2u) << "offset 0 is the bridge's own track";
    EXPECT_FLOAT_EQ(bridge->GetAttachedTracks()[0].offset, 4.5f);
    EXPECT_TRUE(bridge->GetAttachedTracks()[0].reversed);
    EXPECT_FLOAT_EQ(bridge->GetAttachedTracks()[1].offset, -4.5f);
    EXPECT_FALSE(bridge->GetAttachedTracks()[1].reversed) << "no direction given";
    EXPECT_EQ(bridge->GetAttachedTracks()[1].track, kCoal);
    EXPECT_TRUE(bridge->GetAttachedTracks()[1].spec.GetSpec()) << "linked";
    EXPECT_STREQ(bridge->GetStartPiece().Text(), "start/start.im");
    EXPECT_TRUE(bridge->GetEndPiece().IsEmpty());
    // What it carries is neither track nor road and it has no piece meshes.
    EXPECT_TRUE(bridge->IsPlain());
    EXPECT_FALSE(bridge->IsSunken());
    EXPECT_FLOAT_EQ(bridge->GetEndLength(), 5.0f);
    EXPECT_FLOAT_EQ(bridge->GetWidth(), 6.0f);
}

// The track meshes see an installed bridge asset as its spec's deck: its end
// length, height, plain mark and the tracks it carries (the first runs with
// the bridge, "trackdirections" being positive there), with the spec itself
// for the deck's files. Other assets are no deck.
TEST_F(KindSpecsTest, AnInstalledBridgeIsItsSpecsDeck)
{
    const BridgeAssetDecks decks;
    TrackBridgeDeck deck;
    ASSERT_TRUE(decks.FindDeck(kBridge, deck));
    const SpecReference found = Find(kBridge, &IsBridgeSpec);
    ASSERT_TRUE(found);
    // The deck refers to the spec the database already holds, not to one made for the deck.
    EXPECT_EQ(deck.spec.Get(), found.Get());
    EXPECT_FLOAT_EQ(deck.endLength, 5.0f);
    EXPECT_FLOAT_EQ(deck.height, -2.0f);
    EXPECT_TRUE(deck.plain);
    ASSERT_EQ(deck.tracks.size(), 2u);
    EXPECT_FLOAT_EQ(deck.tracks[0].offset, 4.5f);
    // For both tracks this mark has the same value as "reversed" in the bridge's spec: true at
    // 4.5, false at -4.5.
    EXPECT_TRUE(deck.tracks[0].sameDirection);
    EXPECT_FLOAT_EQ(deck.tracks[1].offset, -4.5f);
    EXPECT_FALSE(deck.tracks[1].sameDirection);
    EXPECT_EQ(deck.tracks[1].kuid, kCoal);

    // Two assets of other kinds, the null KUID and one that no fixture has: each must be refused,
    // not just the unknown ones.
    for (const KUID& other : {kCoal, kRoute, KUID::Null(), KUID(400, 9999, 0)})
        EXPECT_FALSE(decks.FindDeck(other, deck)) << other.ToString().TextOrEmpty();
}

// Registering the kinds' factories installs the decks for the process.
TEST_F(KindSpecsTest, TheKindsFactoriesInstallTheDecks)
{
    // Nothing is installed here: the decks come from the factory registration that the fixture's
    // database runs.
    const TrackBridgeDecks* installed = TrackBridgeDecks::Get();
    ASSERT_NE(installed, nullptr);
    TrackBridgeDeck deck;
    EXPECT_TRUE(installed->FindDeck(kBridge, deck));
}

TEST(BridgeSpec, PieceNamesAndBridgesThatCarryNothing)
{
    EXPECT_STREQ(BridgeAssetSpec::PiecePath("Start").Text(), "start/start.im");
    // The name is lowercased, its leading slash dropped and its backslash turned round, giving
    // "deck/part"; that whole path is then both folder and file name, hence the repetition.
    EXPECT_STREQ(BridgeAssetSpec::PiecePath("/Deck\\Part").Text(), "deck/part/deck/part.im");
    EXPECT_TRUE(BridgeAssetSpec::PiecePath("..").IsEmpty());
    EXPECT_TRUE(BridgeAssetSpec::PiecePath("").IsEmpty());

    SpecMaker specs;
    // One offset with neither a track nor a direction beside it still makes an attached track, not
    // reversed.
    SpecReference single = specs.Make("kind \"bridge\"\nheight -2\ntrackoffsets 3\n");
    const BridgeAssetSpec* one = single.As<BridgeAssetSpec>();
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->GetAttachedTracks().size(), 1u);
    EXPECT_FLOAT_EQ(one->GetAttachedTracks()[0].offset, 3.0f);
    EXPECT_FALSE(one->GetAttachedTracks()[0].reversed);

    SpecReference bare = specs.Make("kind \"bridge\"\nheight -2\n");
    const BridgeAssetSpec* plain = bare.As<BridgeAssetSpec>();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->GetAttachedTracks().empty());
    EXPECT_TRUE(plain->IsPlain());
    EXPECT_FALSE(plain->IsSunken()) << "a plain bridge is not sunken";
}

TEST(ProductSpec, TheBulkLoadAndIconMessagesAndInstanceTypes)
{
    // Must exist before the specs are made, because the messages are logged while Make runs.
    CapturedLog log;
    SpecMaker specs;
    const SpecReference bulk =
        specs.Make("kind \"product\"\nproduct-category <kuid:-3:10040>\ninstance-type \"Instance\"\n");
    EXPECT_TRUE(log.Has("3 ProductSpec> missing 'product-texture' tag for bulk load product"));
    EXPECT_TRUE(log.Has("3 ProductSpec> missing 'icon-texture' tag for product"));
    ASSERT_NE(bulk.As<ProductAssetSpec>(), nullptr);
    EXPECT_EQ(bulk.As<ProductAssetSpec>()->GetInstanceType(), ProductAssetSpec::kInstanceNone) << "case counts";
    // Drops the first product's lines; its "product-texture" message would otherwise be found by
    // the last check.
    log.lines.clear();
    specs.Make("kind \"product\"\nproduct-category <kuid:400:501>\nicon-texture \"i.texture\"\n");
    EXPECT_FALSE(log.Has("product-texture")) << "only bulk loads need one";
}
