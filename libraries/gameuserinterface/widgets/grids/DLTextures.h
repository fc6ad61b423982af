#pragma once

#include "grids/AssetCellServices.h"
#include "list/DisplayListX.h"

// One cell of a texture grid: an asset and whether it is unusable (not
// installed, not available or with a problem), found when the item is made.
struct DLTexturesItem
{
    KUID kuid;
    bool unavailable = true;

    // Asks the asset services whether the asset is usable.
    static DLTexturesItem* Make(const KUID& kuid);
};

// Assets (mostly textures) as a grid of square cells 74 units a side,
// `cellsPerLine` to a line (the route editor's texture palette). Made by the
// layout keyword "tbox" followed by its view mode. It owns its items.
//
// View modes: 0 drags move cells and drops are taken; 1 drags copy; 2 one cell
// a line, drags copy and nothing is removed on a drop elsewhere; 3 as 2 with 5
// cells a line (9 at interface size level 2); 4 as 2 with 6. Only mode 0 takes
// drops, and a drop is inserted once (by the drop itself, not again by the
// "drag-drop" message that goes with it). The first drawing in modes 1, 3 and
// 4 asks the owner to fill the grid (child event 4). A change of the first
// selected cell reports child event 108.
class DLTextures : public DisplayListX<DLTexturesItem>
{
public:
    static constexpr float kCellSide = 74.0f;
    static constexpr float kCellArea = 72.0f;
    static constexpr int32_t kFillRequest = 4;
    static constexpr int32_t kSelectionChanged = 108;
    // <kuid:-1:6413>: a negative user id goes only with version 127.
    static constexpr KUID kUnavailableBadge = KUID(-1, 6413, 127);

    DLTextures();
    ~DLTextures() override;

    void SetViewMode(int32_t mode);
    int32_t GetViewMode() const { return viewMode; }
    KUID GetSelectedKUID() const;
    // False for the null KUID or one no cell holds.
    bool SelectKUID(const KUID& kuid);
    // Appends a cell for the asset.
    void AddKUID(const KUID& kuid);

    bool OnDragOver(UIPoint point, ListDragData* drag) override;
    void AcceptDrop(DragData* drag) override;
    void Draw(DisplayInterface& display) override;
    bool DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell) override;
    void OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags) override;
    void UpdateScrollBar() override;
    void SetSelected(int32_t row, bool select) override;
    float GetContentLength() const override;
    int32_t HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const override;
    void RemoveAt(int32_t row) override;
    void FillDragData(DragData* drag) override;
    DLTexturesItem* TakeDroppedItem(DLTexturesItem* item) override;
    void ReleaseDragItems(DLDragData<DLTexturesItem>& record) override;

    // The grid's step from one cell to the next: along the line, or back to
    // its start and down one line.
    void AdvanceRow(int32_t row, float& along, float& cross) const;
    using DisplayListX<DLTexturesItem>::AdvanceRow;

    // The glow's brightness at a time: 0.8 + 0.2 sin(4 t).
    static float Pulse(double seconds);

    bool notifyOnFirstDraw = true;
    int32_t cellsPerLine = 2;
    int32_t viewMode = 0;

private:
    void DrawGrid(DisplayInterface& display);
    void DrawGlow(DisplayInterface& display, float cx, float cy, float e, float p);
    void DrawSquare(DisplayInterface& display, float cx, float cy, float e, const float* colour);
    bool DrawImage(DisplayInterface& display, AssetCellServices::Image image, const KUID& kuid, bool background,
                   float x0, float y0, float x1, float y1);
};

// Registers the layout keyword "tbox" with the dialog layout reader.
void RegisterGridLayoutElements();
