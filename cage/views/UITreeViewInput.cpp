// The tree view's input: mouse, gestures, keys and type-ahead, dragging rows
// out, the context menu and in-place editing.
#include <algorithm>

#include "draw/CageRegion.h"
#include "log/ZelLogChannel.h"
#include "math/CXApproxLength.h"
#include "memory/CXSafePointer.h"
#include "owner/UIActionEvent.h"
#include "shell/CXMenu.h"
#include "shell/CXOSSoupDrag.h"
#include "time/CXClock.h"
#include "views/UITreeView.h"
#include "workers/CXWorkerHost.h"

namespace {

constexpr int32_t kCancel = 5;
constexpr uint32_t kDragDistance = 8;
constexpr int32_t kPanDistance = 8;

class Batch
{
public:
    explicit Batch(UITreeView* view) : m_view(view) { view->BeginUpdate(); }
    ~Batch() { m_view->EndUpdate(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    UITreeView* m_view;
};

void AppendUTF8(std::string& text, uint32_t c)
{
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

// --- mouse -------------------------------------------------------------------------

void UITreeView::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    if (kind < 0)
        return;
    const bool press = kind == kPress || kind == kDoubleClick;
    // An embedded drawn child takes a press that lands on it, and the rest of it.
    if (press)
        m_childTookPress = DrawnChildAt(this, point) != nullptr;
    if (m_childTookPress) {
        UICustomControl::MouseEvent(point, modifiers, kind);
        if (kind == kRelease || kind == kCancel)
            m_childTookPress = false;
        return;
    }
    if (m_editor.Get() && kind == kPress)
        EndEditLater(false);
    const CagePoint top = LocalToAncestor(point, nullptr);
    if (press) {
        m_dragStarted = false;
        m_lastPointer = top;
    }
    CXSafePointer<UITreeView> self(this);
    HandleMouse(top, modifiers, kind);
    if (!self.Get())
        return;
    if (m_panByDragging) {
        if (press) {
            m_panning = false;
        } else if (kind == kDrag && m_panning) {
            Scroll(CagePoint{0, top.y - m_lastPointer.y});
            m_lastPointer = top;
            return;
        } else if (kind == kDrag && std::abs(top.y - m_lastPointer.y) > kPanDistance) {
            m_panning = true;
            Scroll(CagePoint{0, top.y - m_lastPointer.y});
            m_lastPointer = top;
            kind = kCancel;
        } else if ((kind == kRelease || kind == kCancel) && m_panning) {
            return;
        }
    }
    int32_t row = RowAtY(point.y);
    int32_t part = kNoPart;
    if (InRange(row)) {
        part = HitTestPart(point, row);
        if (part == kNoPart)
            row = -1;
    } else {
        row = -1;
    }
    if (press) {
        m_pressedRow = row;
        m_pressedPart = part;
        m_wasSelected = IsRowSelected(row);
        m_customPartRow = part >= 3 ? row : -1;
    }
    if (m_customPartRow != -1 && HandlePartMouse(m_customPartRow, point, modifiers, kind))
        return;
    if (kind == kCancel) {
        if (part == kLabelPart && m_panByDragging && m_pressedRow != -1)
            SetRowSelected(m_pressedRow, m_wasSelected);
        return;
    }
    if (kind == kDrag) {
        if (InRange(m_pressedRow) && IsRowSelected(m_pressedRow) && !m_dragStarted &&
            CXApproxLength(top.x - m_lastPointer.x, top.y - m_lastPointer.y) > kDragDistance)
            DragRowsOut();
        return;
    }
    if (!press)
        return;
    if (part == kDisclosurePart) {
        SetRowExpanded(row, !IsRowExpanded(row));
        m_dragStarted = true;
        return;
    }
    if (kind == kPress && IsRowSelectable(row)) {
        Batch batch(this);
        SelectForClick(row, modifiers);
    }
}

void UITreeView::SelectForClick(int32_t row, int32_t modifiers)
{
    const bool shift = (modifiers & UIActionEvent::kShift) != 0;
    const bool control = (modifiers & UIActionEvent::kControl) != 0;
    Batch batch(this);
    if (row == -1) {
        if (m_multipleSelection && (shift || control))
            return;
        SetAllSelected(false);
        m_anchorRow = -1;
        return;
    }
    if (m_multipleSelection && shift && m_anchorRow != -1) {
        SelectRange(m_anchorRow, row, true);
        return;
    }
    if (m_multipleSelection && control) {
        if (IsRowSelected(row)) {
            SetRowSelected(row, false);
        } else {
            SetRowSelected(row, true);
            m_anchorRow = row;
        }
        return;
    }
    if (!IsRowSelected(row)) {
        SetAllSelected(false);
        SetRowSelected(row, true);
    }
    m_anchorRow = row;
}

void UITreeView::OnClickGesture()
{
    if (InRange(m_pressedRow) && IsRowSelected(m_pressedRow) && !m_editor.Get())
        BeginEdit(m_pressedRow, m_pressedPart);
}

void UITreeView::OnDoubleClickGesture()
{
    if (m_pressedPart != kDisclosurePart && InRange(m_pressedRow))
        ActivateRow(m_pressedRow);
}

void UITreeView::DragRowsOut()
{
    CXOSSoupDrag drag;
    CXSafePointer<UITreeView> self(this);
    if (!BeginDrag(&drag))
        return;
    m_dragStarted = true;
    const CageRegion region = GetSelectionRegion();
    (void)region;
    const int32_t operation = drag.RunDrag(7);
    if (!self.Get())
        return;
    if (operation == 2 || operation == 4)
        RaiseMessage("delete-selected");
    if (self.Get())
        EndDrag(&drag);
}

// --- keys ------------------------------------------------------------------------------

bool UITreeView::TextInput(const char16_t* text, int32_t bytes, int32_t modifiers)
{
    CXSafePointer<UITreeView> self(this);
    bool handled = true;
    BeginUpdate();
    CancelPending();
    if (text && bytes == 2) {
        const char16_t code = text[0];
        switch (code) {
        case 8:
        case 127:
            RaiseMessage("delete-selected");
            break;
        case 13:
            handled = false;
            break;
        case 28:
            ArrowLeft();
            break;
        case 29:
            for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
                if (IsRowSelected(r) && !IsRowExpanded(r))
                    SetRowExpanded(r, true);
            }
            break;
        case 30:
            ArrowUp(modifiers);
            break;
        case 31:
            ArrowDown(modifiers);
            break;
        default:
            handled = code >= 32;
            break;
        }
        if (self.Get()) {
            if (code < 32 || code == 127 || (modifiers & (1 | UIActionEvent::kAlt | UIActionEvent::kControl)) != 0) {
                m_typeAhead.clear();
                m_pendingLead = 0;
            } else {
                TypeAhead(code);
            }
        }
    }
    if (self.Get())
        EndUpdate();
    return handled;
}

void UITreeView::ArrowLeft()
{
    bool collapsed = false;
    bool ambiguous = false;
    int32_t candidate = -1;
    int32_t parent = -1;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
        if (r >= GetRowCount())
            continue;
        const UITreeViewRow& row = m_rows[static_cast<size_t>(r)];
        if (row.selected) {
            if (row.expanded) {
                SetRowExpanded(r, false);
                collapsed = true;
            } else if (parent == -1) {
                candidate = r;
            } else {
                ambiguous = true;
            }
        } else if (candidate != -1 && row.level < m_rows[static_cast<size_t>(candidate)].level) {
            parent = r;
            candidate = -1;
        }
    }
    if (collapsed || ambiguous || parent == -1)
        return;
    SetAllSelected(false);
    SetRowSelected(parent, true);
    m_anchorRow = parent;
    ScrollRowIntoView(parent, 0);
}

void UITreeView::ArrowUp(int32_t modifiers)
{
    const int32_t count = GetRowCount();
    if (count == 0)
        return;
    int32_t first = count;
    for (int32_t r = 0; r < count; ++r) {
        if (IsRowSelected(r)) {
            first = r;
            break;
        }
    }
    if (first == 0)
        return;
    if (!(m_multipleSelection && (modifiers & UIActionEvent::kShift)))
        SetAllSelected(false);
    for (int32_t r = first - 1; r >= 0; --r) {
        if (IsRowSelectable(r)) {
            SetRowSelected(r, true);
            m_anchorRow = r;
            break;
        }
    }
    ScrollRowIntoView(m_anchorRow, 0);
}

void UITreeView::ArrowDown(int32_t modifiers)
{
    int32_t next = 0;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
        if (IsRowSelected(r)) {
            next = r + 1;
            break;
        }
    }
    if (next >= GetRowCount())
        return;
    if (!(m_multipleSelection && (modifiers & UIActionEvent::kShift)))
        SetAllSelected(false);
    SetRowSelected(next, true);
    m_anchorRow = next;
    ScrollRowIntoView(next, 0);
}

void UITreeView::TypeAhead(char16_t unit)
{
    const uint32_t now = static_cast<uint32_t>(CXClock::MonotonicMillis());
    if (now - m_lastTypeAheadTime > kTypeAheadMillis) {
        m_typeAhead.clear();
        m_pendingLead = 0;
    }
    m_lastTypeAheadTime = now;
    // Letters outside the basic plane come as two units: the text waits for
    // the second one. The text is UTF-8, as every text of the toolkit.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_pendingLead = unit;
        return;
    }
    uint32_t code = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (!m_pendingLead)
            return;
        code = 0x10000 + ((static_cast<uint32_t>(m_pendingLead) - 0xD800) << 10) + (unit - 0xDC00u);
    }
    m_pendingLead = 0;
    AppendUTF8(m_typeAhead, code);
    std::string copy = m_typeAhead;
    NormalizeTypeAhead(copy);
    SelectByTypeAhead(copy);
}

void UITreeView::NormalizeTypeAhead(std::string& text)
{
    const auto blank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void UITreeView::SelectByTypeAhead(const std::string& text)
{
    int32_t best = -1;
    int32_t bestScore = 0;
    for (int32_t r = 0; r < GetRowCount(); ++r) {
        const int32_t score = MatchTypeAhead(r, text);
        if (score > bestScore) {
            bestScore = score;
            best = r;
        }
    }
    if (best == -1)
        return;
    Batch batch(this);
    SetAllSelected(false);
    SetRowSelected(best, true);
    ScrollRowIntoView(best, 0);
}

// --- context menu ------------------------------------------------------------------------

void UITreeView::ContextClick(CagePoint point, CagePoint screenPoint)
{
    Focus();
    CXGestureRecognizer::Cancel();
    const int32_t row = RowAtY(point.y);
    if (InRange(row) && HitTestPart(point, row) != kNoPart) {
        if (!IsRowSelected(row)) {
            Batch batch(this);
            SetAllSelected(false);
            SetRowSelected(row, true);
        }
        m_anchorRow = row;
        ShowRowContextMenu(row, screenPoint);
        return;
    }
    SetAllSelected(false);
    ShowContextMenu(screenPoint);
}

void UITreeView::ShowRowContextMenu(int32_t /*row*/, CagePoint screenPoint)
{
    ShowContextMenu(screenPoint);
}

void UITreeView::ShowContextMenu(CagePoint screenPoint)
{
    CXMenu menu(this);
    CXSafePointer<UITreeView> self(this);
    CXMenuMessage message("prepare-contextual-menu", this, &menu, 0);
    RaiseMessage(message);
    if (!self.Get())
        return;
    menu.SetPopupMode(true);
    if (menu.GetItemCount() > 0)
        menu.ShowPopup(screenPoint.x, screenPoint.y);
}

// --- in-place editing -------------------------------------------------------------------------

void UITreeView::BeginEdit(int32_t row, int32_t part)
{
    if (m_editor.Get() || !InRange(row) || part == kNoPart)
        return;
    m_editRow = row;
    m_editPart = part;
    UIElement* editor = CreateEditor(row, part);
    if (!editor) {
        OnEditRefused(row);
        return;
    }
    m_editor = editor;
    AddChild(editor);
    editor->Focus();
    RevealRect(editor->GetFrame());
}

void UITreeView::EndEdit(UIElement* editor, bool clearEditCell, bool cancel)
{
    if (!editor || editor != m_editor.Get())
        return;
    CXSafePointer<UITreeView> self(this);
    if (!cancel)
        CommitEdit(m_editRow, m_editPart, editor);
    if (!self.Get())
        return;
    const bool hadFocus = editor->HasFocus();
    m_editor = nullptr;
    editor->Close();
    if (hadFocus)
        Focus();
    Invalidate();
    if (clearEditCell) {
        m_editRow = -1;
        m_editPart = -1;
    }
}

void UITreeView::EndEditLater(bool clearEditCell)
{
    UIElement* editor = m_editor.Get();
    if (!editor)
        return;
    CXSafePointer<UITreeView> self(this);
    CXSafePointer<UIElement> watched(editor);
    CXWorkerHost::Get().QueueMainThreadJob(this, [self, watched, clearEditCell] {
        UITreeView* view = self.Get();
        UIElement* open = watched.Get();
        if (view && open)
            view->EndEdit(open, clearEditCell, false);
    });
}

bool UITreeView::IsEditingCell(int32_t row, int32_t part) const
{
    return m_editor.Get() && m_editRow == row && m_editPart == part;
}
