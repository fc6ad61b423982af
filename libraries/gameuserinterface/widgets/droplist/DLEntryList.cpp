#include "droplist/DLEntryList.h"

#include "droplist/IDropList.h"

#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"
#include "text/TTFontPath.h"

#include <algorithm>
#include <cctype>
#include <cmath>

DLEntryList::DLEntryList(float fontHeight) : m_fontHeight(fontHeight)
{
    rowHeight = std::ceil(fontHeight);
    headerLength = std::ceil(0.2f * fontHeight);
    trailingSpace = headerLength;
    horizontal = false;
    removeOnDropAnywhere = true;
    dragMoves = false;
    SetFocusable(true, false);
}

DLEntryList::~DLEntryList()
{
    // A drag still in progress holds copies of rows.
    if (DLDragData<DLEntry>* record = GetDragRecord())
        ReleaseDragItems(*record);
    DeleteAllEntries();
}

DLEntry* DLEntryList::AddEntry(const Zel::PString& name, int32_t value, const KUID& asset, int32_t kind, bool disabled,
                               bool atFront)
{
    auto* entry = new DLEntry();
    entry->name = name;
    entry->value = value;
    entry->asset = asset;
    entry->kind = kind;
    entry->disabled = disabled;
    if (atFront && !rows.empty())
        InsertAt(entry, 0);
    else
        InsertAt(entry, RowCount());
    return entry;
}

void DLEntryList::DeleteAllEntries()
{
    selectedEntry = nullptr;
    hoveredEntry = nullptr;
    for (DLEntry* entry : rows)
        delete entry;
    rows.clear();
}

float DLEntryList::SetTileMode(bool on)
{
    m_tileMode = on;
    rowHeight = on ? kTileSize : std::ceil(m_fontHeight);
    return rowHeight;
}

bool DLEntryList::SelectByName(const Zel::PString& name)
{
    for (DLEntry* entry : rows) {
        if (std::string(entry->name.TextOrEmpty()) == name.TextOrEmpty()) {
            selectedEntry = entry;
            return true;
        }
    }
    return false;
}

int32_t DLEntryList::GetTileColumns() const
{
    // A list narrower than a tile still has one column.
    const float across = std::floor((right - left) / rowHeight);
    return across >= 1.0f && across < 1.0e6f ? int32_t(across) : 1;
}

void DLEntryList::ReleasePointer(uint64_t pointer)
{
    hoveredEntry = nullptr;
    pointerOverStar = false;
    EndDrag(pointer, UIPoint{}, 0);
    pressState = kIdle;
    IElement::ReleasePointer(pointer);
}

void DLEntryList::OnPointerUp(uint64_t)
{
    if (!pointerInList || !hoveredEntry || hoveredEntry->disabled)
        return;
    if (favouriteButtons && pointerOverStar) {
        hoveredEntry->rating = hoveredEntry->rating == 5 ? 0 : 5;
        return;
    }
    if (owner)
        owner->SetListOpen(false);
    selectionChanged = true;
    selectedEntry = hoveredEntry;
}

bool DLEntryList::OnDragOver(UIPoint, ListDragData* drag)
{
    if (owner && owner->allowDrop && drag)
        drag->target = owner;
    return true;
}

void DLEntryList::AcceptDrop(DragData* drag)
{
    if (owner && owner->allowDrop)
        DisplayListX<DLEntry>::AcceptDrop(drag);
}

IElement* DLEntryList::GetFocusTarget()
{
    return owner ? static_cast<IElement*>(owner) : this;
}

void DLEntryList::Draw(DisplayInterface& display)
{
    if (owner)
        owner->UpdateScrollBar();
    if (owner && owner->GetScrollBarElement()) {
        IScrollBar* bar = owner->GetScrollBarElement();
        const float width = bar->Width();
        bar->right = right;
        bar->left = right - width;
    }
    DisplayListX<DLEntry>::Draw(display);
}

bool DLEntryList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    DisplayListX<DLEntry>::OnMouseButton(pointer, point, flags);
    IScrollBar* bar = owner ? owner->GetScrollBarElement() : nullptr;
    if (pointerInList && owner && !owner->allowDrag && bar) {
        if (point.y < top)
            bar->StepBack(0.3f);
        else if (point.y > bottom)
            bar->StepForward(0.3f);
    }
    if (owner && owner->allowDrag && !GetDragRecord() && (flags & UIMouse::kLeftDown) && pressState == kIdle) {
        pressState = kPressed;
        if (hoveredEntry && !hoveredEntry->disabled) {
            selectedEntry = hoveredEntry;
            OnChildEvent(owner, UIEvent::kValueChanged);
        }
    }
    return true;
}

bool DLEntryList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    DLEntry* entry = cell.item;
    if (!entry || entry->name.Length() == 0)
        return false;
    // The picked and the hovered rows are marked across the list.
    const float* colour = nullptr;
    static const float kSelected[4] = {0.32f, 0.53f, 0.62f, 1.0f};
    static const float kHovered[4] = {0.25f, 0.42f, 0.5f, 1.0f};
    if (entry == selectedEntry)
        colour = kSelected;
    else if (entry == hoveredEntry)
        colour = kHovered;
    if (colour && !m_tileMode) {
        IScrollBar* bar = owner ? owner->GetScrollBarElement() : nullptr;
        const float barWidth = bar && bar->IsVisible() ? bar->Width() : 0.0f;
        const float d = cell.x + 1.0f;
        const float x0 = d - 2.0f;
        const float x1 = d - 1.0f + (right - left) - barWidth;
        const float y0 = cell.y;
        const float y1 = cell.y + rowHeight;
        display.SetTextureMode(false);
        display.AddVertex(x0, y0, 0, 0, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x1, y0, 1, 0, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x1, y1, 1, 1, colour[0], colour[1], colour[2], colour[3]);
        display.AddVertex(x0, y1, 0, 1, colour[0], colour[1], colour[2], colour[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
    }
    TTFont* font = GetFont();
    if (m_tileMode || !font)
        return true;
    const float listWidth = right - left;
    const float indent = (owner ? owner->iconWidth : 0.0f) + 2.0f + (favouriteButtons ? rowHeight - 2.0f : 0.0f);
    float colourOf[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    if (entry->disabled)
        colourOf[0] = colourOf[1] = colourOf[2] = 0.35f;
    else if (entry->faulty)
        colourOf[0] = 0.8f, colourOf[1] = 0.3f, colourOf[2] = 0.3f;
    else if (entry->notInstalled)
        colourOf[0] = 0.95f, colourOf[1] = 0.75f, colourOf[2] = 0.36f;
    TTFontPath path(&display, font, colourOf[0], colourOf[1], colourOf[2], colourOf[3]);
    const bool centred = owner ? owner->centred : false;
    const float textOffset = std::floor(0.5f * m_fontHeight);
    const float ty = std::floor(textOffset + cell.y);
    const float j = centred ? (listWidth - indent) * 0.5f : 5.0f;
    std::string text = entry->name.TextOrEmpty();
    entry->truncated = false;
    const double room = double(listWidth - indent - 20.0f) * 3.0;
    double width = path.MeasureString(text.c_str(), -1);
    if (width > room) {
        entry->truncated = true;
        text = std::string(path.TruncateToWidth(text.c_str(), room - 32.0).TextOrEmpty()) + "...";
        width = room;
    }
    display.PushState();
    display.Translate(std::floor(indent + cell.x + j), ty);
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    path.DrawString(centred ? float(-width / 2.0) : 0.0f, 0.0f, text.c_str(), false);
    display.PopState();
    return true;
}

void DLEntryList::OnCellPressed(uint64_t, UIPoint, const ListCell& hit, uint32_t)
{
    if (hit.row < 0) {
        hoveredEntry = nullptr;
        return;
    }
    // A name cut short shows whole as the tooltip.
    if (hit.item && hit.item->truncated) {
        if (UIWindowSystem* system = GetWindowSystem())
            system->ShowToolTip(hit.item->name, system->GetPointerPosition(), this);
    }
    pointerInList = true;
    hoveredEntry = hit.item;
}

bool DLEntryList::OnCellDoubleClicked(uint64_t, UIPoint, const ListCell& cell)
{
    if (cell.row < 0 || cell.row >= RowCount())
        return false;
    DLEntry* entry = rows[size_t(cell.row)];
    if (!owner || !owner->doubleClickTarget || entry->disabled)
        return true;
    selectedEntry = entry;
    owner->SetDisplayText(entry->name);
    if (owner->doubleClickTarget == owner)
        OnChildEvent(owner, UIEvent::kDoubleClick);
    else
        owner->doubleClickTarget->ActivatePrimary();
    return true;
}

bool DLEntryList::NameLess(const DLEntry* a, const DLEntry* b)
{
    const char* x = a->name.IsNull() ? nullptr : a->name.TextOrEmpty();
    const char* y = b->name.IsNull() ? nullptr : b->name.TextOrEmpty();
    if (!x || !y)
        return !x && y;
    for (;; ++x, ++y) {
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy)
            return cx < cy;
        if (cx == 0)
            return false;
    }
}

void DLEntryList::SortRows()
{
    if (sortAscending)
        std::sort(rows.begin(), rows.end(), NameLess);
    else
        std::sort(rows.begin(), rows.end(), [](const DLEntry* a, const DLEntry* b) { return NameLess(b, a); });
}

bool DLEntryList::IsSelected(int32_t row) const
{
    return row >= 0 && row < RowCount() && selectedEntry && rows[size_t(row)] == selectedEntry;
}

bool DLEntryList::IsRowDrawn(int32_t row, bool forDragImage) const
{
    if (row < 0 || row >= RowCount())
        return false;
    if (showOnlyFavourites && rows[size_t(row)]->rating != 5)
        return false;
    return DisplayListX<DLEntry>::IsRowDrawn(row, forDragImage);
}

float DLEntryList::GetRowHeight(int32_t row) const
{
    return IsRowDrawn(row, false) ? rowHeight : 0.0f;
}

float DLEntryList::GetContentLength() const
{
    if (!m_tileMode)
        return float(rows.size()) * rowHeight + trailingSpace;
    const int32_t columns = GetTileColumns();
    return std::ceil(float(rows.size()) / float(columns)) * rowHeight;
}

int32_t DLEntryList::HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const
{
    if (!m_tileMode)
        return DisplayListX<DLEntry>::HitTest(point, cell, rowShift);
    cell = ListCell{};
    if (!IRect2::HitTest(point) || rowHeight <= 0.0f)
        return kHitEmpty;
    const int32_t columns = GetTileColumns();
    const int32_t gc = int32_t((point.x - left) / rowHeight);
    const int32_t gr = int32_t((point.y - top) / rowHeight);
    if (gc >= columns)
        return kHitEmpty;
    const int64_t index = int64_t(gc) + int64_t(columns) * gr;
    if (index >= RowCount())
        return kHitEmpty;
    cell.item = rows[size_t(index)];
    cell.row = int32_t(index);
    cell.column = 0;
    cell.x = left + float(gc) * rowHeight;
    cell.y = top + float(gr) * rowHeight;
    return kHitCell;
}

void DLEntryList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    DLEntry* entry = rows[size_t(row)];
    if (entry == selectedEntry) {
        selectedEntry = nullptr;
        if (owner)
            owner->SetDisplayText(Zel::PString());
    }
    if (entry == hoveredEntry)
        hoveredEntry = nullptr;
    DisplayListX<DLEntry>::RemoveAt(row);
    delete entry;
}

void DLEntryList::AdvanceRow(int32_t row, float& position, bool forDragImage) const
{
    if (!m_tileMode) {
        DisplayListX<DLEntry>::AdvanceRow(row, position, forDragImage);
        return;
    }
    const int32_t columns = GetTileColumns();
    if ((row % columns) + 1 == columns)
        position += rowHeight;
}

void DLEntryList::FillDragData(DragData* drag)
{
    auto* record = dynamic_cast<DLDragData<DLEntry>*>(drag);
    if (!record)
        return;
    for (int32_t row = 0; row < RowCount(); ++row)
        if (IsSelected(row))
            record->Carry(row, new DLEntry(*rows[size_t(row)]));
}

DLEntry* DLEntryList::TakeDroppedItem(DLEntry* item)
{
    return new DLEntry(*item);
}

void DLEntryList::ReleaseDragItems(DLDragData<DLEntry>& record)
{
    for (DLEntry* item : record.items)
        delete item;
    record.items.clear();
}
