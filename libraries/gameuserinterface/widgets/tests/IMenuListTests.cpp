#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"
#include "menu/MenuSoup.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "grids/AssetCellServices.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "tests/ElementTestSupport.h"

#include "bus/NuMessageData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imenulisttest {

TagContainer Add(TagContainer& parent, const char* name)
{
    TagContainer item = MenuSoup::AddItem(parent);
    MenuSoup::SetName(item, name);
    return item;
}

class MenuListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        system.SetScreenSize(800, 600);
        AppClock::Set(100.0);
        soup = TagContainer::MakeNew();
        open = Add(soup, "Open");
        Add(soup, "-");
        more = Add(soup, "More");
        Add(more, "Deep");
    }
    void TearDown() override
    {
        UIScaleMode::Set(0);
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // A pointer update with no button down at a screen point, at a time.
    void MoveTo(ContextualMenu* menu, float localY, double time)
    {
        AppClock::Set(time);
        const UIPoint point{menu->left + 20.0f, menu->top + localY};
        system.SetPointerPosition(point);
        system.IElement::OnMouseButton(0, point, 0);
    }

    uitest::FixedFaces faces;
    UIWindowSystem system;
    TagContainer soup, open, more;
};

// The rows are the soup's visible items, highlighted through their
// ".hilited"; a separator is half a row high at every interface size.
TEST_F(MenuListFixture, RowsAreTheVisibleItemsWithTheHighlightInTheItems)
{
    Add(soup, ".hidden");
    MenuSoup::SetHilited(open, true); // left over from an earlier showing
    const struct
    {
        int32_t level;
        float row, header;
    } cases[] = {{0, 20, 4}, {1, 30, 4}, {2, 40, 20}};
    for (const auto& c : cases) {
        UIScaleMode::Set(c.level);
        EXPECT_EQ(IMenuList::MenuRowHeightForLevel(), c.row) << c.level;
        IMenuList list(&system, nullptr);
        list.SetSoup(soup);
        ASSERT_EQ(list.GetRowCount(), 3u) << c.level;
        EXPECT_EQ(list.GetHighlightedRow(), -1) << "a new showing starts without a highlight";
        EXPECT_FALSE(MenuSoup::IsHilited(open));
        EXPECT_EQ(list.GetRowHeight(0), c.row);
        EXPECT_EQ(list.GetRowHeight(1), c.row / 2) << c.level;
        EXPECT_EQ(list.GetTotalHeight(), 2.5f * c.row);
        EXPECT_EQ(list.GetContentLength(), c.header + 2.5f * c.row) << c.level;

        list.HighlightRow(2);
        EXPECT_TRUE(MenuSoup::IsHilited(more));
        EXPECT_EQ(MenuSoup::GetName(list.GetHilitedItem()), "More");
        list.HighlightRow(1); // a separator: nothing
        EXPECT_FALSE(list.GetHilitedItem().IsAssigned());
        EXPECT_FALSE(MenuSoup::IsHilited(more));
    }
}

// The pointer highlights the item under it at once; the sub-menu opens
// only when it has rested on the item for more than half a second, and
// moving to another item closes it.
TEST_F(MenuListFixture, ASubMenuOpensAfterThePointerRestsOnItsItem)
{
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
    IMenuList* list = menu->GetList();
    const float moreY = 4 + 20 + 10 + 5; // header, "Open", separator, into "More"
    MoveTo(menu, moreY, 100.0);
    EXPECT_EQ(MenuSoup::GetName(list->GetHilitedItem()), "More");
    EXPECT_EQ(list->GetOpenSubMenu(), nullptr);
    MoveTo(menu, moreY + 1, 100.5);
    EXPECT_EQ(list->GetOpenSubMenu(), nullptr) << "half a second is not more than half a second";
    MoveTo(menu, moreY + 2, 100.6);
    ContextualMenu* sub = list->GetOpenSubMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParentMenu(), menu);
    EXPECT_EQ(sub->left, menu->right);
    EXPECT_EQ(sub->top, menu->top + 4 + 20 + 10);

    // Onto "Open": the sub-menu closes and "Open" is the highlight.
    MoveTo(menu, 4 + 5, 101.0);
    EXPECT_EQ(list->GetOpenSubMenu(), nullptr);
    EXPECT_TRUE(sub->IsClosed());
    EXPECT_EQ(MenuSoup::GetName(list->GetHilitedItem()), "Open");
    EXPECT_FALSE(MenuSoup::IsHilited(more));
    // An item without items opens nothing however long the pointer rests.
    MoveTo(menu, 4 + 6, 103.0);
    EXPECT_EQ(list->GetOpenSubMenu(), nullptr);
    // Over the separator nothing is highlighted.
    MoveTo(menu, 4 + 20 + 3, 103.1);
    EXPECT_FALSE(list->GetHilitedItem().IsAssigned());
    menu->Close();
}

// Losing the pointer clears the highlight of the item it rested on.
TEST_F(MenuListFixture, ReleasingThePointerClearsTheOpenItemsHighlight)
{
    ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
    IMenuList* list = menu->GetList();
    MoveTo(menu, 4 + 5, 100.0);
    ASSERT_TRUE(MenuSoup::IsHilited(open));
    list->ReleasePointer(0);
    EXPECT_FALSE(MenuSoup::IsHilited(open));
    EXPECT_EQ(list->GetHighlightedRow(), -1);
    menu->Close();
}

// The thumbnails asked for, with their size and place.
class ThumbnailRecorder : public AssetCellServices
{
public:
    struct Draw
    {
        KUID kuid;
        int32_t pixels;
        bool background;
        float x0, y0, x1, y1;
    };
    bool DrawImage(DisplayInterface&, Image image, const KUID& kuid, int32_t pixels, bool background, const Quad& q,
                   const float*) override
    {
        EXPECT_EQ(image, Image::Thumbnail);
        draws.push_back(Draw{kuid, pixels, background, q.x[0], q.y[0], q.x[2], q.y[2]});
        return true;
    }
    std::vector<Draw> draws;
};

// An ".icon" that names an asset draws its thumbnail in the icon square
// (in the background in the large interface); marks and no icon ask for none.
TEST_F(MenuListFixture, AnAssetIconDrawsItsThumbnail)
{
    MenuSoup::SetIcon(open, "<kuid:77:3>");
    MenuSoup::SetIcon(more, "tick");
    ThumbnailRecorder thumbnails;
    AssetCellServices::Install(&thumbnails);
    const struct
    {
        int32_t level;
        float row, header, icon;
    } cases[] = {{0, 20, 4, 16}, {2, 40, 20, 30}};
    for (const auto& c : cases) {
        UIScaleMode::Set(c.level);
        thumbnails.draws.clear();
        ContextualMenu* menu = ContextualMenu::Create(&system, 100, 100, soup, nullptr, false, false);
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        system.IElement::Draw(display);
        display.End();
        ASSERT_EQ(thumbnails.draws.size(), 1u) << c.level;
        const ThumbnailRecorder::Draw& d = thumbnails.draws[0];
        EXPECT_EQ(d.kuid, KUID(77, 3, 0));
        EXPECT_EQ(d.pixels, 32);
        EXPECT_EQ(d.background, c.level == 2);
        // Window-local: 8 in from the row's left, centred in the first row.
        const float top = c.header + (c.row - c.icon) / 2;
        EXPECT_EQ(std::vector<float>({d.x0, d.y0, d.x1, d.y1}), std::vector<float>({8, top, 8 + c.icon, top + c.icon}))
            << c.level;
        menu->Close();
        system.Update();
    }
    AssetCellServices::Install(nullptr);
}

} // namespace imenulisttest
