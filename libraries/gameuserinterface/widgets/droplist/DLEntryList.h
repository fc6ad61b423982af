#pragma once

#include "list/DisplayListX.h"
#include "listdraw/ListDrawing.h"

#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <string>

class IDropList;
class KOBAssetInfo;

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
    // The thumbnail drawn on rows of newly installed assets.
    static constexpr KUID kNewBadge = KUID(30501, 761328, 0);

    explicit DLEntryList(float fontHeight = 15.0f);
    ~DLEntryList() override;

    // A row for an asset's record (none for a record that is not valid): its
    // name and KUID, faulty, new and not installed from the record. Option
    // bit 0 marks own content (kind 1), bit 1 disables rows that are not own
    // content. Own content is the user's (user id -2 or the KUID base's) and
    // not built in.
    DLEntry* AddAsset(const KOBAssetInfo& info, int32_t value, int32_t options);
    // A row with an asset takes faulty, new and not installed from the
    // asset's record, and is faulty when the record cannot be read.
    DLEntry* AddEntry(const Zel::PString& name, int32_t value, const KUID& asset, int32_t kind, bool disabled,
                      bool atFront);
    // Every row's description is fetched and cut to the new width again; the
    // list calls it itself when it finds the screen size changed at a frame.
    void OnScreenResize();
    // The row's rating, read from the content database the first time (255 unknown).
    static uint8_t Rating(DLEntry& entry);
    // Clears the selected entry and deletes every row; the selection set and
    // the scroll position stay.
    void DeleteAllEntries();
    float SetTileMode(bool on);
    bool IsTileMode() const { return m_tileMode; }
    // Thumbnail view: 72-pixel rows, each with its asset's thumbnail (4:3,
    // kThumbnailWidth wide) before the name; off, rows as high as the font
    // and the owner's icon size, if any. It ends tile mode.
    static constexpr float kThumbnailRowHeight = 72.0f;
    static constexpr float kThumbnailWidth = 88.0f;
    static constexpr float kThumbnailHeight = 66.0f;
    void SetThumbnailView(bool on);
    bool IsThumbnailView() const { return m_thumbnailView; }
    virtual bool SelectByName(const Zel::PString& name);
    int32_t GetTileColumns() const;

    // The element's list, then "show-only-favs" and "show-fav-buttons".
    void ListProperties(HolvarPropertyList& list) override;
    void ListOwnProperties(HolvarPropertyList& list);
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

    // The row's name as drawn: its own, then the suffix of own content (kind
    // 1) or obsolete content (kind 2).
    static std::string DisplayName(const DLEntry& entry);
    // The status label of a row: "new", else "install" for an asset not
    // installed, else "view" unless the row is disabled or faulty; else empty.
    static Zel::PString StatusLabel(const DLEntry& entry);
    // The row's description, fetched once for a row with an asset (an asset
    // without one, or no source, gives the "no description" text) and kept.
    static const Zel::PString& Description(DLEntry& entry);
    // Where asset descriptions come from (the content database, installed by
    // the program; none by default).
    using DescriptionSource = std::function<std::string(const KUID&)>;
    static void SetDescriptionSource(DescriptionSource source);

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
    // Tile mode: the hover or selection frame and the asset's thumbnail.
    void DrawTile(DisplayInterface& display, DLEntry& entry, const ListCell& cell);
    // List mode: the favourite star, the asset's icon and the new badge.
    void DrawRowImages(DisplayInterface& display, DLEntry& entry, const ListCell& cell);
    // The size of a row's asset image: the thumbnail view's, else the owner's icon size.
    float ImageWidth() const;
    float ImageHeight() const;

    // The stars: texture 0 normal, 1 under the pointer.
    ListDrawing::AssetTextures m_favouriteOff{KUID(-1, 6373, 127)};
    ListDrawing::AssetTextures m_favouriteOn{KUID(-1, 6374, 127)};
    UIPoint m_screen{-1.0f, -1.0f};
    float m_fontHeight;
    bool m_tileMode = false;
    bool m_thumbnailView = false;
};
