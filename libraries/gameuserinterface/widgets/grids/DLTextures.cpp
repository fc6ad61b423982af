/*
 * Lays assets out as a scrolling grid of square cells that can be selected, dragged and dropped.
 * Draw may first ask the owner for content, then paints the background, refreshes the scroll
 * offset and lets DrawGrid call DrawCell. DrawGrid and HitTest both start from that offset and
 * step with AdvanceRow, so a press finds the cell drawn there. The view mode steers dragging,
 * dropping and the cells per line. Items are heap objects, and cells and drag records hold
 * separate copies.
 */
#include "grids/DLTextures.h"

#include "dialog/LayoutElements.h"
#include "draw/DrawTarget2D.h"
#include "ui/TextureGroup.h"

#include <cmath>
#include <cstdlib>

// The caller owns the result. Copies made for a drag or a drop carry the stored flag along and do
// not ask the services again.
DLTexturesItem* DLTexturesItem::Make(const KUID& kuid)
{
    auto* item = new DLTexturesItem();
    item->kuid = kuid;
    item->unavailable = !AssetCellServices::Get().IsAssetUsable(kuid);
    return item;
}

DLTextures::DLTextures()
{
    rowHeight = kCellSide;
    headerLength = 0.0f;
    endMargin = 0.0f;
    horizontal = false;
    removeOnDropAnywhere = true;
    dragMoves = true;
    SetCanTakeFocus(false);
    AddColumn(kCellArea, "Text");
}

// Must empty the list while this class's RemoveAt, which deletes the items, can still be reached
// by virtual calls.
DLTextures::~DLTextures() { RemoveAll(); }

// Modes 0 and 1 set only dragMoves; the line width and removeOnDropAnywhere keep their values,
// which on a new grid are 2 cells and true.
void DLTextures::SetViewMode(int32_t mode)
{
    viewMode = mode;
    switch (mode) {
    case 0:
        dragMoves = true;
        break;
    case 1:
        dragMoves = false;
        break;
    case 2:
    case 3:
    case 4:
        removeOnDropAnywhere = false;
        dragMoves = false;
        // The size level is read only here, so a later change of it needs another call to reflow
        // mode 3.
        cellsPerLine = mode == 2 ? 1 : mode == 4 ? 6 : (AssetCellServices::Get().GetInterfaceSizeLevel() == 2 ? 9 : 5);
        break;
    default:
        break;
    }
}

KUID DLTextures::GetSelectedKUID() const
{
    const DLTexturesItem* item = RowAt(GetFirstSelected());
    return item ? item->kuid : KUID::Null();
}

bool DLTextures::SelectKUID(const KUID& kuid)
{
    if (kuid.IsNull())
        return false;
    // The first matching cell wins. If it is already selected, the selection stays untouched,
    // including other selected cells.
    for (int32_t row = 0; row < RowCount(); ++row) {
        if (RowAt(row)->kuid != kuid)
            continue;
        if (!IsSelected(row)) {
            ClearSelection();
            SetSelected(row, true);
        }
        return true;
    }
    return false;
}

void DLTextures::AddKUID(const KUID& kuid) { DisplayListX<DLTexturesItem>::InsertAt(DLTexturesItem::Make(kuid), -1); }

void DLTextures::RemoveAt(int32_t row)
{
    // Fetched before the base call, since afterwards the index no longer names this item.
    DLTexturesItem* item = RowAt(row);
    if (!item)
        return;
    DisplayListX<DLTexturesItem>::RemoveAt(row);
    delete item;
}

// ---- drag and drop -------------------------------------------------------------

bool DLTextures::OnDragOver(UIPoint point, ListDragData* drag)
{
    // AcceptDrop makes the same test. Keep the two alike, or a drag could be welcomed here and
    // then ignored when dropped.
    if (viewMode != 0)
        return false;
    return DisplayListX<DLTexturesItem>::OnDragOver(point, drag);
}

void DLTextures::AcceptDrop(DragData* drag)
{
    if (viewMode != 0)
        return;
    DisplayListX<DLTexturesItem>::AcceptDrop(drag);
}

// The cell gets its own copy because ReleaseDragItems deletes the ones in the record.
DLTexturesItem* DLTextures::TakeDroppedItem(DLTexturesItem* item) { return item ? new DLTexturesItem(*item) : nullptr; }

void DLTextures::FillDragData(DragData* drag)
{
    // A record for another item type casts to null and is left unfilled. Otherwise only the first
    // selected cell is carried, as a copy that outlives the cell itself.
    auto* record = dynamic_cast<DLDragData<DLTexturesItem>*>(drag);
    const int32_t first = GetFirstSelected();
    if (record && RowAt(first))
        record->Carry(first, new DLTexturesItem(*RowAt(first)));
}

void DLTextures::ReleaseDragItems(DLDragData<DLTexturesItem>& record)
{
    for (DLTexturesItem* item : record.items)
        delete item;
    // Cleared so that a second release finds no deleted pointers.
    record.items.clear();
}

// ---- geometry --------------------------------------------------------------------

void DLTextures::AdvanceRow(int32_t row, float& along, float& cross) const
{
    // With 2 cells a line and a side of 74, row 0 moves cross by 74; row 1 ends the line, so cross
    // goes back 74 and along grows by 74. Testing for more than 1 first also keeps a zero out of
    // the modulo.
    if (cellsPerLine > 1 && (row + 1) % cellsPerLine != 0) {
        cross += rowHeight;
        return;
    }
    cross -= float(std::max(cellsPerLine, 1) - 1) * rowHeight;
    along += rowHeight;
}

float DLTextures::GetContentLength() const
{
    const int32_t perLine = std::max(cellsPerLine, 1);
    // Rounds up so that a part-filled last line counts: 5 cells at 2 a line give (5 + 1) / 2 = 3
    // lines, or 222 units at a side of 74.
    return float((RowCount() + perLine - 1) / perLine) * rowHeight;
}

void DLTextures::UpdateScrollBar()
{
    if (!GetScrollBar())
        return;
    // Draw calls this just before DrawGrid, so the cells follow the bar's current value.
    scrollOffset = GetScrollBar()->GetValue();
    GetScrollBar()->SetRange(0.0f, GetContentLength(), Height() - headerLength);
}

int32_t DLTextures::HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const
{
    // Reset first, so every result other than kHitCell leaves an empty cell behind.
    cell = ListCell{};
    if (left >= right || top >= bottom)
        return kHitEmpty;
    if (point.y < top)
        return kHitBefore;
    if (point.y > bottom - endMargin)
        return kHitAfter;
    // The same start as in DrawGrid, moved up by rowShift lines. A change to one must be made in
    // the other.
    float along = top + headerLength - scrollOffset - float(rowShift) * rowHeight;
    if (point.y < along)
        return kHitBefore;
    float cross = left;
    for (int32_t i = 0; i < RowCount(); ++i) {
        // The hit area is rowHeight tall but only 72 wide, while cells step by rowHeight. At 74
        // that leaves a strip 2 units wide after each cell which ends in kHitAfter. A point on the
        // edge shared by two lines goes to the upper one, which is tested first.
        if (IsRowDrawn(i, false) && point.y >= along && point.y <= along + rowHeight && point.x >= cross &&
            point.x <= cross + kCellArea) {
            cell.item = RowAt(i);
            cell.row = i;
            cell.column = 0;
            cell.x = cross;
            cell.y = along;
            return kHitCell;
        }
        AdvanceRow(i, along, cross);
    }
    return kHitAfter;
}

// ---- selection and presses ---------------------------------------------------------

void DLTextures::SetSelected(int32_t row, bool select)
{
    // Only a change of the lowest-level answer, the first selected row, is reported: adding row 5
    // while row 2 stays first sends nothing.
    const int32_t before = GetFirstSelected();
    DisplayListX<DLTexturesItem>::SetSelected(row, select);
    if (GetFirstSelected() != before)
        OnChildEvent(this, kSelectionChanged);
}

void DLTextures::OnCellPressed(uint64_t, UIPoint point, const ListCell& hit, uint32_t flags)
{
    // Guards the uses of hit.item below; a press beside the cells shows the grid's own tooltip.
    const bool onCell = hit.row >= 0 && hit.row < RowCount();
    if (UIWindowSystem* system = GetWindowSystem()) {
        const Zel::PString text = onCell ? Zel::PString(AssetCellServices::Get().GetDisplayName(hit.item->kuid).c_str())
                                         : GetToolTip();
        system->ShowToolTip(text, ToScreenFromChild(point), this);
    }
    // The tooltip above is shown for any call, but the rest runs only when the left button has
    // just gone down, not while it is held.
    if (!(flags & UIMouse::kLeftDown) || (flags & UIMouse::kLeftWasDown))
        return;
    BringToFront();
    if (onCell) {
        SetSelected(hit.row, true);
        pressState = kPressed;
    }
    // Sent for presses on empty space too, and after the selection, so a handler already sees the
    // new cell.
    NuMessageDataMouse clicked(NuMessageNames::Clicked(), this, nullptr);
    HandleMessage(clicked);
}

// ---- drawing ---------------------------------------------------------------------

float DLTextures::Pulse(double seconds) { return 0.8f + 0.2f * float(std::sin(4.0 * seconds)); }

// Here e is half the side, measured from the centre. Texture mode is turned on at the end, not
// restored, so callers must expect it on.
void DLTextures::DrawSquare(DisplayInterface& display, float cx, float cy, float e, const float* c)
{
    display.SetTextureMode(false);
    display.AddVertex(cx - e, cy - e, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(cx + e, cy - e, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(cx + e, cy + e, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(cx - e, cy + e, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

// The pulse p scales red and green but not blue, so the square swings between pale and bluer. The
// corners darken from 1 at the top left to 0.6 at the bottom right.
void DLTextures::DrawGlow(DisplayInterface& display, float cx, float cy, float e, float p)
{
    display.SetTextureMode(false);
    display.AddVertex(cx - e, cy - e, 0, 0, p, p, 1.0f, 1.0f);
    display.AddVertex(cx + e, cy - e, 1, 0, 0.8f * p, 0.8f * p, 0.8f, 1.0f);
    display.AddVertex(cx + e, cy + e, 1, 1, 0.8f * p, 0.8f * p, 0.8f, 1.0f);
    display.AddVertex(cx - e, cy + e, 0, 1, 0.6f * p, 0.6f * p, 0.6f, 1.0f);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

bool DLTextures::DrawImage(DisplayInterface& display, AssetCellServices::Image image, const KUID& kuid,
                           bool background, float x0, float y0, float x1, float y1)
{
    static constexpr float kWhite[4] = {1, 1, 1, 1};
    const AssetCellServices::Quad quad{{x0, x1, x1, x0}, {y0, y0, y1, y1}, {0, 1, 1, 0}, {0, 0, 1, 1}};
    return AssetCellServices::Get().DrawImage(display, image, kuid, 128, background, quad, kWhite);
}

bool DLTextures::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    if (!cell.item)
        return false;
    AssetCellServices& assets = AssetCellServices::Get();
    const DLTexturesItem& item = *cell.item;
    const float s = rowHeight;
    const float cx = cell.x + s / 2.0f + 1.0f;
    const float cy = cell.y + s / 2.0f + 1.0f;
    // At a side of 74 the centre lies 38 units into the cell and e is 35, so the picture spans 3
    // to 73.
    const float e = (s - 4.0f) / 2.0f;
    const float p = Pulse(AppClock::Get());
    const bool selected = IsSelected(cell.row);
    static constexpr float kShade[4] = {0.8f, 0.3f, 0.3f, 0.4f};
    static constexpr float kMissing[4] = {0.8f, 0.3f, 0.3f, 1.0f};
    if (assets.IsTextureAsset(item.kuid)) {
        // A selected picture shrinks, here from 35 to 32.9 each way, so the glow drawn beneath it
        // at full size shows as a border.
        const float h = selected ? e - 2.1f : e;
        if (selected)
            DrawGlow(display, cx, cy, e, p);
        DrawImage(display, AssetCellServices::Image::Texture, item.kuid, true, cx - h, cy - h, cx + h, cy + h);
        if (item.unavailable)
            DrawSquare(display, cx, cy, h, kShade);
    } else if (assets.HasImage(AssetCellServices::Image::Thumbnail, item.kuid, 128, false)) {
        const float h = selected ? e - 3.1f : e;
        if (selected)
            DrawGlow(display, cx, cy, e, p);
        // The image may exist and still be loading. Nothing is drawn in its place then, as the
        // result is ignored.
        DrawImage(display, AssetCellServices::Image::Thumbnail, item.kuid, false, cx - h, cy - h, cx + h, cy + h);
        if (item.unavailable)
            DrawSquare(display, cx, cy, h, kShade);
    } else {
        // Opaque, unlike the 0.4 alpha shade above, because there is no picture to show through.
        DrawSquare(display, cx, cy, e, kMissing);
    }
    // Drawn last to lie over picture and shade, in the 20 unit square at the cell's bottom left.
    if (item.unavailable && assets.HasImage(AssetCellServices::Image::Badge, kUnavailableBadge, 0, false))
        DrawImage(display, AssetCellServices::Image::Badge, kUnavailableBadge, false, cell.x, cell.y + s - 20.0f,
                  cell.x + 20.0f, cell.y + s);
    return true;
}

void DLTextures::DrawGrid(DisplayInterface& display)
{
    if (left >= right || top >= bottom)
        return;
    display.PushState();
    display.ClipToRect(left, top + headerLength, right, bottom - endMargin);
    float along = top + headerLength - scrollOffset;
    float cross = left;
    for (int32_t i = 0; i < RowCount(); ++i) {
        // Cells outside the visible band are not drawn but must still pass through AdvanceRow,
        // because each position builds on the one before.
        if (along <= bottom && along + rowHeight >= top + headerLength && IsRowDrawn(i, false)) {
            display.PushState();
            DrawCell(display, false, ListCell{RowAt(i), i, 0, cross, along});
            display.PopState();
        }
        AdvanceRow(i, along, cross);
    }
    display.PopState();
}

void DLTextures::Draw(DisplayInterface& display)
{
    if (notifyOnFirstDraw && (viewMode == 1 || viewMode == 3 || viewMode == 4)) {
        // Cleared before the event, so a drawing triggered by the owner's reply does not ask
        // again. Modes 0 and 2 leave it set, so a later switch to 1, 3 or 4 still asks.
        notifyOnFirstDraw = false;
        OnChildEvent(this, kFillRequest);
    }
    TextureGroup& skin = GetSkin();
    DrawTarget2D* target = display.GetTarget();
    if (skin.GetEntryCount() > 0 && skin.IsTextureLoaded(0) && target && target->BindSkin(skin, 0)) {
        // One texture repeat covers 200 units, so a width of 400 gives w = 2. The lighter quad is
        // one unit larger on every side and remains visible as a frame around the darker one.
        const float w = Width() * 0.005f;
        const float h = Height() * 0.005f;
        display.AddVertex(left - 1, top - 1, 0, 0, 0.8f, 0.8f, 0.8f, 1);
        display.AddVertex(right + 1, top - 1, w, 0, 0.8f, 0.8f, 0.8f, 1);
        display.AddVertex(right + 1, bottom + 1, w, h, 0.8f, 0.8f, 0.8f, 1);
        display.AddVertex(left - 1, bottom + 1, 0, h, 0.8f, 0.8f, 0.8f, 1);
        display.FlushPolygon(true);
        display.AddVertex(left, top, 0, 0, 0.4f, 0.4f, 0.4f, 1);
        display.AddVertex(right, top, w, 0, 0.4f, 0.4f, 0.4f, 1);
        display.AddVertex(right, bottom, w, h, 0.4f, 0.48f, 0.55f, 1);
        display.AddVertex(left, bottom, 0, h, 0.4f, 0.48f, 0.55f, 1);
        display.FlushPolygon(true);
        target->ResetSkin(skin);
    }
    UpdateScrollBar();
    DrawGrid(display);
    if (!IsHovered())
        AnimateInsertionGap(-1);
    IElement::Draw(display);
}

// ---- layout ------------------------------------------------------------------------

namespace {

IElement* MakeTextureGrid(const LayoutElementRequest& request)
{
    auto* grid = new DLTextures();
    // A word that does not start with a number makes atoi return 0, which selects mode 0.
    grid->SetViewMode(std::atoi(request.word.c_str()));
    return grid;
}

} // namespace

void RegisterGridLayoutElements() { RegisterLayoutElement("tbox", MakeTextureGrid); }
