#pragma once

#include "list/DisplayListX.h"

#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>

class IDropList;

// One row of a drop list: a text (usually an asset's name) with the asset's
// KUID, the caller's value and the row's status. Kind 1 is own content,
// 2 obsolete; a rating of 254 is not read yet, 5 a favourite.
struct DLEntry
{
    Zel::PString name;
    Zel::PString description;
    KUID asset;
    int32_t value = -1;
    int32_t kind = 0;
    bool truncated = false;
    uint8_t rating = 254;
    bool isNew = false;
    bool notInstalled = false;
    bool faulty = false;
    bool disabled = false;
};

// The list a drop list opens: rows of entries, owned and deleted here, with
// one selected and one hovered entry of its own. What the user picks is
// handed to the owner through the selection-changed flag, which the owner
// consumes. In tile mode the rows are a grid of 72-pixel tiles, at least one
// column however narrow the list. Rows sort by name, case-insensitively.
class DLEntryList : public DisplayListX<DLEntry>
{
public:
    static constexpr float kTileSize = 72.0f;

    explicit DLEntryList(float fontHeight = 15.0f);
    ~DLEntryList() override;

    DLEntry* AddEntry(const Zel::PString& name, int32_t value, const KUID& asset, int32_t kind, bool disabled,
                      bool atFront);
    // Clears the selected entry and deletes every row; the selection set and
    // the scroll position stay.
    void DeleteAllEntries();
    float SetTileMode(bool on);
    bool IsTileMode() const { return m_tileMode; }
    virtual bool SelectByName(const Zel::PString& name);
    int32_t GetTileColumns() const;

    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnDragOver(UIPoint point, ListDragData* drag) override;
    void AcceptDrop(DragData* drag) override;
    IElement* GetFocusTarget() override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    bool OnCellDoubleClicked(uint64_t pointer, UIPoint point, const ListCell& cell) override;
    void SortRows() override;
    bool IsSelected(int32_t row) const override;
    bool IsRowDrawn(int32_t row, bool forDragImage) const override;
    float GetRowHeight(int32_t row) const override;
    float GetContentLength() const override;
    int32_t HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const override;
    void RemoveAt(int32_t row) override;
    void AdvanceRow(int32_t row, float& position, bool forDragImage) const override;
    void FillDragData(DragData* drag) override;
    DLEntry* TakeDroppedItem(DLEntry* item) override;
    void ReleaseDragItems(DLDragData<DLEntry>& record) override;

    // Case-insensitive, a missing name first, a text before the longer texts it begins.
    static bool NameLess(const DLEntry* a, const DLEntry* b);

    IDropList* owner = nullptr;
    DLEntry* selectedEntry = nullptr;
    DLEntry* hoveredEntry = nullptr;
    bool selectionChanged = false;
    bool pointerInList = false;
    bool showOnlyFavourites = false;
    bool favouriteButtons = false;
    bool pointerOverStar = false;

private:
    float m_fontHeight;
    bool m_tileMode = false;
};
