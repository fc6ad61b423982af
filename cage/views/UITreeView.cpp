/*
 * Keeps a flat vector of rows whose levels form a tree, and draws, selects and hit-tests them.
 * Changes mark a dirty span and add change flags; outside a batch these act at once, while inside
 * one they gather until the outermost EndUpdate repaints the span and raises a single
 * "tree-view-updated" message. Geometry comes from adding up GetRowHeight from row 0, and it goes
 * on past the last row, where the footer and the empty stripes are. Subclasses take part through
 * hooks such as OnRowRemoved and PrepareRows, which run while row indexes are in use, so the order
 * of calls around them matters.
 */
#include "views/UITreeView.h"

#include <algorithm>

#include "Win32.h"
#include "draw/CageGraf.h"
#include "draw/CageRegion.h"
#include "math/CXApproxLength.h"
#include "memory/CXSafePointer.h"
#include "owner/UIActionEvent.h"
#include "owner/UICustomControlDropTarget.h"
#include <cmath>
#include "shell/CXMenu.h"
#include "shell/CXOSSoupDrag.h"
#include "time/CXClock.h"
#include "workers/CXWorkerHost.h"

namespace {

// The start of an empty span: the minimum with a real row replaces it, and EndUpdate takes a first
// that is not below the end as nothing to repaint.
constexpr int32_t kNoDirtyFirst = 2147483647;
// A dirty end that means "to the bottom of the view".
constexpr int32_t kDirtyToBottom = 2147483647;
// Hit testing asks parts up to this number at most.
constexpr int32_t kLastPart = 64;

const CXString& EmptyText()
{
    // Static, because GetRowText returns a reference that has to stay valid when the row does not
    // exist.
    static const CXString empty;
    return empty;
}

// Batches as a scope.
class Batch
{
public:
    // Scopes may nest, and early returns are covered by the destructor. The closing EndUpdate can
    // raise the change message, so listeners may run as the scope ends, and the view has to live
    // until then.
    explicit Batch(UITreeView* view) : m_view(view) { view->BeginUpdate(); }
    ~Batch() { m_view->EndUpdate(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    UITreeView* m_view;
};

} // namespace

// The flags travel twice, as decimal text in parameter 0 and as a field; FlagsOf needs just the
// text and so works on a plain CXMessage.
UITreeViewUpdate::UITreeViewUpdate(CXMessageTarget* subject, uint32_t flags)
    : CXMessage(CXString("tree-view-updated"), subject, {CXString::Format("%u", flags)}), flags(flags)
{
}

uint32_t UITreeViewUpdate::FlagsOf(const CXMessage& message)
{
    const CXString& text = message.GetParameter(0);
    uint32_t value = 0;
    for (uint64_t i = 0; i < text.Length(); ++i) {
        const char c = text.Text()[i];
        // Tested before the multiplication, since 429496730 times 10 is already past 32 bits. One
        // foreign character makes the whole result 0, as does an empty text.
        if (c < '0' || c > '9' || value > 429496729u)
            return 0;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

UITreeView::UITreeView() : CXGestureRecognizer(), verticalRange(this), horizontalRange(this)
{
    m_font.SetFace(CXString("Times New Roman"));
    m_font.SetSize(12);
    m_font.SetStyle(0);
    m_font.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    // LabelFontIn keeps at most 8 fonts and hands out references to them; with the room reserved
    // here its push_back does not move them.
    m_colouredFonts.reserve(8);
    singleClickAction = [this] { OnClickGesture(); };
    doubleClickAction = [this] { OnDoubleClickGesture(); };
    SetTracksHover(true);
}

UITreeView::~UITreeView()
{
    // Deferred jobs hold safe pointers to the view: clear them first, so a job
    // the wait below runs finds the view gone.
    ClearSafePointers();
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(this);
    m_font.ReleaseGDI();
    for (CXFontSpec& font : m_colouredFonts)
        font.ReleaseGDI();
    verticalRange.Unlink();
    horizontalRange.Unlink();
}

// --- rows -----------------------------------------------------------------

void UITreeView::ReserveFor(size_t count)
{
    if (count <= m_rows.capacity())
        return;
    // Rounds up to a multiple of the step: if the step were 128, 129 rows would reserve 256.
    // Growing moves the rows, so pointers from GetRow end here.
    const size_t step = static_cast<size_t>(kArrayStep);
    m_rows.reserve((count + step - 1) / step * step);
}

const UITreeViewRow* UITreeView::GetRow(int32_t row) const
{
    // Points into the vector, so it holds only until rows are inserted or removed.
    return InRange(row) ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

const CXString& UITreeView::GetRowText(int32_t row) const
{
    return InRange(row) ? m_rows[static_cast<size_t>(row)].text : EmptyText();
}

bool UITreeView::IsRowSelected(int32_t row) const
{
    return InRange(row) && m_rows[static_cast<size_t>(row)].selected;
}

bool UITreeView::IsRowExpanded(int32_t row) const
{
    return InRange(row) && m_rows[static_cast<size_t>(row)].expanded;
}

int32_t UITreeView::CountSelectedRows() const
{
    int32_t n = 0;
    for (const UITreeViewRow& r : m_rows)
        n += r.selected ? 1 : 0;
    return n;
}

void UITreeView::InsertRow(int32_t position, int32_t level, const CXString& text, uint64_t userValue, bool expandable)
{
    // Row indexes are int32_t, so the count has to stay within that type.
    if (GetRowCount() == 2147483647)
        return;
    const int32_t at = std::clamp(position, 0, GetRowCount());
    ReserveFor(m_rows.size() + 1);
    UITreeViewRow row;
    row.level = level;
    row.text = text;
    row.expandable = expandable;
    row.userValue = userValue;
    m_rows.insert(m_rows.begin() + at, std::move(row));
    // Dirty down to the bottom, because the rows below move and their stripe colour, chosen by
    // index, flips.
    MarkDirty(at, -1);
    AddChangeFlags(kRowsChanged);
}

void UITreeView::RemoveRowAt(int32_t row)
{
    MarkDirty(row, -1);
    // The hook runs while the row still exists. It may itself remove rows, hence the range test
    // before the erase. Callers check the index beforehand, since the hook is called without a
    // test.
    OnRowRemoved(row);
    if (InRange(row))
        m_rows.erase(m_rows.begin() + row);
    if (m_anchorRow >= GetRowCount())
        m_anchorRow = -1;
    AddChangeFlags(kRowsChanged);
}

void UITreeView::RemoveRow(int32_t row)
{
    if (InRange(row))
        RemoveRowAt(row);
}

void UITreeView::RemoveAllRows()
{
    EndEdit(m_editor.Get(), false, false);
    Batch batch(this);
    // From the last row up, so the indexes still to come stay valid; the test inside covers a hook
    // that removes more than its own row.
    for (int32_t row = GetRowCount() - 1; row >= 0; --row) {
        if (InRange(row))
            RemoveRowAt(row);
    }
    // Added after the loop too, so listeners get a message even when there were no rows.
    AddChangeFlags(kRowsChanged);
}

void UITreeView::SetRowCount(int32_t count)
{
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (n > m_rows.size())
        ReserveFor(n);
    // Shrinking drops rows from the end without calling OnRowRemoved; a negative count empties the
    // view.
    m_rows.resize(n);
    if (m_anchorRow >= GetRowCount())
        m_anchorRow = -1;
    AddChangeFlags(kRowsChanged);
    Invalidate();
}

void UITreeView::OnRowCollapsed(int32_t row)
{
    if (!InRange(row))
        return;
    const int32_t level = m_rows[static_cast<size_t>(row)].level;
    int32_t end = row + 1;
    // The descendants are the rows that follow directly with a deeper level: for levels 0 1 2 1 0,
    // collapsing row 0 gives end 4 and removes rows 1 to 3.
    while (end < GetRowCount() && m_rows[static_cast<size_t>(end)].level > level)
        ++end;
    if (end == row + 1)
        return;
    // Last first, so that a subclass that mirrors the rows by index stays in step.
    Batch batch(this);
    MarkDirty(row + 1, -1);
    // The hook must leave m_rows alone here, because end was found before and the erase below
    // relies on it.
    for (int32_t r = end - 1; r > row; --r)
        OnRowRemoved(r);
    m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + end);
    if (m_anchorRow > row && m_anchorRow < end)
        m_anchorRow = -1;
    else if (m_anchorRow >= end)
        m_anchorRow -= end - row - 1;
    // By now an anchor below the removed rows has moved up with its row: with rows 1 to 3 gone,
    // anchor 4 becomes 1.
    AddChangeFlags(kRowsChanged);
}

void UITreeView::SetRowExpanded(int32_t row, bool expanded)
{
    if (!InRange(row))
        return;
    UITreeViewRow& r = m_rows[static_cast<size_t>(row)];
    if (!r.expandable || r.expanded == expanded)
        return;
    // Set before the hooks, so they see the new state. They can change the vector, so r must not
    // be used after them.
    r.expanded = expanded;
    InvalidateRow(row);
    if (expanded)
        OnRowExpanded(row);
    else
        OnRowCollapsed(row);
}

void UITreeView::SetRowColor(int32_t row, const CXColor& colour)
{
    if (!InRange(row))
        return;
    // Shows only while the row is not selected; DrawRow uses a standard colour for a selected
    // label.
    m_rows[static_cast<size_t>(row)].colour = colour;
    InvalidateRow(row);
}

// --- selection ---------------------------------------------------------------

void UITreeView::SetRowSelected(int32_t row, bool selected)
{
    // A row that already has the state causes no repaint and no message. IsRowSelectable is asked
    // for deselecting as well.
    if (!InRange(row) || m_rows[static_cast<size_t>(row)].selected == selected || !IsRowSelectable(row))
        return;
    Batch batch(this);
    // Single selection clears the other rows directly, without asking IsRowSelectable, so a locked
    // row cannot stay selected beside the new one.
    if (!m_multipleSelection && selected) {
        for (int32_t r = 0; r < GetRowCount(); ++r) {
            if (m_rows[static_cast<size_t>(r)].selected) {
                m_rows[static_cast<size_t>(r)].selected = false;
                InvalidateRow(r);
            }
        }
    }
    m_rows[static_cast<size_t>(row)].selected = selected;
    InvalidateRow(row);
    AddChangeFlags(kSelectionChanged);
}

void UITreeView::SetAllSelected(bool selected)
{
    Batch batch(this);
    // With single selection a request to select everything turns into clearing the selection.
    const bool value = selected && m_multipleSelection;
    for (int32_t r = 0; r < GetRowCount(); ++r)
        SetRowSelected(r, value);
}

void UITreeView::SelectRange(int32_t from, int32_t to, bool selected)
{
    if (from > to)
        std::swap(from, to);
    Batch batch(this);
    if (!m_multipleSelection) {
        // After the swap this is the smaller index: a range from 7 to 3 sets row 3.
        SetRowSelected(from, selected);
        return;
    }
    from = std::max(from, 0);
    to = std::min(to, GetRowCount() - 1);
    for (int32_t r = from; r <= to; ++r)
        SetRowSelected(r, selected);
}

// --- batches and repaint -----------------------------------------------------

void UITreeView::BeginUpdate()
{
    ++m_updateDepth;
}

void UITreeView::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the depth does not go negative.
    if (m_updateDepth <= 0)
        return;
    if (--m_updateDepth > 0)
        return;
    if (m_dirtyFirst < m_dirtyEnd) {
        // Copied and reset before the geometry calls, so that anything marked from here on starts
        // a new span. The tops are computed now, from the rows as they are after the batch.
        const int32_t first = m_dirtyFirst;
        const int32_t end = m_dirtyEnd;
        m_dirtyFirst = kNoDirtyFirst;
        m_dirtyEnd = 0;
        const int32_t top = GetRowTop(first);
        const int32_t bottom = end == kDirtyToBottom ? std::max(GetHeight(), top) : GetRowTop(end);
        InvalidateRect(CageRect::Make(0, top, GetWidth(), bottom));
    }
    IssueChangeNotice();
}

void UITreeView::MarkDirty(int32_t first, int32_t end)
{
    first = std::max(first, 0);
    const int32_t last = end < 0 ? kDirtyToBottom : end;
    // The span is half-open and only grows: marking rows 3 and 8 gives 3 to 9, so the rows between
    // them are repainted too. A negative end stands for the bottom of the view.
    if (m_updateDepth > 0) {
        m_dirtyFirst = std::min(m_dirtyFirst, first);
        m_dirtyEnd = std::max(m_dirtyEnd, last);
        return;
    }
    const int32_t top = GetRowTop(first);
    const int32_t bottom = last == kDirtyToBottom ? std::max(GetHeight(), top) : GetRowTop(last);
    InvalidateRect(CageRect::Make(0, top, GetWidth(), bottom));
}

void UITreeView::InvalidateRow(int32_t row)
{
    InvalidateRows(row, row);
}

void UITreeView::InvalidateRows(int32_t a, int32_t b)
{
    if (a > b)
        std::swap(a, b);
    // Both ends are included, while MarkDirty wants the row after the last.
    MarkDirty(a, b + 1);
}

void UITreeView::AddChangeFlags(uint32_t flags)
{
    m_pendingFlags |= flags;
    IssueChangeNotice();
}

void UITreeView::IssueChangeNotice()
{
    if (m_pendingFlags == 0 || m_updateDepth > 0)
        return;
    // Cleared before the message goes out: a listener that changes the view starts a new set of
    // flags and its own message, and the old ones are not sent twice.
    const uint32_t flags = m_pendingFlags;
    m_pendingFlags = 0;
    if (flags & kRowsChanged)
        LayoutFooter();
    UITreeViewUpdate message(this, flags);
    RaiseMessage(message);
}

// --- geometry ------------------------------------------------------------------

int32_t UITreeView::RowAtY(int32_t y)
{
    if (y < 0)
        return -1;
    int64_t sum = 0;
    const int32_t count = GetRowCount();
    for (int32_t n = 0; n < count; ++n) {
        sum += GetRowHeight(n);
        if (y < sum)
            return n;
    }
    // Below the last row the default height counts on, giving indexes that have no row: three rows
    // of 20 with a default of 20 give 4 for y 85. Callers that need a real row check the range.
    const int32_t step = std::max(m_defaultRowHeight, 1);
    return count + static_cast<int32_t>((y - sum) / step);
}

int32_t UITreeView::GetRowTop(int32_t row)
{
    // The walk makes the cost grow with the row number. A row past the end is allowed, so
    // GetRowHeight has to answer for such indexes; a negative row gives 0.
    int64_t sum = 0;
    for (int32_t n = 0; n < row; ++n)
        sum += GetRowHeight(n);
    return static_cast<int32_t>(std::min<int64_t>(sum, 2147483647));
}

CageRect UITreeView::GetRowsRect(int32_t first, int32_t end)
{
    return CageRect::Make(0, GetRowTop(first), GetWidth(), GetRowTop(end));
}

double UITreeView::GetContentHeight(bool includeFooter)
{
    double sum = 0.0;
    const int32_t count = GetRowCount();
    for (int32_t n = 0; n < count; ++n)
        sum += GetRowHeight(n);
    // The footer's height is asked for as the row just past the last one, and LayoutFooter uses
    // the same index.
    if (includeFooter && m_footer)
        sum += GetRowHeight(count);
    return sum;
}

int32_t UITreeView::LabelWidth(int32_t row)
{
    const CXString& text = GetRowText(row);
    // Rounded up, so a fraction of a pixel at the end of the text still fits.
    return static_cast<int32_t>(std::ceil(m_font.MeasureWidthOf(text.Text(), text.Length())));
}

CageRect UITreeView::GetPartRect(int32_t row, int32_t part)
{
    // Only the label has a rect here; an empty rect tells HitTestPart to go on looking or to stop.
    if (part != kLabelPart || !InRange(row))
        return CageRect{};
    const int32_t level = m_rows[static_cast<size_t>(row)].level;
    const int32_t top = GetRowTop(row);
    const int32_t bottom = top + GetRowHeight(row);
    return CageRect::Make(level * kIndent - 2, top + 1, level * kIndent + 2 + LabelWidth(row), bottom - 1);
}

int32_t UITreeView::HitTestPart(CagePoint point, int32_t row)
{
    if (!InRange(row))
        return kNoPart;
    for (int32_t part = 0; part <= kLastPart; ++part) {
        const CageRect rect = GetPartRect(row, part);
        if (rect.empty || rect.right < rect.left || rect.bottom < rect.top) {
            // Part numbers below 4 may have gaps and are skipped when missing; from 4 on, the
            // first missing part ends the search. With full-row selection a miss counts as the
            // label, so the whole row responds.
            if (!HasPart(part)) {
                if (part < 4)
                    continue;
                return m_fullRowSelection ? kLabelPart : kNoPart;
            }
            if (rect.empty)
                continue;
        }
        if (rect.Contains(point))
            return part;
    }
    return m_fullRowSelection ? kLabelPart : kNoPart;
}

void UITreeView::ScrollRowIntoView(int32_t row, int32_t margin)
{
    if (!InRange(row))
        return;
    const int32_t top = GetRowTop(row);
    // The margin widens the rect above and below, so that much of the neighbouring rows comes into
    // view too.
    RevealRect(CageRect::Make(0, top - margin, GetWidth(), top + GetRowHeight(row) + margin));
}

CageRegion UITreeView::GetSelectionRegion()
{
    CageRegion region;
    if (m_rows.empty())
        return region;
    // RowAtY may return an index past the last row when the view is taller than its rows, so it is
    // cut back to a real one.
    const int32_t last = std::min(RowAtY(GetHeight()), GetRowCount() - 1);
    int32_t top = 0;
    for (int32_t r = 0; r <= last; ++r) {
        const int32_t bottom = top + GetRowHeight(r);
        const UITreeViewRow& row = m_rows[static_cast<size_t>(r)];
        if (row.selected) {
            // The label box matches the highlight that DrawRow fills, where x is level * kIndent +
            // 2; change the two together.
            const CageRect box =
                m_fullRowSelection
                    ? CageRect::Make(1, top, GetWidth() - 1, bottom)
                    : CageRect::Make(row.level * kIndent, top + 1, row.level * kIndent + 4 + LabelWidth(r), bottom - 1);
            region = region.Union(CageRegion(box));
        }
        top = bottom;
    }
    return region;
}

void UITreeView::LayoutFooter()
{
    if (!m_footer)
        return;
    const int32_t top = static_cast<int32_t>(std::min(GetContentHeight(false), 2147483647.0));
    m_footer->SetAnchors(0, top, GetWidth(), top + GetRowHeight(GetRowCount()), 0, 0);
}

// --- element overrides -----------------------------------------------------------

void UITreeView::Close()
{
    EndEdit(m_editor.Get(), false, false);
    UICustomControl::Close();
}

void UITreeView::FrameChanged()
{
    UICustomControl::FrameChanged();
    LayoutFooter();
}

void UITreeView::GetPreferredSize(int32_t& width, int32_t& height)
{
    width = GetWidth();
    height = static_cast<int32_t>(std::min(GetContentHeight(true), 2147483647.0));
}

void UITreeView::FocusGained()
{
    // The highlight colour of a full row depends on focus, so without a selected row there is
    // nothing to repaint.
    if (CountSelectedRows() > 0)
        Invalidate();
}

void UITreeView::FocusLost()
{
    if (CountSelectedRows() > 0) {
        CXGestureRecognizer::Cancel();
        Invalidate();
    }
}

void UITreeView::ActivationChanged(bool active)
{
    const bool selected = CountSelectedRows() > 0;
    UIElement* editor = m_editor.Get();
    if (selected && (HasFocus() || (editor && editor->HasFocus())))
        Invalidate();
    if (!active && selected) {
        CXGestureRecognizer::Cancel();
        EndEditLater(false);
    }
}

bool UITreeView::IsDrawnFocused() const
{
    UIElement* editor = m_editor.Get();
    // Focus in the row editor counts as focus of the view, so the selection keeps its focused
    // colour while a label is edited.
    return IsActive() && (HasFocus() || (editor && editor->HasFocus()));
}

void UITreeView::Scroll(CagePoint delta)
{
    // A positive delta moves towards the start, the same sign as in UIPanorama::Scroll.
    horizontalRange.SetValue(horizontalRange.Value() - delta.x);
    verticalRange.SetValue(verticalRange.Value() - delta.y);
}

// --- painting ----------------------------------------------------------------------

void UITreeView::Paint(CageGraf& graf)
{
    // A view taller than its canvas keeps a window larger than what shows;
    // only the part inside every ancestor is drawn.
    CageRect shown;
    if (!ClipToVisible(CageRect::Make(0, 0, GetWidth(), GetHeight()), shown)) {
        PaintChildren(graf);
        return;
    }
    const CageRect clip = graf.GetVisibleRect(shown);
    if (clip.empty || !clip.HasArea()) {
        PaintChildren(graf);
        return;
    }
    if (m_background.a > 0.0f)
        graf.FillRect(clip, m_background);
    const int32_t count = GetRowCount();
    // One walk finds the first row and its top.
    int32_t first = 0;
    int64_t top = 0;
    if (clip.top > 0) {
        // Skips rows whose bottom lies at or above the clip; a row cut by the clip's top edge is
        // still drawn.
        while (first < count && top + GetRowHeight(first) <= clip.top) {
            top += GetRowHeight(first);
            ++first;
        }
        if (first == count) {
            // The clip starts below the last row: with three rows of 20, a default of 20 and a
            // clip top of 130, top is 60, skip is 3 and first becomes 6, so the stripes go on in
            // step.
            const int32_t step = std::max(m_defaultRowHeight, 1);
            const int64_t skip = (clip.top - top) / step;
            first = static_cast<int32_t>(std::min<int64_t>(count + skip, 2147483647));
            for (int64_t i = 0; i < skip; ++i)
                top += GetRowHeight(static_cast<int32_t>(count + i));
        }
    }
    const int32_t last = RowAtY(clip.bottom);
    const int32_t lastRow = std::min(last, count - 1);
    // Gives a subclass the half-open span about to be drawn. It must not remove rows, as lastRow
    // is already fixed.
    if (lastRow >= first)
        PrepareRows(first, lastRow + 1);
    int32_t n = first;
    for (; n <= lastRow; ++n) {
        const int32_t h = GetRowHeight(n);
        const UITreeViewRow& row = m_rows[static_cast<size_t>(n)];
        DrawRow(graf, n, row.level * kIndent + 2, static_cast<int32_t>(top), static_cast<int32_t>(top + h),
                row.selected);
        top += h;
    }
    // The indexes past the last row get just a background, which carries the stripes down to the
    // clip's end.
    for (; n <= last; ++n) {
        const int32_t h = GetRowHeight(n);
        DrawRowBackground(graf, n, static_cast<int32_t>(top), static_cast<int32_t>(top + h), false);
        top += h;
    }
    PaintChildren(graf);
}

void UITreeView::DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight)
{
    // The highlight argument affects the background alone; the label's colour and box follow the
    // row's own selected flag.
    DrawRowBackground(graf, row, top, bottom, highlight);
    if (!InRange(row))
        return;
    const UITreeViewRow& r = m_rows[static_cast<size_t>(row)];
    CXColor colour = r.colour;
    if (r.selected) {
        if (m_fullRowSelection) {
            colour = CageGraf::GetStandardColour(2);
        } else {
            graf.FillHighlight(CageRect::Make(x - 2, top + 1, x + 2 + LabelWidth(row), bottom - 1));
            colour = CageGraf::GetStandardColour(9);
        }
    }
    // The text baseline lies 3 pixels above the row's bottom.
    graf.DrawText(x, bottom - 3, r.text.Text(), r.text.Length(), LabelFontIn(colour));
}

CXFontSpec& UITreeView::LabelFontIn(const CXColor& colour)
{
    constexpr size_t kKept = 8;
    // Exact comparison is enough, since a cached font keeps the very values it was given.
    for (CXFontSpec& font : m_colouredFonts) {
        const CXColor& c = font.GetColour();
        if (c.r == colour.r && c.g == colour.g && c.b == colour.b && c.a == colour.a)
            return font;
    }
    if (m_colouredFonts.size() < kKept) {
        m_colouredFonts.push_back(m_font);
        m_colouredFonts.back().SetColour(colour);
        return m_colouredFonts.back();
    }
    // Once eight colours are in use, the slots are recoloured in turn, so a returned reference is
    // good for the drawing at hand and not for keeping.
    CXFontSpec& reused = m_colouredFonts[m_nextColouredFont];
    m_nextColouredFont = (m_nextColouredFont + 1) % kKept;
    reused.SetColour(colour);
    return reused;
}

void UITreeView::DrawRowBackground(CageGraf& graf, int32_t row, int32_t top, int32_t bottom, bool highlight)
{
    const int32_t w = GetWidth();
    if (highlight && m_fullRowSelection) {
        graf.FillRect(CageRect::Make(0, top, w, bottom - 1), CageGraf::GetStandardColour(IsDrawnFocused() ? 6 : 7));
        // The last pixel line stays white and separates neighbouring selected rows.
        graf.FillRect(CageRect::Make(0, bottom - 1, w, bottom), CXColor{1.0f, 1.0f, 1.0f, 1.0f});
        return;
    }
    graf.FillRect(CageRect::Make(0, top, w, bottom), CageGraf::GetStandardColour(row % 2 == 0 ? 5 : 4));
}

// --- messages ------------------------------------------------------------------------

void UITreeView::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("Drag-Enter")) {
        // The base decides first whether the drag is accepted; only then is the selection cleared,
        // as it marks the drop row during the drag.
        UICustomControl::HandleMessage(result, message);
        if (result == CXResultOK)
            SetAllSelected(false);
        return;
    }
    if (message.Is("Drag-Within")) {
        DragWithin(message);
        result = CXResultOK;
        return;
    }
    if (message.Is("Drag-Leave")) {
        SetAllSelected(false);
        result = CXResultOK;
        return;
    }
    if (message.Is("edit-select-all") && m_multipleSelection) {
        SetAllSelected(true);
        result = CXResultOK;
        return;
    }
    if (message.Is("update-command-status") && message.GetParameter(0).EqualsText("edit-select-all")) {
        // The command is refused for a view without rows.
        result = m_rows.empty() ? CXResultWrongState : CXResultOK;
        return;
    }
    UICustomControl::HandleMessage(result, message);
}

void UITreeView::DragWithin(const CXMessage& message)
{
    // Only the drop target raises it, always as this record.
    const auto* drag = static_cast<const CageDragMessage*>(&message);
    POINT p{drag->point.x, drag->point.y};
    if (m_hwnd)
        ScreenToClient(m_hwnd, &p);
    // ScreenToClient gives window coordinates; the native offset turns them into the view's own,
    // which RowAtY expects.
    const CagePoint point{p.x + m_nativeOffset.x, p.y + m_nativeOffset.y};
    int32_t row = RowAtY(point.y);
    if (!InRange(row) || HitTestPart(point, row) == kNoPart)
        row = -1;
    // The drop row is already marked, so moving within it causes no repaint and no message.
    if (row != -1 && IsRowSelected(row))
        return;
    // Clearing the old row and marking the new one go out as one repaint and one message. A row
    // that refuses the drop leaves nothing selected.
    Batch batch(this);
    SetAllSelected(false);
    if (row != -1 && CanDropOnRow(row, drag->drag))
        SetRowSelected(row, true);
}
