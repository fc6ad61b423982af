#pragma once

#include "menu/MenuSoup.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "containers/TagContainer.h"

#include <cstdint>
#include <memory>
#include <vector>

class ContextualMenu;
class UIWindowSystem;

namespace ListDrawing {
class AssetTextures;
}

// One level of a menu soup as a tree list of depth 0: one row a visible item
// (a child container whose ".name" is not empty and does not begin with "."),
// an item named "-" a half-height separator that is never highlighted. The
// highlight is the items' ".hilited", so it is the list's selection. The row
// under the pointer is highlighted; an item with items of its own that stays
// under the pointer for more than half a second opens them as a sub-menu
// beside its row (at once when highlighted by HighlightRow). A pointer released
// over the list sends "clicked" to the owner; the list's close sends "close";
// "menu-item-selected" from the open sub-menu goes on to the owner.
//
// Sizes follow the interface size level (UIScaleMode): rows 20, 30 or 40
// high. One thread drives it (the interface's).
class IMenuList : public TDBList
{
public:
    static constexpr float kRowHeight = 20.0f; // level 0
    static constexpr float kSeparatorHeight = kRowHeight * 0.5f;
    // A pointer that rests this long on an item opens its sub-menu.
    static constexpr double kOpenDelaySeconds = 0.5;

    IMenuList(UIWindowSystem* system, NuMessageRecipient* owner);
    ~IMenuList() override;

    // Menu rows of the current interface size level: 20, 30 or 40.
    static float MenuRowHeightForLevel();

    // Shows the soup's visible items; any ".hilited" left on them goes.
    void SetSoup(const TagContainer& soup);
    const TagContainer& GetSoup() const { return GetRoot(); }
    uint32_t GetRowCount() const { return uint32_t(RowCount()); }
    // The rows' heights together (without the header band).
    float GetTotalHeight() const;
    float GetIconWidth() const { return m_iconSize; }
    // The first row whose ".hilited" is set (unassigned for none).
    TagContainer GetHilitedItem() const;
    TagContainer GetHighlighted() const { return GetHilitedItem(); }
    int32_t GetHighlightedRow() const;
    // Highlights one row (a separator or -1: none) and opens its sub-menu at once.
    void HighlightRow(int32_t row);
    ContextualMenu* GetOpenSubMenu() const { return m_subMenu; }
    void CloseSubMenu();

    // The counted items of a soup, in order.
    static std::vector<TagContainer> CountedItems(const TagContainer& soup);
    static bool IsSeparator(const TagContainer& item);

    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnMouseMove(UIPoint point, uint32_t buttons) override;
    // A routed release: "clicked" when the window system's pointer is over the list.
    void OnPointerUp(uint64_t pointer) override;
    void ReleasePointer(uint64_t pointer) override;
    void Close() override;
    void Draw(DisplayInterface& display) override;
    int HandleMessage(NuMessageData& message) override;

    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    // Every pointer update over the rows: highlights the item under it and
    // opens its sub-menu once it has rested there.
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    // A menu has no double click: a quick second click picks like the first.
    bool OnCellDoubleClicked(uint64_t, UIPoint, const ListCell&) override { return false; }
    float GetRowHeight(int32_t row) const override;
    float GetContentLength() const override;

private:
    void ApplyLevel();
    void Hilite(const TagContainer& item);
    void OpenSubMenuAt(int32_t row);
    void SendClicked();
    float RowTop(int32_t row) const;

    NuMessagePipe m_subMenuPipe;
    UIWindowSystem* m_system;
    TagContainer m_openItem;
    double m_openTime = -1.0;
    NuMessageRecipient* m_owner;
    ContextualMenu* m_subMenu = nullptr;
    std::unique_ptr<ListDrawing::AssetTextures> m_marks;    // <kuid:570470:100005>
    std::unique_ptr<ListDrawing::AssetTextures> m_elements; // <kuid:30501:12021>
    bool m_opening = false;
    float m_iconSize = 16.0f;
    int32_t m_level = 0;
};
