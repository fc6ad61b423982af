#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gesture/CXGestureRecognizer.h"
#include "math/CXColor.h"
#include "owner/UICustomControl.h"
#include "scroll/Scrollable.h"
#include "fonts/CXFontSpec.h"
#include "tasks/CXMessage.h"
#include "text/CXString.h"

class CXOSSoupDrag;
class CageRegion;

// One row of a tree view: its indentation level, label and flags, a free
// value for the subclass, and the label's colour.
struct UITreeViewRow
{
    int32_t level = 0;
    CXString text;
    bool selected = false;
    bool expanded = false;
    bool expandable = false;
    uint64_t userValue = 0;
    CXColor colour{0.0f, 0.0f, 0.0f, 1.0f};
};

// "tree-view-updated": the change flags the view collected (1 the selection
// changed, 2 rows were inserted, removed or the count set), also the message's
// first parameter in decimal, which is what FlagsOf reads.
struct UITreeViewUpdate : CXMessage
{
    UITreeViewUpdate(CXMessageTarget* subject, uint32_t flags);
    // The flags of any "tree-view-updated" message; 0 when it carries none.
    static uint32_t FlagsOf(const CXMessage& message);
    uint32_t flags;
};

// The toolkit's owner-drawn view of rows: a flat list in display order whose
// rows carry a level, so that it shows a tree. It knows nothing of the data
// behind the rows: a subclass inserts them (and a row's children when it is
// expanded), draws them its own way and answers the hooks below. The view
// does the rest: geometry, painting, selection, keys and type-ahead, clicks,
// the disclosure part, dragging rows out, the drop-target highlight, the
// context menu, the delete request, in-place editing and panning.
//
// Only the rows inside the paint rectangle are prepared and drawn, so a view
// of 100,000 rows costs per paint what its visible rows cost (plus the sum of
// the row heights above them: row tops are not stored).
//
// Batches: every operation that changes several rows runs inside
// BeginUpdate/EndUpdate; inside a batch repaints widen one dirty range and
// change flags accumulate, and the outermost EndUpdate repaints that range
// once and sends one "tree-view-updated" with the OR of the flags.
//
// Input: TextInput takes one UTF-16 unit (8 and 127 ask "delete-selected",
// 28 to 31 are the arrows, which the owner-drawn layer maps from key-downs);
// printable characters feed the type-ahead text, kept as UTF-8, which is
// cleared after 1000 ms without typing. Main thread only; the destructor waits
// for the deferred jobs queued for the view (the late end of editing).
class UITreeView : public UICustomControl, public CXGestureRecognizer, public Scrollable
{
public:
    static constexpr uint32_t kSelectionChanged = 1;
    static constexpr uint32_t kRowsChanged = 2;
    // Parts of a row.
    static constexpr int32_t kNoPart = -1;
    static constexpr int32_t kLabelPart = 1;
    static constexpr int32_t kDisclosurePart = 2;
    static constexpr int32_t kIndent = 16;
    static constexpr int32_t kArrayStep = 4096;
    static constexpr uint32_t kTypeAheadMillis = 1000;

    UITreeView();
    ~UITreeView() override;

    // Element and owner-drawn control.
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Close() override;
    void FrameChanged() override;
    void GetPreferredSize(int32_t& width, int32_t& height) override;
    void FocusGained() override;
    void FocusLost() override;
    void Paint(CageGraf& graf) override;
    void ActivationChanged(bool active) override;
    bool TextInput(const char16_t* text, int32_t bytes, int32_t modifiers) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;
    void ContextClick(CagePoint point, CagePoint screenPoint) override;
    void Scroll(CagePoint delta) override;

    // Hooks a subclass replaces; the defaults are described at each.
    // Ends editing (committing), then removes every row, last first, in one batch.
    virtual void RemoveAllRows();
    virtual void Refresh() { Invalidate(); }
    // The part under a point in view coordinates, or -1.
    virtual int32_t HitTestPart(CagePoint point, int32_t row);
    // Part 1 only: the label's box; an empty rectangle otherwise.
    virtual CageRect GetPartRect(int32_t row, int32_t part);
    virtual void OnRowExpanded(int32_t /*row*/) {}
    // Before a row leaves the array.
    virtual void OnRowRemoved(int32_t /*row*/) {}
    // Fills the drag and answers true to let it run; false by default.
    virtual bool BeginDrag(CXOSSoupDrag* /*drag*/) { return false; }
    virtual bool CanDropOnRow(int32_t /*row*/, CXOSSoupDrag* /*drag*/) { return false; }
    virtual void EndDrag(CXOSSoupDrag* /*drag*/) {}
    // Places the footer below the last row.
    virtual void LayoutFooter();
    // Removes the row's descendants (the following rows of higher level).
    virtual void OnRowCollapsed(int32_t row);
    virtual void ShowContextMenu(CagePoint screenPoint);
    virtual void ShowRowContextMenu(int32_t row, CagePoint screenPoint);
    // Before the rows first to end - 1 are drawn.
    virtual void PrepareRows(int32_t /*first*/, int32_t /*end*/) {}
    virtual void DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight);
    virtual void DrawRowBackground(CageGraf& graf, int32_t row, int32_t top, int32_t bottom, bool highlight);
    // On a double click.
    virtual void ActivateRow(int32_t /*row*/) {}
    virtual void OnEditRefused(int32_t /*row*/) {}
    virtual void SelectByTypeAhead(const std::string& text);
    // Trims tabs, line ends and spaces and lower-cases A to Z, in place.
    virtual void NormalizeTypeAhead(std::string& text);
    // A score; 0 for no match.
    virtual int32_t MatchTypeAhead(int32_t /*row*/, const std::string& /*text*/) { return 0; }
    virtual bool IsRowSelectable(int32_t /*row*/) { return true; }
    // Every mouse event of a press that began on a part numbered 3 or higher.
    virtual bool HandlePartMouse(int32_t /*row*/, CagePoint /*point*/, int32_t /*modifiers*/, int32_t /*kind*/)
    {
        return false;
    }
    // The default height for every number, past the row count included.
    virtual int32_t GetRowHeight(int32_t /*row*/) { return m_defaultRowHeight; }
    virtual void SelectForClick(int32_t row, int32_t modifiers);
    // Null: the view never edits in place unless a subclass makes an editor.
    virtual UIElement* CreateEditor(int32_t /*row*/, int32_t /*part*/) { return nullptr; }
    virtual void CommitEdit(int32_t /*row*/, int32_t /*part*/, UIElement* /*editor*/) {}
    // Declares parts numbered 4 and higher to hit testing.
    virtual bool HasPart(int32_t /*part*/) { return false; }

    // Rows. Numbers out of range are ignored; reads answer empty or false.
    void InsertRow(int32_t position, int32_t level, const CXString& text, uint64_t userValue, bool expandable);
    void RemoveRow(int32_t row);
    void SetRowCount(int32_t count);
    int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
    const CXString& GetRowText(int32_t row) const;
    const UITreeViewRow* GetRow(int32_t row) const;
    bool IsRowSelected(int32_t row) const;
    bool IsRowExpanded(int32_t row) const;
    int32_t CountSelectedRows() const;
    void SetRowSelected(int32_t row, bool selected);
    void SetAllSelected(bool selected);
    void SelectRange(int32_t from, int32_t to, bool selected);
    void SetRowExpanded(int32_t row, bool expanded);
    void SetRowColor(int32_t row, const CXColor& colour);
    void ScrollRowIntoView(int32_t row, int32_t margin);
    void BeginUpdate();
    void EndUpdate();
    void InvalidateRow(int32_t row);
    // Both ends included, in either order.
    void InvalidateRows(int32_t a, int32_t b);
    // -1 above the view; past the last row, numbers of empty default-height rows.
    int32_t RowAtY(int32_t y);
    int32_t GetRowTop(int32_t row);
    CageRect GetRowsRect(int32_t first, int32_t end);
    double GetContentHeight(bool includeFooter);
    void BeginEdit(int32_t row, int32_t part);
    void EndEdit(UIElement* editor, bool clearEditCell, bool cancel);
    // Ends editing from the next main-thread job pump, never inside the
    // editor's own event handling.
    void EndEditLater(bool clearEditCell);
    bool IsEditingCell(int32_t row, int32_t part) const;
    bool IsDrawnFocused() const;
    CageRegion GetSelectionRegion();

    void SetBackgroundColour(const CXColor& colour) { m_background = colour; }
    void SetDefaultRowHeight(int32_t height) { m_defaultRowHeight = height; }
    int32_t GetDefaultRowHeight() const { return m_defaultRowHeight; }
    void SetFullRowSelection(bool on) { m_fullRowSelection = on; }
    bool HasFullRowSelection() const { return m_fullRowSelection; }
    void SetMultipleSelection(bool on) { m_multipleSelection = on; }
    bool HasMultipleSelection() const { return m_multipleSelection; }
    void SetPanByDragging(bool on) { m_panByDragging = on; }
    // Not owned: the owner adds it as a child of the view.
    void SetFooter(UIElement* footer) { m_footer = footer; }
    UIElement* GetFooter() const { return m_footer; }
    int32_t GetAnchorRow() const { return m_anchorRow; }
    void SetAnchorRow(int32_t row) { m_anchorRow = row; }
    int32_t GetUpdateDepth() const { return m_updateDepth; }
    UIElement* GetEditor() const { return m_editor.Get(); }
    CXFontSpec& GetLabelFont() { return m_font; }
    const std::string& GetTypeAheadText() const { return m_typeAhead; }
    int32_t GetPressedRow() const { return m_pressedRow; }

    CXLinkedRange verticalRange;
    CXLinkedRange horizontalRange;

protected:
    // The label's width in the view's font.
    int32_t LabelWidth(int32_t row);
    void AddChangeFlags(uint32_t flags);
    // Marks rows first to end - 1 for repaint (first to the end of the rows
    // when end is -1).
    void MarkDirty(int32_t first, int32_t end);

private:
    bool InRange(int32_t row) const { return row >= 0 && row < GetRowCount(); }
    void ReserveFor(size_t count);
    void IssueChangeNotice();
    void RemoveRowAt(int32_t row);
    void OnClickGesture();
    void OnDoubleClickGesture();
    void DragRowsOut();
    void DragWithin(const CXMessage& message);
    void ArrowLeft();
    void ArrowUp(int32_t modifiers);
    void ArrowDown(int32_t modifiers);
    void TypeAhead(char16_t unit);

    CXColor m_background{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_defaultRowHeight = 16;
    std::vector<UITreeViewRow> m_rows;
    int32_t m_anchorRow = -1;
    uint32_t m_pendingFlags = 0;
    int32_t m_updateDepth = 0;
    int32_t m_dirtyFirst = 2147483647;
    int32_t m_dirtyEnd = 0;
    bool m_fullRowSelection = false;
    bool m_multipleSelection = true;
    bool m_panByDragging = false;
    UIElement* m_footer = nullptr;
    uint32_t m_lastTypeAheadTime = 0;
    std::string m_typeAhead;
    CagePoint m_lastPointer;
    int32_t m_pressedRow = -1;
    int32_t m_pressedPart = -1;
    bool m_wasSelected = false;
    bool m_panning = false;
    int32_t m_customPartRow = -1;
    CXSafePointer<UIElement> m_editor;
    int32_t m_editRow = -1;
    int32_t m_editPart = -1;
    bool m_dragStarted = false;
    // A press that began on an embedded drawn child goes to it until released.
    bool m_childTookPress = false;
    // A UTF-16 lead unit waiting for its trail, for type-ahead.
    char16_t m_pendingLead = 0;
    // The label font in the colour: a few colours are kept, each spec with its
    // own GDI font, since changing a spec's colour drops its font.
    CXFontSpec& LabelFontIn(const CXColor& colour);
    CXFontSpec m_font;
    std::vector<CXFontSpec> m_colouredFonts;
    size_t m_nextColouredFont = 0;
};
