#pragma once

#include "element/IElement.h"

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "containers/TagContainer.h"

#include <cstdint>
#include <vector>

class ContextualMenu;
class UIWindowSystem;

// The rows of a menu soup: one row a counted item (a child container whose
// ".name" is not empty and does not begin with "."), an item named "-" a thin
// separator that is never highlighted. The row under the pointer is the
// highlighted item; an item with items of its own opens them as a sub-menu
// beside its row. A pointer released over the list sends "clicked" to the
// owner; the list's close sends "close"; "menu-item-selected" from the open
// sub-menu goes on to the owner.
class IMenuList : public IElement, public NuMessageRecipient
{
public:
    static constexpr float kRowHeight = 20.0f;
    static constexpr float kSeparatorHeight = 8.0f;

    IMenuList(UIWindowSystem* system, NuMessageRecipient* owner);
    ~IMenuList() override;

    void SetSoup(const TagContainer& soup);
    const TagContainer& GetSoup() const { return m_soup; }
    uint32_t GetRowCount() const { return uint32_t(m_rows.size()); }
    float GetTotalHeight() const;
    float GetIconWidth() const { return m_iconWidth; }
    // The highlighted item's soup (unassigned for none).
    TagContainer GetHighlighted() const;
    int32_t GetHighlightedRow() const { return m_highlighted; }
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
    void Close() override;
    void Draw(DisplayInterface& display) override;
    int HandleMessage(NuMessageData& message) override;

private:
    int32_t RowAt(float y) const;
    void SendClicked();
    float RowTop(int32_t row) const;

    UIWindowSystem* m_system;
    NuMessageRecipient* m_owner;
    TagContainer m_soup;
    std::vector<TagContainer> m_rows;
    int32_t m_highlighted = -1;
    float m_iconWidth = 16.0f;
    ContextualMenu* m_subMenu = nullptr;
    NuMessagePipe m_subMenuPipe;
};
