/*
 * Implements a scrolling list of rows with selection, double clicks and drag and drop, with the
 * row type as the template parameter. Pointer events enter at OnMouseButton, which runs a small
 * press state machine and uses HitTest to find the cell. HitTest and DrawRows step through the
 * rows with the same AdvanceRow and AdvanceColumn, so a change to the layout belongs in those two.
 * The selection, the drop index and a drag's carried rows are all plain indexes into the rows
 * vector, so rows should be added and removed through InsertAt and RemoveAt, which renumber the
 * selection.
 */
#pragma once

#include "list/DisplayListBase.h"
#include "scroll/IScrollBar.h"

#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Declared ahead because the drag record points to its list while the list owns such a record.
template <typename T>
class DisplayListX;

// The drag record of a list whose rows are T*: the carried items and the
// source rows they stand for. Moving drags remove exactly the carried rows,
// so a drag never drops a selected row it did not carry.
template <typename T>
class DLDragData : public ListDragData
{
public:
    explicit DLDragData(DisplayListX<T>* list) : sourceList(list) {}
    void Draw(DisplayInterface& display) override
    {
        if (sourceList)
            sourceList->DrawDragImage(display);
    }
    // Carries an item for a source row (the row itself or a copy of it).
    void Carry(int32_t row, T* item)
    {
        // Both vectors grow together: entry n of rows is the source row of entry n of items.
        items.push_back(item);
        rows.push_back(row);
    }
    bool HasItems() const override { return !items.empty(); }

    DisplayListX<T>* sourceList;
    std::vector<T*> items;
    // Indexes as they stood when the drag began. They are used again when the drag ends, so the
    // source must not reorder its rows in between.
    std::vector<int32_t> rows;
};

// The in-game list element over rows of one type (held as T*, never deleted
// here): equal-height rows in a band that scrolls along one axis (y, or x
// when horizontal), split into columns, with an ordered selection, an
// optional scroll bar it drives, double clicks and drag and drop between
// lists with an animated insertion gap. It draws nothing by itself: concrete
// lists draw the cells and may keep their own selection, heights and press
// handling through the virtual operations below.
//
// A press that moves more than the limit (or is held 1.5 s) starts a drag of
// the carried rows (all the selected ones unless FillDragData says
// otherwise); the list under the pointer opens a gap a quarter row a frame;
// the release inserts the rows there and, for a moving drag, removes them
// from the source first. The source hears "drag-begin" and 105, then
// "drag-accepted" or "drag-rejected" (107); the target hears "drag-drop"
// and 106.
//
// One thread drives it (the interface's); it takes no lock.
template <typename T>
class DisplayListX : public DisplayListBase
{
public:
    struct Column
    {
        float width = 0.0f;
        std::string title;
    };
    // A gap lies before its row. A row number equal to the row count stands for the space after
    // the last row.
    struct RowGap
    {
        int32_t row;
        float gap;
    };
    // The values of -1 mean that no cell was hit. x and y are the cell's starting corner in the
    // same frame as left and top.
    struct ListCell
    {
        T* item = nullptr;
        int32_t row = -1;
        int32_t column = -1;
        float x = 0.0f;
        float y = 0.0f;
    };
    // A press normally goes from idle to pressed to dragging, and returns to idle on the first
    // event without the left button. kDoubleClickConsumed blocks a drag until then.
    // kScrollDragging is handled but not entered by the code here, so it takes a derived list that
    // sets pressState.
    enum PressState : int32_t
    {
        kIdle = 0,
        kPressed = 1,
        kDragging = 2,
        kScrollDragging = 3,
        kDoubleClickConsumed = 4,
    };
    // HitTest results.
    enum Hit : int32_t
    {
        kHitBefore = 0,
        kHitAfter = 1,
        kHitHeader = 2,
        kHitCell = 3,
        // Returned just for a list whose rectangle has no area; a list without rows answers
        // kHitBefore or kHitAfter.
        kHitEmpty = 4,
    };

    DisplayListX()
    {
        left = 0.0f;
        top = 0.0f;
        right = 1.0f;
        bottom = 1.0f;
        SetCanTakeFocus(true);
    }
    ~DisplayListX() override = default;

    // ---- element operations ----------------------------------------------------

    void ReleasePointer(uint64_t pointer) override
    {
        // Losing the pointer ends a drag as a release does: the drop goes to the target found by
        // the last held move. The state is reset afterwards because EndDrag does nothing unless it
        // still reads kDragging.
        EndDrag(pointer, UIPoint{}, 0);
        pressState = kIdle;
        IElement::ReleasePointer(pointer);
    }

    void OnPointerUp(uint64_t pointer) override
    {
        EndDrag(pointer, UIPoint{}, 0);
        pressState = kIdle;
        IElement::OnPointerUp(pointer);
    }

    bool OnMouseWheel(float delta) override
    {
        if (scrollBar && scrollBar->IsVisible()) {
            // One wheel unit moves one row: with rows of 32, a value of 100 and a delta of 1, the
            // bar goes to 68. With no visible bar the event passes to the base class.
            scrollBar->SetValue(scrollBar->GetValue() - delta * rowHeight, true);
            return true;
        }
        return IElement::OnMouseWheel(delta);
    }

    void SetScrollBar(IElement* bar) override
    {
        // Null, or an element that is not an IScrollBar, leaves the list without a bar.
        scrollBar = dynamic_cast<IScrollBar*>(bar);
        if (scrollBar)
            scrollBar->SetScrollTarget(this);
    }

    void AcceptDrop(DragData* drag) override
    {
        // A record from a list with another row type fails the cast and is ignored.
        auto* record = dynamic_cast<DLDragData<T>*>(drag);
        if (!record)
            return;
        // A drop index of -1, or one at or past the end, appends. For any other index the gap is
        // closed at once, since the inserted row now fills that space.
        const int32_t count = RowCount();
        int32_t position = count;
        if (dropIndex != -1 && dropIndex < count) {
            position = dropIndex;
            SetRowGap(dropIndex, 0.0f);
        }
        for (T* item : record->items) {
            if (!item)
                continue;
            // Compares pointers, not contents. When a moving drag ends on its own list, the source
            // rows are already gone by now, so they do not count as duplicates.
            if (!allowDuplicates && IndexOf(item) >= 0)
                continue;
            T* inserted = TakeDroppedItem(item);
            if (inserted)
                InsertAt(inserted, std::min(position, RowCount()));
        }
    }

    bool OnDragOver(UIPoint point, ListDragData* drag) override
    {
        // The list claims the drag before a position is known. If the index ends as -1, a drop
        // still arrives here and is appended.
        if (drag)
            drag->target = this;
        ListCell cell;
        // The shift of -1 tests the rows one row lower than they are drawn. With a header of 5,
        // rows of 32, and no gaps or scrolling, y 181 lies in drawn row 5 but hits row 4, which
        // now spans 165 to 197; the drop index is 4 + 1 = 5.
        const int32_t hit = HitTest(point, cell, -1);
        // Within half a row of the upper or lower edge, each drag event moves the bar by one step,
        // so positions out of view can be reached.
        if (scrollBar) {
            if (point.y < top + rowHeight * 0.5f)
                scrollBar->StepBack(1.0f);
            else if (point.y > bottom - rowHeight * 0.5f)
                scrollBar->StepForward(1.0f);
        }
        const int32_t count = RowCount();
        bool closed = false;
        if (hit == kHitCell && cell.row >= 0) {
            const int32_t r = cell.row;
            // Next to a selected row no gap is opened. With row 2 carried and row 1 hit, the index
            // becomes 2; once row 2 is removed, inserting at 2 puts it back where it was.
            if (IsSelected(r) || IsSelected(r + 1)) {
                CloseGaps();
                closed = true;
                dropIndex = r == count - 1 ? r : r + 1;
            } else {
                dropIndex = r + 1;
            }
        } else if (hit == kHitBefore) {
            if (count > 0) {
                dropIndex = 0;
                if (IsSelected(0)) {
                    CloseGaps();
                    closed = true;
                }
            } else {
                dropIndex = -1;
            }
        } else if (hit == kHitAfter && count > 0) {
            dropIndex = count;
        } else {
            dropIndex = -1;
        }
        // Skipped after CloseGaps, as the animation would start to open the gap again.
        if (!closed)
            AnimateInsertionGap(dropIndex);
        return true;
    }

    void Draw(DisplayInterface& display) override
    {
        // Must come first: it copies the bar's value into scrollOffset, which DrawRows uses to
        // place the rows.
        UpdateScrollBar();
        DrawRows(display, false);
        // With -1 no gap grows, so the ones left by a drag that has moved on shrink away over the
        // next frames.
        if (!IsHovered())
            AnimateInsertionGap(-1);
        IElement::Draw(display);
    }

    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override
    {
        if (flags & UIMouse::kOutsideMoved)
            return true;
        // Any event without the left button ends a drag and returns to idle. It does not stop
        // there: the same event goes on to the idle case, so releases and plain moves also reach
        // OnCellPressed and must be told apart by their flags.
        if (!(flags & UIMouse::kLeftDown)) {
            EndDrag(pointer, point, flags);
            pressState = kIdle;
        }
        switch (pressState) {
        case kIdle: {
            const bool freshLeft =
                (flags & UIMouse::kLeftDown) && !(flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown));
            if (freshLeft) {
                // A second press counts as a double click within one second and a fifth of a row
                // height on both axes, which is 6.4 for rows of 32. If OnCellDoubleClicked
                // declines, the press is treated as an ordinary one.
                const double now = AppClock::Get();
                const float closeBy = rowHeight * 0.2f;
                bool consumed = false;
                if (now - lastClickTime < 1.0 && std::fabs(point.x - lastClickPos.x) < closeBy &&
                    std::fabs(point.y - lastClickPos.y) < closeBy) {
                    ListCell cell;
                    HitTest(point, cell, 0);
                    if (cell.row >= 0 && cell.column >= 0 && OnCellDoubleClicked(pointer, point, cell)) {
                        // Moves the last click far into the past, so a quick third press does not
                        // make another double click with the second.
                        lastClickTime = -100.0;
                        pressState = kDoubleClickConsumed;
                        consumed = true;
                    }
                }
                if (consumed)
                    return true;
                lastClickTime = now;
                lastClickPos = point;
            }
            // Kept for the drag image, which is drawn relative to the press and with the scrolling
            // of that moment.
            pressPos = point;
            pressScrollOffset = scrollOffset;
            ListCell cell;
            if (HitTest(point, cell, 0) == kHitHeader) {
                OnHeaderPressed(cell.column, (flags & UIMouse::kLeftDown) != 0);
            } else {
                if (cell.row == -1 || cell.column == -1) {
                    cell.row = -1;
                    cell.column = -1;
                }
                OnCellPressed(pointer, point, cell, flags);
            }
            break;
        }
        case kPressed:
            if (dragEnabled) {
                // A list less than 5 wide is taken to use fractional coordinates, like the default
                // rectangle of 0 to 1, where a limit of 1 could not be passed by moving inside it.
                const float limit = right - left < 5.0f ? 1.0f / 1024.0f : 1.0f;
                // The time is looked at only when an event arrives, so holding the button
                // perfectly still does not start a drag by itself.
                if (std::fabs(point.x - pressPos.x) > limit || std::fabs(point.y - pressPos.y) > limit ||
                    AppClock::Get() - lastClickTime > 1.5)
                    BeginListDrag(pointer);
            }
            break;
        case kScrollDragging: {
            // Measured from the previous event, not from the first press. Moving the pointer up by
            // 10 raises the bar's value by 10, so the content follows the pointer.
            const UIPoint delta{point.x - pressPos.x, point.y - pressPos.y};
            pressPos = point;
            if (scrollBar && scrollBar->IsVisible()) {
                scrollBar->SetValue(scrollBar->GetValue() - delta.y, true);
                return true;
            }
            break;
        }
        case kDragging:
            dragPos = ToScreenFromChild(point);
            if (m_drag && m_drag->HasItems()) {
                // Cleared on every event and set again by the list that takes the drag. Leaving
                // all lists therefore leaves no target, and a release there is rejected.
                m_drag->target = nullptr;
                if (UIWindowSystem* system = GetWindowSystem())
                    WalkDragTargets(system, dragPos, m_drag.get());
            }
            break;
        default:
            break;
        }
        IElement::OnMouseButton(pointer, point, flags);
        return true;
    }

    // ---- the template's own operations -------------------------------------------

    virtual bool DrawCell(DisplayInterface&, bool /*forDragImage*/, const ListCell&) { return false; }
    virtual void DrawColumnHeader(DisplayInterface&, int32_t /*column*/, float /*x*/, float /*y*/) {}

    virtual void OnCellPressed(uint64_t, UIPoint, const ListCell& hit, uint32_t flags)
    {
        // Filters out moves and releases, which arrive here too, and presses outside the rows. The
        // right button selects just as the left one does.
        if (!(flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) || hit.row < 0 || hit.row >= RowCount())
            return;
        // The selection is set before the drag can begin, because FillDragData carries the
        // selected rows.
        SetSelected(hit.row, true);
        pressState = kPressed;
        NuMessageDataMouse clicked(NuMessageNames::Clicked(), this, nullptr);
        HandleMessage(clicked);
    }

    virtual void OnHeaderPressed(int32_t /*column*/, bool /*leftButton*/) {}

    virtual bool OnCellDoubleClicked(uint64_t, UIPoint, const ListCell&)
    {
        // Returning true marks the press as used up, so it neither selects nor starts a drag.
        OnChildEvent(this, UIEvent::kDoubleClick);
        return true;
    }

    // Called before the row's cells, so they are painted over it. The position is the row's start
    // along the scrolling axis.
    virtual void DrawSelection(DisplayInterface&, T* /*row*/, float /*position*/) {}

    virtual void SortRows()
    {
        // Orders by address, which is consistent but says nothing about the rows' contents; a list
        // that needs a meaningful order overrides this.
        if (sortAscending)
            std::sort(rows.begin(), rows.end(), std::less<T*>());
        else
            std::sort(rows.begin(), rows.end(), std::greater<T*>());
    }

    virtual void UpdateScrollBar()
    {
        if (!scrollBar)
            return;
        // The bar is the source of the offset; a value written to scrollOffset alone is lost at
        // the next call. Heights are summed row by row, so an override of GetRowHeight is
        // respected.
        scrollOffset = scrollBar->GetValue();
        float total = headerLength + trailingSpace + endMargin;
        for (int32_t i = 0; i < RowCount(); ++i)
            total += GetRowHeight(i);
        const float visible = AlongLength() - headerLength - endMargin;
        scrollBar->SetRange(0.0f, total, visible);
    }

    virtual void SetSelected(int32_t row, bool select)
    {
        if (row < 0 || row >= RowCount())
            return;
        // In single selection every valid call empties the set first, even one that deselects a
        // different row.
        if (!multiSelect)
            selection.clear();
        if (select)
            selection.insert(row);
        else
            selection.erase(row);
    }

    virtual int32_t GetSelectedCount() const { return int32_t(selection.size()); }
    virtual void ClearSelection() { selection.clear(); }
    virtual bool IsSelected(int32_t row) const { return selection.count(row) != 0; }
    // The set is sorted, so this is the lowest selected row and not the one chosen first.
    virtual int32_t GetFirstSelected() const { return selection.empty() ? -1 : *selection.begin(); }

    virtual void SetMultiSelect(bool on)
    {
        multiSelect = on;
        // Of several selected rows the topmost one stays selected.
        if (!on && selection.size() >= 2) {
            const int32_t first = *selection.begin();
            selection.clear();
            selection.insert(first);
        }
    }

    virtual bool IsMultiSelect() const { return multiSelect; }

    virtual bool IsRowDrawn(int32_t row, bool forDragImage) const
    {
        // During a moving drag the carried rows vanish from the list and show only in the drag
        // image. HitTest asks this as well, so a hidden row cannot be hit, though it keeps its
        // space.
        return forDragImage || pressState != kDragging || !dragMoves || !IsCarried(row);
    }

    virtual float GetRowHeight(int32_t /*row*/) const { return rowHeight; }

    virtual void DrawDragImage(DisplayInterface& display)
    {
        // Moves the list's own rectangle for a moment and draws through the normal path. dragPos
        // is in screen coordinates while pressPos is in the parent's frame, so the difference also
        // brings the image from that frame to the screen.
        const float dx = dragPos.x - pressPos.x;
        const float dy = dragPos.y - pressPos.y;
        const float savedOffset = scrollOffset;
        const IRect2 saved(left, top, right, bottom);
        // Uses the offset from the time of the press, so the image stays under the pointer even if
        // the list has scrolled during the drag. It must be restored below, as drawing and hit
        // tests depend on it.
        scrollOffset = pressScrollOffset;
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        DrawRows(display, true);
        left = saved.left;
        top = saved.top;
        right = saved.right;
        bottom = saved.bottom;
        scrollOffset = savedOffset;
    }

    virtual float GetContentLength() const { return float(rows.size()) * rowHeight + trailingSpace; }

    using IElement::HitTest; // the rectangle test
    // Finds what lies at a point. rowShift moves the tested rows towards the start by that many
    // row heights, so -1 moves them one row further down; the header stays in place.
    virtual int32_t HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const
    {
        // Reset first, so callers can rely on a row of -1 whenever no cell is hit.
        cell = ListCell{};
        if (left >= right || top >= bottom)
            return kHitEmpty;
        const float p = horizontal ? point.x : point.y;
        const float q = horizontal ? point.y : point.x;
        const float alongStart = AlongStart();
        const float farEdge = AlongEnd();
        const float crossStart = CrossStart();
        if (p < alongStart)
            return kHitBefore;
        if (p <= alongStart + headerLength) {
            float c = crossStart;
            for (int32_t j = 0; j < int32_t(columns.size()); ++j) {
                if (q >= c && q <= c + columns[size_t(j)].width) {
                    cell.column = j;
                    return kHitHeader;
                }
                AdvanceColumn(j, c);
            }
            cell.column = -1;
            return kHitHeader;
        }
        if (p < alongStart - float(rowShift) * rowHeight)
            return kHitBefore;
        if (p > farEdge - endMargin)
            return kHitAfter;
        // Must match the starting position in DrawRows, apart from the shift, or clicks would land
        // on the wrong row.
        float position = alongStart + headerLength - scrollOffset - float(rowShift) * rowHeight + GetRowGap(0);
        if (p < position)
            return kHitBefore;
        for (int32_t i = 0; i < RowCount(); ++i) {
            const float h = GetRowHeight(i);
            // Both ends of a row are inclusive and the first match wins: with a header of 5 and
            // rows of 32, y 37 is the border of rows 0 and 1 and belongs to row 0.
            if (IsRowDrawn(i, false) && position <= farEdge - endMargin && position + h >= alongStart + headerLength &&
                p >= position && p <= position + h) {
                float c = crossStart;
                for (int32_t j = 0; j < int32_t(columns.size()); ++j) {
                    const float w = columns[size_t(j)].width;
                    if (q >= c && q <= c + w) {
                        cell.item = rows[size_t(i)];
                        cell.row = i;
                        cell.column = j;
                        cell.x = horizontal ? position : c;
                        cell.y = horizontal ? c : position;
                        return kHitCell;
                    }
                    AdvanceColumn(j, c);
                }
            }
            AdvanceRow(i, position, false);
        }
        // Reached below the last row, but also beside the last column, so kHitAfter alone does not
        // prove that the point is under the rows.
        cell.row = -1;
        return kHitAfter;
    }

    virtual void RemoveSelected()
    {
        // Runs from the end, so a removal does not shift the rows still to be looked at.
        for (int32_t row = RowCount() - 1; row >= 0; --row)
            if (IsSelected(row))
                RemoveAt(row);
    }

    virtual void RemoveAt(int32_t k)
    {
        if (k < 0 || k >= RowCount())
            return;
        // Selected rows behind the removed one move up, and the removed one drops out: taking row
        // 3 from {1, 3, 5} leaves {1, 4}.
        std::set<int32_t> renumbered;
        for (int32_t s : selection) {
            if (s < k)
                renumbered.insert(s);
            else if (s > k)
                renumbered.insert(s - 1);
        }
        selection.swap(renumbered);
        // Keeps the drop position at the same place between rows. A drop before row 5 becomes 4
        // when row 2 is taken out, which is what a move within one list relies on.
        if (k < dropIndex)
            --dropIndex;
        rows.erase(rows.begin() + k);
    }

    virtual void RemoveAll()
    {
        // Goes through RemoveAt so that an override sees each row leave.
        while (!rows.empty())
            RemoveAt(0);
    }

    virtual void OnInsert(T* /*reference*/, int32_t /*position*/) {}

    virtual void EndDrag(uint64_t /*pointer*/, UIPoint /*point*/, uint32_t /*flags*/)
    {
        if (pressState != kDragging)
            return;
        // Takes the record out of the member first, so code called back from here no longer sees a
        // drag in progress. The record itself must live until the target has read it.
        std::unique_ptr<DLDragData<T>> record = std::move(m_drag);
        if (record && record->HasItems()) {
            IElement* target = record->target;
            // Removal comes before the drop, so a list that receives its own rows has an adjusted
            // drop index and does not refuse them as duplicates. removeOnDropAnywhere takes the
            // rows out even when no list was under the pointer.
            if (dragMoves && (target || removeOnDropAnywhere))
                RemoveCarried(*record);
            if (target) {
                target->OnChildEvent(this, UIEvent::kDragAccepted);
                NuMessageData accepted(NuMessageNames::DragAccepted(), this);
                HandleMessage(accepted);
                if (auto* recipient = dynamic_cast<NuMessageRecipient*>(target)) {
                    DragDropMessageData drop(NuMessageNames::DragDrop(), this, nullptr, record.get());
                    recipient->HandleMessage(drop);
                }
                // Comes after the event and the message, so the target's listeners hear about the
                // drop before its rows change.
                target->AcceptDrop(record.get());
            } else {
                OnChildEvent(this, UIEvent::kDragRejected);
                DragDropMessageData rejected(NuMessageNames::DragRejected(), this, nullptr, record.get());
                HandleMessage(rejected);
            }
            if (UIWindowSystem* system = GetWindowSystem())
                static_cast<IElement*>(system)->OnMouseLeave();
            // Must wait until the target has taken the items, as an override may free them.
            ReleaseDragItems(*record);
        }
        record.reset();
        dropIndex = -1;
    }

    virtual void AdvanceRow(int32_t row, float& position, bool forDragImage) const
    {
        // The start of the content already includes the gap before row 0, so each step adds the
        // row and then the gap before the next one. The drag image has no gaps.
        position += GetRowHeight(row);
        if (!forDragImage)
            position += GetRowGap(row + 1);
    }

    virtual void AdvanceColumn(int32_t column, float& position) const
    {
        if (column >= 0 && column < int32_t(columns.size()))
            position += columns[size_t(column)].width;
    }

    virtual void InsertAt(T* reference, int32_t position)
    {
        OnInsert(reference, position);
        // Any position outside the rows, negative ones included, appends, and then no selected
        // index has to change.
        if (position < 0 || position >= RowCount()) {
            rows.push_back(reference);
            return;
        }
        std::set<int32_t> renumbered;
        // Selected rows at or behind the new one move down: inserting at 3 turns {1, 3} into {1,
        // 4}. The new row itself is not selected.
        for (int32_t s : selection)
            renumbered.insert(s >= position ? s + 1 : s);
        selection.swap(renumbered);
        rows.insert(rows.begin() + position, reference);
    }

    virtual void SelectItem(T* reference)
    {
        const int32_t row = IndexOf(reference);
        // An item that is not in the list clears the selection instead of keeping the old one.
        if (row >= 0)
            SetSelected(row, true);
        else
            ClearSelection();
    }

    virtual int32_t IndexOf(T* reference) const
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == reference)
                return int32_t(i);
        return -1;
    }

    // ---- drag hooks of the row type ------------------------------------------------

    // Puts the dragged rows into the record: every selected row, in row order,
    // as itself. Lists that drag copies or nothing override it.
    void FillDragData(DragData* drag) override
    {
        auto* record = dynamic_cast<DLDragData<T>*>(drag);
        if (!record)
            return;
        for (int32_t row = 0; row < RowCount(); ++row)
            if (IsSelected(row))
                record->Carry(row, rows[size_t(row)]);
    }
    // What a drop inserts for a carried item: the item itself here.
    virtual T* TakeDroppedItem(T* item) { return item; }
    // The record's items at the end of a drag: nothing to free here.
    virtual void ReleaseDragItems(DLDragData<T>&) {}

    // ---- gaps, scrolling, sorting ------------------------------------------------------

    float GetRowGap(int32_t row) const
    {
        // Only open gaps are stored, so a row without an entry has a gap of 0.
        for (const RowGap& g : rowGaps)
            if (g.row == row)
                return g.gap;
        return 0.0f;
    }

    void SetRowGap(int32_t row, float gap)
    {
        for (auto it = rowGaps.begin(); it != rowGaps.end(); ++it) {
            if (it->row != row)
                continue;
            // Erasing makes the iterator invalid, so the loop must be left right away, as the
            // return below does.
            if (gap <= 0.0f)
                rowGaps.erase(it);
            else
                it->gap = gap;
            return;
        }
        if (gap > 0.0f)
            rowGaps.push_back(RowGap{row, gap});
    }

    // Once a frame: the gap before row k grows a quarter row, every other shrinks one.
    void AnimateInsertionGap(int32_t k)
    {
        if (k < 0 && rowGaps.empty())
            return;
        // With rows of 32 a step is 8, so a gap is fully open or closed after four calls.
        const float step = rowHeight * 0.25f;
        const int32_t count = RowCount();
        // Runs one past the last row to cover the gap behind it.
        for (int32_t i = 0; i <= count; ++i) {
            const float gap = GetRowGap(i);
            if (i == k && gap < rowHeight)
                SetRowGap(i, std::min(rowHeight, gap + step));
            else if (i != k && gap > 0.0f)
                SetRowGap(i, gap - step);
        }
    }

    void CloseGaps() { rowGaps.clear(); }

    // Moves the bar so the selected rows are in view: up to the first when it
    // is above the view, down to the last when it is below.
    void ScrollToSelection()
    {
        if (!scrollBar || selection.empty())
            return;
        // Brings the offset and the bar's range up to date before they are compared with the
        // selection.
        UpdateScrollBar();
        const float visible = AlongLength() - headerLength - endMargin;
        const int32_t first = *selection.begin();
        const int32_t last = *selection.rbegin();
        const float firstStart = RowStart(first);
        const float lastEnd = RowStart(last) + GetRowHeight(last);
        // With 295 visible, an offset of 0 and row 10 selected in rows of 32, the row ends at 352,
        // so the bar goes to 57. If the selection reaches beyond both ends, the first row wins.
        if (firstStart < scrollOffset)
            scrollBar->SetValue(firstStart, true);
        else if (lastEnd > scrollOffset + visible)
            scrollBar->SetValue(lastEnd - visible, true);
        // Read back because the bar may hold a different value from the one requested.
        scrollOffset = scrollBar->GetValue();
    }

    // Sorts by a column and keeps the selection on the same rows.
    void SortByColumn(int32_t column, bool ascending)
    {
        sortColumn = column;
        sortAscending = ascending;
        // The selection is stored as indexes, which sorting makes meaningless, so the items are
        // remembered and looked up again afterwards.
        std::vector<T*> selected;
        for (int32_t s : selection)
            if (s >= 0 && s < RowCount())
                selected.push_back(rows[size_t(s)]);
        SortRows();
        selection.clear();
        for (T* item : selected) {
            const int32_t row = IndexOf(item);
            if (row >= 0)
                selection.insert(row);
        }
        ScrollToSelection();
    }

    // ---- plain state ------------------------------------------------------------------

    int32_t RowCount() const { return int32_t(rows.size()); }
    // An index out of range gives null, so callers can pass the row of a missed hit.
    T* RowAt(int32_t row) const { return row >= 0 && row < RowCount() ? rows[size_t(row)] : nullptr; }
    void AddColumn(float width, const std::string& title = std::string()) { columns.push_back(Column{width, title}); }
    IScrollBar* GetScrollBar() const { return scrollBar; }
    DLDragData<T>* GetDragRecord() const { return m_drag.get(); }

    IScrollBar* scrollBar = nullptr;
    std::vector<T*> rows;
    std::vector<Column> columns;
    std::vector<RowGap> rowGaps;
    // The default sizes suit the default rectangle of 0 to 1; a list laid out in pixels has to set
    // its own.
    float rowHeight = 0.01f;
    float headerLength = 0.015f;
    // A strip at the far end that is kept free of rows; points in it count as after the last row.
    float endMargin = 0.01f;
    float scrollOffset = 0.0f;
    float trailingSpace = 0.0f;
    bool horizontal = false;
    bool removeOnDropAnywhere = false;
    bool dragMoves = true;
    bool allowDuplicates = false;
    int32_t pressState = kIdle;
    UIPoint pressPos{};
    UIPoint dragPos{};
    float pressScrollOffset = 0.0f;
    // The row before which a drop would go. The row count means after the last row, and -1 means
    // no position.
    int32_t dropIndex = -1;
    bool dragEnabled = true;
    bool sortAscending = true;
    int32_t sortColumn = -1;
    // Starts far in the past, so the first press is not taken for the second half of a double
    // click.
    double lastClickTime = -100.0;
    UIPoint lastClickPos{};
    std::set<int32_t> selection;
    bool multiSelect = false;

protected:
    // Ends the drag in progress without delivering it (no messages, no
    // events, no rows moved): for lists that carry the drop out themselves.
    void DiscardDrag()
    {
        // Leaves pressState as it is, so the calling list has to reset it.
        if (UIWindowSystem* system = GetWindowSystem())
            static_cast<IElement*>(system)->OnMouseLeave();
        if (m_drag)
            ReleaseDragItems(*m_drag);
        m_drag.reset();
        dropIndex = -1;
    }

    void DrawRows(DisplayInterface& display, bool forDragImage)
    {
        if (left >= right || top >= bottom)
            return;
        const float alongStart = AlongStart();
        const float farEdge = AlongEnd();
        const float crossStart = CrossStart();
        // Counts the states pushed here, so that the end pops exactly as many; the drag image
        // pushes none, and so is not clipped to the list.
        int32_t pushed = 0;
        if (!forDragImage) {
            display.PushState();
            ++pushed;
            display.ClipToRect(left, top, right, bottom);
            float c = crossStart;
            for (int32_t j = 0; j < int32_t(columns.size()); ++j) {
                display.PushState();
                DrawColumnHeader(display, j, horizontal ? alongStart : c, horizontal ? c : alongStart);
                display.PopState();
                AdvanceColumn(j, c);
            }
            const float rowStart = alongStart + headerLength;
            const float rowEnd = farEdge - endMargin;
            if (rowStart >= rowEnd) {
                display.PopState();
                return;
            }
            display.PushState();
            ++pushed;
            if (horizontal)
                display.ClipToRect(rowStart, top, rowEnd, bottom);
            else
                display.ClipToRect(left, rowStart, right, rowEnd);
        }
        float position = alongStart + headerLength - scrollOffset + (forDragImage ? 0.0f : GetRowGap(0));
        for (int32_t i = 0; i < RowCount(); ++i) {
            const float h = GetRowHeight(i);
            // A row that is partly in view is still drawn, and the clip cuts it. The drag image
            // skips this test because its rows may lie anywhere on the screen.
            const bool considered = forDragImage || (position <= farEdge && position + h >= alongStart + headerLength);
            if (considered) {
                const bool selected = IsSelected(i);
                if (selected)
                    DrawSelection(display, rows[size_t(i)], position);
                if (IsRowDrawn(i, forDragImage) && (!forDragImage || IsCarried(i))) {
                    float c = crossStart;
                    for (int32_t j = 0; j < int32_t(columns.size()); ++j) {
                        display.PushState();
                        ListCell cell{rows[size_t(i)], i, j, horizontal ? position : c, horizontal ? c : position};
                        DrawCell(display, forDragImage, cell);
                        display.PopState();
                        AdvanceColumn(j, c);
                    }
                }
            }
            // Outside the test above, since rows that are not drawn still take up their space.
            AdvanceRow(i, position, forDragImage);
        }
        while (pushed-- > 0)
            display.PopState();
    }

    // The carried rows of the drag in progress, or the selected rows when
    // no row was carried (a record the row type leaves empty).
    bool IsCarried(int32_t row) const
    {
        if (m_drag && m_drag->HasItems())
            return std::find(m_drag->rows.begin(), m_drag->rows.end(), row) != m_drag->rows.end();
        return IsSelected(row);
    }

    float AlongStart() const { return horizontal ? left : top; }
    float AlongEnd() const { return horizontal ? right : bottom; }
    float CrossStart() const { return horizontal ? top : left; }
    float AlongLength() const { return horizontal ? right - left : bottom - top; }

    // A row's start from the top of the content (without gaps).
    float RowStart(int32_t row) const
    {
        float position = 0.0f;
        for (int32_t i = 0; i < row && i < RowCount(); ++i)
            position += GetRowHeight(i);
        return position;
    }

private:
    void BeginListDrag(uint64_t /*pointer*/)
    {
        // Starts at the press point rather than the current pointer; the next event updates it.
        dragPos = ToScreenFromChild(pressPos);
        // The press that began a drag must not pair with the next one as a double click.
        lastClickTime = -100.0;
        // Set before the hooks and messages below, so code reached from them already sees a drag.
        pressState = kDragging;
        UIWindowSystem* system = GetWindowSystem();
        if (system)
            static_cast<IElement*>(system)->OnMouseEnter();
        m_drag = std::make_unique<DLDragData<T>>(this);
        FillDragData(m_drag.get());
        DragDropMessageData begin(NuMessageNames::DragBegin(), this, nullptr, m_drag.get());
        HandleMessage(begin);
        OnChildEvent(this, UIEvent::kDragBegin);
        // The record is checked again because a listener may have discarded the drag. One without
        // items is not registered, is offered to no list, and ends without messages.
        if (m_drag && m_drag->HasItems())
            m_drag->Register(this, system);
    }

    void RemoveCarried(const DLDragData<T>& record)
    {
        // Works on a sorted copy without repeats, from the highest row down. For {4, 1, 4} it
        // removes row 4 and then row 1; handling 4 twice would also take the row that had moved
        // into its place.
        std::vector<int32_t> carried = record.rows;
        std::sort(carried.begin(), carried.end());
        carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
        for (auto it = carried.rbegin(); it != carried.rend(); ++it)
            RemoveAt(*it);
    }

    // Owned here from the start of a drag until EndDrag or DiscardDrag, and null otherwise.
    std::unique_ptr<DLDragData<T>> m_drag;
};

// The list of rows of one type; adds nothing to DisplayListX.
template <typename T>
class DisplayList : public DisplayListX<T>
{
};
