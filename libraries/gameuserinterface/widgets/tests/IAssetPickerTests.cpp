/*
 * Checks how a picker turns its text properties into a list of assets. A fixture registers an
 * in-memory catalogue as the global one; setting a filter property makes the picker search it and
 * refill its drop list, whose assets, selection and rebuild count the tests read back. The
 * catalogue must be registered before a picker searches and be unregistered before it is
 * destroyed. A last test calls the category matching directly, without a picker.
 */
#include "assetpicker/IAssetPicker.h"

#include "draw/DisplayInterface.h"
#include "droplist/IDropList.h"
#include "fonts/TTFont.h"
#include "grids/AssetCellServices.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace assetpickertest {

// A fake database: the assets it holds, searched with the picker's filter.
class Catalogue : public AssetPickerCatalogue
{
public:
    // Returns copies in the order of the assets member, which is the order the tests expect in the
    // listed KUIDs.
    std::vector<PickerAsset> Find(const AssetPickerFilter& filter) override
    {
        ++searches;
        std::vector<PickerAsset> out;
        for (const PickerAsset& a : assets)
            if (filter.Matches(a))
                out.push_back(a);
        return out;
    }
    std::vector<PickerAsset> assets;
    int searches = 0;
};

PickerAsset Asset(int32_t id, const char* categories, KUID group = KUID(), uint32_t status = PickerAsset::kRequired)
{
    return PickerAsset{KUID(5, id, 0), "asset " + std::to_string(id), categories, group, status};
}

class AssetPickerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The set is chosen so that "RU" passes assets 1 and 2 alone: 3 and 6 have other
        // categories, 4 is obsolete and 5 lacks kCompatible. Asset 2 is the single member of the
        // group.
        const KUID trees(9, 100, 0);
        catalogue.assets = {
            Asset(1, "RU"),
            Asset(2, "RU;RLTM", trees),
            Asset(3, "SC"),
            Asset(4, "ru", KUID(), PickerAsset::kRequired | PickerAsset::kObsolete),
            Asset(5, "RU", KUID(), PickerAsset::kRequired & ~PickerAsset::kCompatible),
            Asset(6, "BY"),
        };
        AssetPickerCatalogue::Set(&catalogue);
    }
    // The catalogue is a member of the fixture, so the global pointer is cleared while it still
    // exists.
    void TearDown() override { AssetPickerCatalogue::Set(nullptr); }

    Catalogue catalogue;
};

// "RU" lists 1 and 2, and the group leaves 2. The bypass category adds 6 although it has no group.
// With "SC|RLTM" asset 3 matches the category but fails the group, while 2 stays through RLTM.
TEST_F(AssetPickerFixture, ItListsOnlyTheMatchingAssets)
{
    IAssetPicker picker;
    picker.Rebuild();
    EXPECT_TRUE(picker.ListedAssets().empty()); // no category yet
    picker.SetProperty("category-filter", "RU");
    EXPECT_EQ(picker.ListedAssets(), (std::vector<KUID>{KUID(5, 1, 0), KUID(5, 2, 0)}));
    picker.SetProperty("group-filter", "<kuid:9:100>");
    EXPECT_EQ(picker.ListedAssets(), (std::vector<KUID>{KUID(5, 2, 0)}));
    picker.SetProperty("category-filter-bypass-group", "BY");
    EXPECT_EQ(picker.ListedAssets(), (std::vector<KUID>{KUID(5, 2, 0), KUID(5, 6, 0)}));
    picker.SetProperty("category-filter", "SC|RLTM");
    EXPECT_EQ(picker.ListedAssets(), (std::vector<KUID>{KUID(5, 2, 0), KUID(5, 6, 0)}));
    EXPECT_EQ(picker.GetProperty("group-filter"), std::string(KUID(9, 100, 0).ToString().TextOrEmpty()));
}

// A changed text does not count as a changed filter. The null KUID spelled out equals the unset
// group, and going from version 1 to 4 of the same asset keeps the count, so the comparison
// ignores versions.
TEST_F(AssetPickerFixture, UnchangedFiltersDoNotRebuild)
{
    IAssetPicker picker;
    picker.SetProperty("category-filter", "RU");
    const int32_t rebuilds = picker.GetRebuildCount();
    picker.SetProperty("category-filter", "RU");
    picker.SetProperty("group-filter", "<kuid:-1:-1>"); // the null KUID again
    EXPECT_EQ(picker.GetRebuildCount(), rebuilds);
    picker.SetProperty("group-filter", "<kuid2:9:100:1>");
    EXPECT_EQ(picker.GetRebuildCount(), rebuilds + 1);
    picker.SetProperty("group-filter", "<kuid2:9:100:4>"); // the version alone
    EXPECT_EQ(picker.GetRebuildCount(), rebuilds + 1);
}

// Widening the filter to "RU|SC" refills the list but asset 1 is still in it, so the selection
// stays. "SC" alone removes it and the selection becomes null.
TEST_F(AssetPickerFixture, TheSelectionSurvivesARebuildWhileStillListed)
{
    IAssetPicker picker;
    picker.SetProperty("category-filter", "RU");
    EXPECT_EQ(picker.GetProperty("selected-asset"), "");
    picker.SetProperty("selected-asset", "<kuid:5:1>");
    EXPECT_EQ(picker.GetProperty("selected-asset"), std::string(KUID(5, 1, 0).ToString().TextOrEmpty()));
    picker.SetProperty("category-filter", "RU|SC");
    EXPECT_EQ(picker.GetDropList().GetSelectedKUID(), KUID(5, 1, 0));
    picker.SetProperty("category-filter", "SC");
    EXPECT_TRUE(picker.GetDropList().GetSelectedKUID().IsNull());
}

// The badge images the rows draw.
struct BadgeRecorder : AssetCellServices
{
    bool DrawImage(DisplayInterface&, Image, const KUID& kuid, int32_t, bool, const Quad&, const float*) override
    {
        drawn.push_back(kuid);
        return true;
    }
    std::vector<KUID> drawn;
};

// Its rows show their status labels: a newly installed asset's row draws
// the new badge, the others none.
TEST_F(AssetPickerFixture, ANewlyInstalledAssetsRowShowsTheNewBadge)
{
    uitest::FixedFaces faces;
    TTFont font;
    ASSERT_TRUE(font.Init("Fixed", 12, 0, 0, 1));
    BadgeRecorder images;
    AssetCellServices::Install(&images);
    {
        IAssetPicker picker;
        EXPECT_TRUE(picker.GetDropList().statusLabels);
        picker.SetProperty("category-filter", "RU");
        DLEntryList& rows = picker.GetDropList().GetEntryList();
        // Two rows are required before RowAt(1) is used.
        ASSERT_EQ(rows.RowCount(), 2);
        rows.SetFont(&font, 1.0f);
        rows.left = 0;
        rows.right = 200;
        rows.top = 20;
        rows.bottom = 175;
        rows.SetVisible(true);
        rows.RowAt(1)->isNew = true;
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        rows.Draw(display);
        display.End();
        // The whole list is compared, so a second badge or any other image drawn by the rows would
        // fail here too.
        EXPECT_EQ(images.drawn, std::vector<KUID>{DLEntryList::kNewBadge});
    }
    AssetCellServices::Install(nullptr);
}

// Asset categories may be separated by ";" or by "," with a space, and the filter's alternatives
// by "|". "RUX" contains "RU" but is one token, so it does not match.
TEST(AssetPickerFilterTest, CategoriesMatchWholeTokensIgnoringCase)
{
    EXPECT_TRUE(AssetPickerFilter::CategoryMatches("RU;RLTM", "rltm"));
    EXPECT_TRUE(AssetPickerFilter::CategoryMatches("RU, SC", "XX|SC"));
    EXPECT_FALSE(AssetPickerFilter::CategoryMatches("RUX", "RU"));
    EXPECT_FALSE(AssetPickerFilter::CategoryMatches("RU", "NOT-A-REAL-CATEGORY"));
}

} // namespace assetpickertest
