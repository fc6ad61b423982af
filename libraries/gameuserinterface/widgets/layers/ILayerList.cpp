/*
 * Keeps a list of layer rows whose names and flags can be edited in place, and turns a dragged row
 * into a request to move a layer. Presses arrive in OnCellPressed, which asks HitPart which part
 * was hit and then toggles a flag, ends a rename or shows a tooltip; a double click opens the edit
 * box that FinishRename later reads. A drag carries a copy of the row from FillDragData to
 * EndDrag, and ConfirmMove passes the move to the owner, at once or when a warning is answered.
 * HitPart's hover state feeds DrawCell and is cleared at the end of Draw, while m_renameRow ties
 * the edit box to its row. Answers to warnings reach the list through m_alive, since they may come
 * after it is destroyed.
 */
#include "ILayerList.h"

#include "keys/KeyBindingTable.h"
#include "scroll/IScrollBar.h"

#include "controls/IEditBox.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "graph/LayerTable.h"
#include "graph/TrackUndoItems.h"
#include "system/VoskLog.h"
#include "text/CXString.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"
#include "undo/UndoItemRefList.h"

#include <cmath>

namespace ilayerlist {

std::string Localised(const char* key) { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }

// The tag must not be empty: an empty one is found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& tag, const std::string& value)
{
    // The search goes on behind the inserted value, so a layer name that itself contains the tag
    // is not expanded again.
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + value.size()))
        text.replace(at, tag.size(), value);
}

// Compares the text exactly, so names that differ only in case count as different.
bool SameName(const Zel::PString& a, const Zel::PString& b)
{
    return std::string(a.TextOrEmpty()) == std::string(b.TextOrEmpty());
}

constexpr float kPlain[4] = {41.0f / 255.0f, 74.0f / 255.0f, 91.0f / 255.0f, 1.0f};
constexpr float kPlainSelected[4] = {82.0f / 255.0f, 136.0f / 255.0f, 159.0f / 255.0f, 1.0f};
constexpr float kDuplicate[4] = {225.0f / 255.0f, 80.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr float kDuplicateSelected[4] = {120.0f / 255.0f, 48.0f / 255.0f, 64.0f / 255.0f, 1.0f};
constexpr float kOutline[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kLockedShade[4] = {0.25f, 0.25f, 0.25f, 0.5f};
constexpr float kLockedList[4] = {0.25f, 0.25f, 0.25f, 0.25f};
constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The id a drop position gives in a list of a kind; 255 when it is outside
// the kind's ids.
uint8_t TargetId(int32_t kind, int32_t position)
{
    // 255 cannot be mistaken for a real result, because the highest id given below is 63 + 128 =
    // 191.
    if (position < 0 || position > 63)
        return 255;
    // Position 5 gives id 5 in a list of kind 1 and 133 in any other. The position stands for the
    // id directly, so this relies on rows being in id order without gaps.
    return uint8_t(kind == 1 ? position : position + 128);
}

} // namespace ilayerlist

ILayerList::ILayerList(LayerListEditor* editor, IElement* parent)
    : m_editor(editor), m_scrollBar(std::make_unique<IScrollBar>(true)),
      m_renameBox(std::make_unique<IEditBox>(parent)), m_parent(parent), m_visibleIcons(KUID(-1, 6223, 127)),
      m_lockedIcons(KUID(-1, 6222, 127)), m_elementTextures(KUID(30501, 12021, 0)),
      m_alive(std::make_shared<ILayerList*>(this))
{
    rowHeight = 32.0f;
    headerLength = 5.0f;
    endMargin = 0.0f;
    horizontal = false;
    removeOnDropAnywhere = false;
    dragMoves = true;
    // The 16 units on the right are left for the scroll bar. Draw and OnMouseButton set the width
    // again, because the bounds may change after construction.
    AddColumn(right - left - 16.0f);
    SetCanTakeFocus(true);

    // The bar becomes a child of the list's parent, not of the list, so it is placed with the
    // list's own edges and has to be detached separately in Close or the destructor.
    IScrollBar& bar = *m_scrollBar;
    bar.SetAssetImage(KUID(-1, 6255, 127));
    bar.SetFocusTarget(this);
    bar.SetVisible(false);
    bar.SetEmbedded(true);
    DisplayListX::SetScrollBar(&bar);
    bar.left = right - 16.0f;
    bar.top = top;
    bar.right = right;
    bar.bottom = bottom;
    if (m_parent)
        IElement::AttachChild(m_parent, &bar);

    IEditBox& box = *m_renameBox;
    box.background = 0.0f;
    box.multiLine = false;
    box.SetEmbedded(true);
    box.SetVisible(false);
    // While no rename is open the box is hidden and also parked far outside the list; FinishRename
    // puts it back here.
    box.left = box.top = box.right = box.bottom = -10000.0f;
    IElement::AttachChild(this, &box);
}

// The null is written through m_alive first, so that an answer already holding the shared pointer
// sees that the list is gone; later answers find their weak pointer expired. The rows are plain
// owning pointers and are deleted here.
ILayerList::~ILayerList()
{
    *m_alive = nullptr;
    DeleteAllEntries();
    // Detached only if it still hangs where the constructor put it. After Close, m_parent is null
    // and the old parent is not touched.
    if (m_parent && m_scrollBar->GetParent() == m_parent)
        m_scrollBar->DetachFromParent();
    if (m_renameBox->GetParent() == this)
        m_renameBox->DetachFromParent();
}

// The rows are swapped out first, so the list is already empty while the entries are deleted. An
// open rename loses its row, and a later FinishRename then only hides the box. No selection event
// is sent.
void ILayerList::DeleteAllEntries()
{
    std::vector<LayerEntry*> entries;
    entries.swap(rows);
    selection.clear();
    m_renameRow = -1;
    for (LayerEntry* entry : entries)
        delete entry;
}

// ---- rows ---------------------------------------------------------------------------

bool ILayerList::AddLayer(uint8_t id, uint8_t flags, const Zel::PString& name)
{
    for (LayerEntry* row : rows)
        if (row->id == id)
            return false;
    auto* entry = new LayerEntry{id, flags, name, false, false};
    // Marking one match is enough: when a third "Road" is added, the first two were marked as the
    // second came in.
    for (LayerEntry* row : rows)
        if (ilayerlist::SameName(row->name, name)) {
            row->duplicate = true;
            entry->duplicate = true;
            break;
        }
    rows.push_back(entry);
    return true;
}

// A row that is already selected stays as it is and reports nothing. If no row has the id, the
// selection is cleared, with an event only if there was one, and the answer is false.
bool ILayerList::SelectLayer(uint8_t id)
{
    for (int32_t row = 0; row < RowCount(); ++row) {
        if (rows[size_t(row)]->id != id)
            continue;
        if (!IsSelected(row)) {
            SetSelected(row, true);
            OnChildEvent(this, kSelectionChanged);
        }
        return true;
    }
    if (GetSelectedCount() > 0) {
        ClearSelection();
        OnChildEvent(this, kSelectionChanged);
    }
    return false;
}

// With several rows selected the first one counts. The id is left unchanged when the answer is
// false.
bool ILayerList::GetSelectedLayerId(uint8_t& id) const
{
    const LayerEntry* entry = RowAt(GetFirstSelected());
    if (!entry)
        return false;
    id = entry->id;
    return true;
}

Zel::PString ILayerList::GetSelectedLayerName() const
{
    const LayerEntry* entry = RowAt(GetFirstSelected());
    return entry ? entry->name : Zel::PString("");
}

// Compares the names themselves and not the duplicate flags, so the answer does not depend on
// UpdateDuplicateFlags having run.
bool ILayerList::HasDuplicateNames() const
{
    for (const LayerEntry* p : rows)
        for (const LayerEntry* q : rows)
            if (p->id != q->id && ilayerlist::SameName(p->name, q->name))
                return true;
    return false;
}

bool ILayerList::HasLayerNamed(const Zel::PString& name) const
{
    for (const LayerEntry* row : rows)
        if (ilayerlist::SameName(row->name, name))
            return true;
    return false;
}

bool ILayerList::ApplyToLayerTable(LayerTable& table, UndoItemRefList* undo)
{
    for (const LayerEntry* row : rows) {
        if (!table.HasLayer(row->id))
            continue;
        // The undo reference is appended before RestoreLayer changes the layer, and the Find keeps
        // a layer that is already in the list from being noted twice.
        if (undo) {
            const UndoItemRef ref = TrackUndoItems::FromLayer(row->id, false);
            if (undo->Find(ref) == UndoItemRefList::kNotFound)
                undo->Append(ref);
        }
        table.RestoreLayer(row->id, true, row->flags, row->name.TextOrEmpty());
    }
    // True even when some or all rows were skipped.
    return true;
}

// Computes all flags anew, because one change can affect several rows: with the names A, A, B,
// renaming the second row to B clears the first row's flag and sets the third's.
void ILayerList::UpdateDuplicateFlags()
{
    for (LayerEntry* p : rows) {
        p->duplicate = false;
        for (const LayerEntry* q : rows)
            if (q->id != p->id && ilayerlist::SameName(q->name, p->name))
                p->duplicate = true;
    }
}

// Rows out of range and calls that change nothing return before the event, so listeners hear only
// of real changes.
void ILayerList::SetSelected(int32_t row, bool select)
{
    if (row < 0 || row >= RowCount() || select == IsSelected(row))
        return;
    DisplayListX::SetSelected(row, select);
    OnChildEvent(this, kSelectionChanged);
}

void ILayerList::RemoveAt(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    LayerEntry* entry = rows[size_t(row)];
    // Keeps the rename on its entry: with row 4 being renamed, removing row 2 makes it row 3, and
    // removing row 4 leaves no rename row.
    if (row == m_renameRow)
        m_renameRow = -1;
    else if (row < m_renameRow)
        --m_renameRow;
    // The entry must leave the rows before the flags are computed, or its name would still count
    // as a duplicate; it is deleted last, when no row refers to it.
    DisplayListX::RemoveAt(row);
    UpdateDuplicateFlags();
    delete entry;
}

// ---- element operations ------------------------------------------------------------------

void ILayerList::Close()
{
    if (m_parent && m_scrollBar->GetParent() == m_parent)
        m_scrollBar->DetachFromParent();
    // Cleared so that the destructor, which may run after the parent is gone, does not use it.
    m_parent = nullptr;
    IElement::Close();
}

void ILayerList::OnFocusLost()
{
    IElement* focused = GetFocusChild();
    // The rename is committed when the box had the focus, or when it is open and no child has the
    // focus. If another child is focused, the rename stays open.
    if (focused == m_renameBox.get() || (!focused && m_renameBox->IsVisible()))
        FinishRename();
    IElement::OnFocusLost();
}

// The column follows the list's width, which owners set after construction.
bool ILayerList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!columns.empty())
        columns[0].width = right - left - 16.0f;
    return DisplayListX::OnMouseButton(pointer, point, flags);
}

void ILayerList::OnChildEvent(IElement* source, int32_t code)
{
    if (source == m_renameBox.get() && code == IEditBox::kEnter)
        FinishRename();
    // The Enter event is still passed on after the rename has been committed.
    IElement::OnChildEvent(source, code);
}

// ---- rename ---------------------------------------------------------------------------------

void ILayerList::FinishRename()
{
    // While a warning is open, from a rename or from a move, nothing is committed and the box
    // stays as it is.
    if (m_warningPending)
        return;
    IEditBox& box = *m_renameBox;
    LayerEntry* entry = RowAt(m_renameRow);
    const std::string text = box.GetText();
    // A hidden box, an empty text, a missing row or an unchanged name is no rename; the box is
    // then simply closed below.
    if (box.IsVisible() && !text.empty() && entry && text != entry->name.TextOrEmpty()) {
        const Zel::PString name(text.c_str());
        // Without an interface the name is not checked and is accepted.
        if (m_interface && m_interface->IsLayerNameUsed(name)) {
            std::string message = ilayerlist::Localised("$grps_layers_rename_error");
            ilayerlist::ReplaceAll(message, "$(LAYER_NAME)", text);
            if (m_warnings) {
                // The callback holds a weak pointer and not the list, because the user may answer
                // after the list is destroyed.
                std::weak_ptr<ILayerList*> alive = m_alive;
                // Set before Show: if opening the warning takes the focus, OnFocusLost calls
                // FinishRename again, which then returns at once and does not open a second
                // warning.
                m_warningPending = true;
                const bool open =
                    m_warnings->Show(1, message, "$grps_layers_rename_error", false, [alive](bool) {
                        if (auto list = alive.lock(); list && *list)
                            (*list)->m_warningPending = false;
                    });
                if (!open)
                    m_warningPending = false;
            } else {
                VoskLog::LogToCurrent(
                    2, CXString::Format("ILayerList::FinishRename> the name \"%s\" is used already", text.c_str()).Text());
            }
        } else {
            entry->name = name;
            UpdateDuplicateFlags();
            // The entry is not used after this event, so an owner may rebuild the rows while
            // handling it.
            OnChildEvent(this, UIEvent::kValueChanged);
        }
    }
    // Reached for a refused name too: the row keeps its old name and the box closes.
    box.SetVisible(false);
    box.left = box.top = box.right = box.bottom = -10000.0f;
    m_renameRow = -1;
}

bool ILayerList::OnCellDoubleClicked(uint64_t, UIPoint point, const ListCell& cell)
{
    if (m_listLocked)
        return false;
    // A double click on the row already being renamed is left alone, so the text typed so far is
    // not overwritten.
    if (HitPart(point, cell) != kNamePart || cell.row == m_renameRow || !cell.item)
        return false;
    IEditBox& box = *m_renameBox;
    box.SetVisible(true);
    box.SetText(cell.item->name.TextOrEmpty(), true);
    // With a row height of 32 and cell.y at 64, the top is 4 + 64 + 5 = 73 and the bottom 93. The
    // left edge moves by 52 when the two icons stand before the name.
    box.top = (rowHeight - 24.0f) / 2.0f + std::trunc(cell.y) + 5.0f;
    box.bottom = box.top + 20.0f;
    box.left = cell.x + 11.0f + (m_iconsShown ? 52.0f : 0.0f);
    box.right = right - (ScrollBarShown() ? 24.0f : 8.0f);
    box.TakeFocus();
    CapturePointers(&box);
    // From here on DrawCell draws an edit frame for this row in place of its name, and
    // FinishRename writes to it.
    m_renameRow = cell.row;
    return true;
}

// ---- pointer --------------------------------------------------------------------------------

int32_t ILayerList::HitPart(UIPoint point, const ListCell& cell)
{
    // The result is also stored as the hover state, which DrawCell uses to highlight the icon
    // under the pointer.
    m_hoveredRow = cell.row;
    m_hoveredPart = kRowPart;
    // Only a band 24 high in the middle of the row has parts: with a height of 32 and cell.y at 0
    // it runs from 4 to 28. Above and below it the answer is kRowPart.
    const float y0 = cell.y + (rowHeight - 24.0f) / 2.0f;
    if (point.y < y0 || point.y > y0 + 24.0f)
        return m_hoveredPart;
    const float px = point.x;
    if (m_iconsShown) {
        // With cell.x at 0 the visibility icon takes 4 to 28, the lock icon 32 to 56 and the name
        // everything from 60. The gaps between them count as kRowPart.
        if (px >= cell.x + 4.0f && px <= cell.x + 28.0f)
            m_hoveredPart = kVisibilityIcon;
        else if (px >= cell.x + 32.0f && px <= cell.x + 56.0f)
            m_hoveredPart = kLockIcon;
        else if (px >= cell.x + 60.0f)
            m_hoveredPart = kNamePart;
    } else if (px >= cell.x + 4.0f) {
        m_hoveredPart = kNamePart;
    }
    return m_hoveredPart;
}

std::string ILayerList::ToolTipText(const char* key, const char* command) const
{
    std::string text = ilayerlist::Localised(key);
    // No separator is added, because the binding text brings its own leading blank and is empty
    // when no key is bound.
    if (m_bindings)
        text += m_bindings->GetBindingText(Zel::PString(command));
    return text;
}

void ILayerList::ShowToolTipAt(const std::string& text, UIPoint point)
{
    // A list that is not in a window system shows no tooltip.
    if (UIWindowSystem* system = GetWindowSystem())
        system->ShowToolTip(Zel::PString(text.c_str()), ToScreen(point), this);
}

void ILayerList::OnCellPressed(uint64_t pointer, UIPoint point, const ListCell& hit, uint32_t flags)
{
    if (hit.row < 0 || !hit.item)
        return DisplayListX::OnCellPressed(pointer, point, hit, flags);
    const int32_t part = HitPart(point, hit);
    // True only for the event in which the button goes down, so holding it does not toggle a flag
    // again and again.
    const bool leftPress = (flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown);
    // A locked list never reaches the base class from here, so its rows can be neither selected
    // nor dragged. In a route list, a press on an icon or the name lets the editor offer to unlock
    // the route; m_listLocked itself is changed only by the owner.
    if (m_listLocked) {
        if (part != kRowPart) {
            m_hoveredPart = kNoPart;
            if (leftPress && m_kind == 1 && m_editor && m_editor->IsRouteLocked(true))
                return;
        }
        ShowToolTipAt(ilayerlist::Localised("$grps_layers_locked_tt"), point);
        return;
    }
    // Worked out before FinishRename below, which resets m_renameRow; otherwise a press that ends
    // a rename could start a drag.
    const bool noDrag =
        (flags & UIMouse::kLeftWasDown) || part == kVisibilityIcon || (part == kNamePart && m_renameRow != -1);
    LayerEntry* entry = hit.item;
    if (leftPress) {
        if (part == kVisibilityIcon || part == kLockIcon) {
            // Flips one bit and keeps the others: flags 6 (hidden and locked) become 2 when the
            // visibility icon is pressed.
            entry->flags ^= part == kVisibilityIcon ? LayerEntry::kHidden : LayerEntry::kLocked;
            OnChildEvent(this, UIEvent::kValueChanged);
        }
        // A press on the name being edited keeps the rename open; a press anywhere else commits
        // it.
        if (!(part == kNamePart && hit.row == m_renameRow))
            FinishRename();
    }
    // The duplicate hint takes precedence over the icon hints. Those name what the next click will
    // do, as the flag has already been toggled.
    if (entry->duplicate)
        ShowToolTipAt(ilayerlist::Localised("$grps_layers_dupe_name_tt"), point);
    else if (part == kVisibilityIcon)
        ShowToolTipAt(entry->flags & LayerEntry::kHidden ? ToolTipText("$grps_layers_show_tt", "com_layer_visiblity")
                                                         : ToolTipText("$grps_layers_hide_tt", "com_layer_visiblity"),
                      point);
    else if (part == kLockIcon)
        ShowToolTipAt(entry->flags & LayerEntry::kLocked ? ToolTipText("$grps_layers_unlock_tt", "com_layer_locked")
                                                         : ToolTipText("$grps_layers_lock_tt", "com_layer_locked"),
                      point);
    // A press that may not start a drag selects, and the press state stays idle.
    DisplayListX::OnCellPressed(pointer, point, hit, flags);
    if (noDrag)
        pressState = kIdle;
}

// ---- drags ----------------------------------------------------------------------------------

void ILayerList::FillDragData(DragData* drag)
{
    // Drag data of another type gives null here and is left without an item.
    auto* record = dynamic_cast<DLDragData<LayerEntry>*>(drag);
    const int32_t row = GetFirstSelected();
    if (record && row >= 0) {
        const LayerEntry* entry = rows[size_t(row)];
        // The drag carries its own copy. The record owns it until a list takes it through
        // TakeDroppedItem.
        record->Carry(row, new LayerEntry{entry->id, entry->flags, entry->name, false, false});
    }
    FinishRename();
}

LayerEntry* ILayerList::TakeDroppedItem(LayerEntry* item)
{
    // Hands the copy over to the list: ReleaseDragItems skips marked items, which would otherwise
    // be deleted while they are rows.
    item->dropped = true;
    return item;
}

void ILayerList::ReleaseDragItems(DLDragData<LayerEntry>& record)
{
    for (LayerEntry* item : record.items)
        if (item && !item->dropped)
            delete item;
    record.items.clear();
}

void ILayerList::EndDrag(uint64_t pointer, UIPoint point, uint32_t flags)
{
    DLDragData<LayerEntry>* record = GetDragRecord();
    auto* target = record ? dynamic_cast<ILayerList*>(record->target) : nullptr;
    // Anything that is not a running drag of a layer row onto a layer list is left to the base
    // class.
    if (!record || !record->HasItems() || !target || pressState != kDragging || !record->items[0] ||
        record->rows.empty())
        return DisplayListX::EndDrag(pointer, point, flags);
    // Copied now, because the record may not outlive the end of the drag.
    const uint8_t from = record->items[0]->id;
    // A drop index of -1 means behind the last row. In a list of 5 rows, dragging row 1 to index 4
    // gives position 3, and dropping it behind the last row gives 5 - 1 = 4; from another list the
    // position stays 5.
    int32_t b = target->dropIndex == -1 ? target->RowCount() : target->dropIndex;
    // Within one list a move downward lands one position earlier: the row
    // leaves its place first. Positions are compared, not ids.
    if (target == this && record->rows[0] < b)
        --b;
    const uint8_t to = ilayerlist::TargetId(target->m_kind, b);
    // The order matters: ValidateMove tells the user why it refuses, so it is asked only once the
    // id and the list kind are usable. A valid result also guarantees that m_interface is set.
    const bool valid = to != 255 && (target->m_kind == 1 || target->m_kind == 2) && m_interface &&
                       m_interface->ValidateMove(from, to);
    if (!valid) {
        if (to == 255)
            VoskLog::LogToCurrent(2, CXString::Format("ILayerList::EndDrag> no layer id for drop position %d", b).Text());
        // Ended at the window system without a drop: the rows stay.
        target->dropIndex = -1;
        target->CloseGaps();
        DiscardDrag();
        return;
    }
    // Kept in members because the user may answer the warning long after this call has returned.
    m_moveFrom = from;
    m_moveTo = to;
    LayerListInterface* owner = m_interface;
    // Ends the drag in the rows only; the layer itself is moved later by ConfirmMove, or the rows
    // are rebuilt if the user declines.
    DisplayListX::EndDrag(pointer, point, flags);
    if (!owner->NeedsMoveWarning(from, to))
        return ConfirmMove(true);
    std::string message = ilayerlist::Localised("$grps_layers_move_warn_tside");
    ilayerlist::ReplaceAll(message, "$(FROM_LAYER_NAME)", owner->GetLayerName(from).TextOrEmpty());
    ilayerlist::ReplaceAll(message, "$(TO_LAYER_NAME)", owner->GetLayerName(to).TextOrEmpty());
    if (!m_warnings)
        return ConfirmMove(true);
    std::weak_ptr<ILayerList*> alive = m_alive;
    m_warningPending = true;
    const bool open = m_warnings->Show(0, message, "$grps_layers_move_warn_tside", true, [alive](bool ok) {
        if (auto list = alive.lock(); list && *list)
            (*list)->ConfirmMove(ok);
    });
    // Answered at once (the user chose not to see it again): nothing pends.
    if (!open)
        m_warningPending = false;
}

void ILayerList::ConfirmMove(bool confirmed)
{
    LayerListInterface* owner = m_interface;
    // Copied and reset before the owner is called, so the stored move is already finished if the
    // owner's work leads back into this list.
    const uint8_t from = m_moveFrom;
    const uint8_t to = m_moveTo;
    m_warningPending = false;
    m_moveFrom = m_moveTo = 255;
    if (!owner)
        return;
    if (!confirmed) {
        // The drop has already changed the rows, so they are rebuilt from the world, where nothing
        // has moved.
        owner->Refresh();
        return;
    }
    if (owner->MoveLayer(from, to)) {
        // The rows must be rebuilt before the selection, since the layer has its new id only after
        // the move. The refresh at the end also runs when MoveLayer fails and then restores the
        // rows.
        owner->Refresh();
        owner->SelectLayer(to);
    }
    owner->Refresh();
}

// ---- drawing --------------------------------------------------------------------------------

bool ILayerList::ScrollBarShown() const { return m_scrollBar->IsVisible(); }

void ILayerList::Draw(DisplayInterface& display)
{
    ListDrawing::FrameRegion(display, m_elementTextures.Group(), 7, 0, 0, 16, 8, int32_t(left), int32_t(top),
                             int32_t(right), int32_t(bottom) + 4);
    if (m_listLocked)
        ListDrawing::FlatQuad(display, left + 1.0f, top + 1.0f, right - 2.0f, bottom - 2.0f, ilayerlist::kLockedList);
    UpdateScrollBar();
    DrawRows(display, false);
    // Closes the gap left open for a drop once the pointer is no longer over the list.
    if (!IsHovered())
        AnimateInsertionGap(-1);
    IElement::Draw(display);

    IScrollBar& bar = *m_scrollBar;
    bar.left = right - 20.0f;
    bar.top = top + 4.0f;
    bar.right = right - 4.0f;
    bar.bottom = bottom;
    // The bar is shown only when the scroll range exceeds the visible height, for example 400
    // against 300.
    bar.SetVisible(bar.GetMaximum() - bar.GetMinimum() > bottom - top);
    if (!columns.empty())
        columns[0].width = right - left - 16.0f;
    // The edit box does not move with the rows, so scrolling commits the rename before the box
    // stands over another row.
    if (bar.GetValue() != m_lastScroll && m_renameRow != -1)
        FinishRename();
    m_lastScroll = bar.GetValue();
    // Cleared once the rows are drawn, so a highlight does not outlast the pointer; the next
    // HitPart sets it again.
    m_hoveredPart = kNoPart;
    m_hoveredRow = -1;
}

bool ILayerList::DrawCell(DisplayInterface& display, bool, const ListCell& cell)
{
    LayerEntry* entry = cell.item;
    if (!entry)
        return false;
    const float rh = rowHeight;
    const float a = ScrollBarShown() ? 16.0f : 0.0f;
    const float L = left;
    const float R = right;
    const float cy = cell.y;
    // The outline is a black quad with the row colour laid over it one unit further in. It reaches
    // one unit below the row, so neighbouring rows 32 apart share a single line.
    ListDrawing::FlatQuad(display, L + 4.0f, cy, R - 4.0f - a, cy + rh + 1.0f, ilayerlist::kOutline);
    const bool selected = IsSelected(cell.row);
    const float* inner = entry->duplicate ? (selected ? ilayerlist::kDuplicateSelected : ilayerlist::kDuplicate)
                                          : (selected ? ilayerlist::kPlainSelected : ilayerlist::kPlain);
    ListDrawing::FlatQuad(display, L + 5.0f, cy + 1.0f, R - 5.0f - a, cy + rh, inner);
    if (m_listLocked)
        ListDrawing::FlatQuad(display, L + 5.0f, cy + 1.0f, R - 5.0f - a, cy + rh, ilayerlist::kLockedShade);

    const bool hovered = cell.row == m_hoveredRow;
    const float iconY = std::trunc(cy) + (rh - 24.0f) / 2.0f;
    if (m_iconsShown) {
        const bool hidden = entry->flags & LayerEntry::kHidden;
        // The image index is 2 for a visible layer and 0 for a hidden one, plus 1 under the
        // pointer, so a visible layer pointed at uses 3.
        const int32_t visibleEntry = (hidden ? 0 : 2) + (hovered && m_hoveredPart == kVisibilityIcon ? 1 : 0);
        const float vx = std::trunc(cell.x) + 8.0f;
        display.DrawSkinQuad(*m_visibleIcons.Group(), visibleEntry, vx, iconY, vx + 24.0f, iconY + 24.0f,
                             ilayerlist::kWhite);
        // A locked list shows every row as locked without changing the rows' own flags.
        const bool locked = (entry->flags & LayerEntry::kLocked) || m_listLocked;
        const int32_t lockEntry = (locked ? 2 : 0) + (hovered && m_hoveredPart == kLockIcon ? 1 : 0);
        const float lx = std::trunc(cell.x) + 36.0f;
        display.DrawSkinQuad(*m_lockedIcons.Group(), lockEntry, lx, iconY, lx + 24.0f, iconY + 24.0f,
                             ilayerlist::kWhite);
    }
    const float n = std::trunc(cell.x) + (m_iconsShown ? 64.0f : 8.0f);
    const float b = ScrollBarShown() ? 24.0f : 8.0f;
    // Only the frame is drawn here, as the edit box shows the text itself.
    if (cell.row == m_renameRow) {
        const float y0 = (rh - 24.0f) / 2.0f + std::trunc(cy);
        ListDrawing::FrameRegion(display, m_elementTextures.Group(), 2, 0, 96, 32, 2, int32_t(n), int32_t(y0),
                                 int32_t(R - b), int32_t(y0 + 24.0f));
        return true;
    }
    TTFont* font = GetFont();
    if (!font)
        return true;
    TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, 1.0f);
    // The text is drawn at a third of its size, so the room is measured in units three times as
    // fine: with R at 300, n at 64 and b at 8 it is 225 * 3 = 675. The last argument of the call
    // below is the room left once the dots are added.
    const double w = double(R - (n + 3.0f) - b) * 3.0;
    const std::string name = ListDrawing::FitWithEllipsis(path, entry->name.TextOrEmpty(), w,
                                                          w - path.MeasureString("...", -1));
    // Moved before scaling, so the offset is in list units and is not divided by three.
    display.Translate(n + 3.0f, cy + rh / 2.0f);
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    path.DrawString(0.0f, 0.0f, name.c_str(), false);
    return true;
}

#include "dialog/LayoutElements.h"

namespace ilayerlist {

// Without an editor, a press in a locked list only shows the tooltip. The kind stays 0 until
// SetListKind, and EndDrag accepts drops only on kinds 1 and 2.
IElement* MakeLayerList(const LayoutElementRequest& request) { return new ILayerList(nullptr, request.parent); }

} // namespace ilayerlist

void RegisterLayerListLayoutElements() { RegisterLayoutElement("layerlist", &ilayerlist::MakeLayerList); }
