/*
 * Checks the helpers that treat a tag container as a menu, and the list that turns nested
 * containers into rows. Items are child containers, and counting and indexing skip those without a
 * visible name, so an index is a place among the visible items. The list walks expanded items in
 * order, children before the next sibling, and selection is kept in the items instead of the rows.
 */
#include "menu/MenuSoup.h"

#include <gtest/gtest.h>

#include <string>

namespace menusouptest {

TEST(MenuSoup, CountsOnlyVisibleItemsAndKeysNeverRepeat)
{
    TagContainer menu = TagContainer::MakeNew();
    // The returned handle refers to the stored item, so a name set through it afterwards shows up
    // in the menu.
    TagContainer cut = MenuSoup::AddItem(menu);
    MenuSoup::SetName(cut, "Cut");
    TagContainer copy = MenuSoup::AddItem(menu);
    MenuSoup::SetName(copy, "Copy");
    MenuSoup::SetCaption(copy, "ctrl C");
    TagContainer hidden = MenuSoup::AddItem(menu);
    // A leading dot hides the item from counting and indexing.
    MenuSoup::SetName(hidden, ".secret");
    TagContainer unnamed = TagContainer::MakeNew();
    MenuSoup::AddChild(menu, unnamed, ""); // gets no name: not visible
    menu.SetInt(Zel::PString("7"), 3);     // not a container
    TagContainer paste = TagContainer::MakeNew();
    MenuSoup::AddChild(menu, paste, "Paste");

    EXPECT_TRUE(MenuSoup::IsDir(menu));
    EXPECT_EQ(MenuSoup::CountItems(menu), 3); // Cut, Copy, Paste
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(menu, 0)), "Cut");
    EXPECT_EQ(MenuSoup::GetCaption(MenuSoup::GetItemAt(menu, 1)), "ctrl C");
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(menu, 2)), "Paste");
    // Three visible items have indexes 0 to 2; outside that range the result is an unassigned
    // container.
    EXPECT_FALSE(MenuSoup::GetItemAt(menu, 3).IsAssigned());
    EXPECT_FALSE(MenuSoup::GetItemAt(menu, -1).IsAssigned());
    EXPECT_EQ(MenuSoup::CountItems(TagContainer()), 0);

    TagContainer other = TagContainer::MakeNew();
    MenuSoup::AddItem(other);
    // Generated keys differ between menus too, not just within one.
    EXPECT_NE(std::string(other.GetTagName(0).TextOrEmpty()), std::string(menu.GetTagName(0).TextOrEmpty()));

    MenuSoup::SetAllIcons(menu, "tick");
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(menu, 2)), "tick");
    TagContainer item = MenuSoup::GetItemAt(menu, 0);
    MenuSoup::SetPointer(item, 0x1234);
    EXPECT_EQ(MenuSoup::GetPointer(MenuSoup::GetItemAt(menu, 0)), 0x1234u);
}

TEST(TDBList, ANestedSoupStopsAtDepthTenAndKeepsItsSelectionInTheItems)
{
    // Twelve levels, each item expanded, built from the innermost out.
    TagContainer inner;
    // Counts down so that each item wraps the one built before it; after the loop `inner` is level
    // 0.
    for (int level = 11; level >= 0; --level) {
        TagContainer item = TagContainer::MakeNew();
        MenuSoup::SetName(item, ("level " + std::to_string(level)).c_str());
        item.SetBool(Zel::PString(".view_status"), true);
        if (inner.IsAssigned())
            item.SetSoup(Zel::PString("0"), inner);
        inner = item;
    }
    TagContainer root = TagContainer::MakeNew();
    root.SetSoup(Zel::PString("0"), inner);
    TagContainer sibling = TagContainer::MakeNew();
    MenuSoup::SetName(sibling, "after");
    root.SetSoup(Zel::PString("1"), sibling);

    TDBList list;
    list.SetRoot(root);
    list.Rebuild(true);
    // Levels 0 to 10 are 11 rows and the sibling is the twelfth; level 11 is cut off although its
    // parent is expanded.
    ASSERT_EQ(list.RowCount(), 12); // levels 0 to 10, then the sibling
    for (int32_t row = 0; row < 11; ++row)
        EXPECT_EQ(list.RowAt(row)->depth, row);
    EXPECT_EQ(MenuSoup::GetName(list.RowAt(10)->item), "level 10");
    EXPECT_EQ(MenuSoup::GetName(list.RowAt(11)->item), "after");
    list.Rebuild(false);
    // With false the expanded marks are not followed, which leaves the root's own two items.
    EXPECT_EQ(list.RowCount(), 2);

    list.SetSelected(1, true);
    list.SetSelected(0, true); // no single-selection clearing
    EXPECT_TRUE(list.IsSelected(0));
    EXPECT_TRUE(MenuSoup::IsHilited(list.RowAt(1)->item));
    list.SetSelected(5, true); // outside: nothing
    EXPECT_FALSE(list.IsSelected(5));
}

} // namespace menusouptest
