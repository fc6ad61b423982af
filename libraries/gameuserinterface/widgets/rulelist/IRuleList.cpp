/*
 * Shows the rules of a BehaviorList as an indented, collapsible tree and carries out the edits
 * made on it. Rows run in step with the rules: an entry sits at the row equal to its rule's order
 * index, and a rule's descendants directly follow it, so an edit rewrites order indices and
 * indents and then realigns or rebuilds the rows. The selection stores just the rows picked
 * directly; rules beneath them count as selected through their ancestors. Keys, menu choices and
 * drags end in shared editing methods. DrawCell and OnCellPressed rely on the same row geometry,
 * so change them together.
 */
#include "IRuleList.h"
#include "RuleClipboard.h"

#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "scroll/IScrollBar.h"

#include "assetapi/KOBAssetInfo.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "files/TagDatabaseFile.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace irulelist {

std::string Localised(const char* key) { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }

// A file name a rule script names inside its parent's asset: relative, no
// drive, no ".." part; backslashes become slashes. Empty when refused.
std::string AssetRelativePath(const std::string& text)
{
    std::string path = text;
    // Separators are unified first, so the checks below need to know one kind of slash and a path
    // written with backslashes is held to the same rules.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos)
        return std::string();
    size_t start = 0;
    // Compares whole parts, not substrings: "a/../b" is refused, while "a/..b" passes because its
    // second part is "..b". The last part has no slash after it, so its end is capped at the
    // path's size; start then moves past the size and ends the loop.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..")
            return std::string();
        start = end + 1;
    }
    return path;
}

} // namespace irulelist

// The relation text parser is shared with the tests through this name.
std::string RuleRelationAssetPath(const std::string& text) { return irulelist::AssetRelativePath(text); }

// ---- the entry -------------------------------------------------------------------------

void RuleEntry::Refresh()
{
    // Everything is reset to the state of a rule without complaints before the rule is asked,
    // because the same entry is refreshed again after edits. An entry without a rule keeps these
    // defaults.
    sequence = 0;
    configured = true;
    hasRelation = true;
    relationIcon.clear();
    relationTip = Zel::PString("");
    if (!rule)
        return;
    BehaviorList& list = rule->GetOwnerList();
    // A relation is read just for a rule that has a parent; a top-level rule gets the unknown kind
    // and an empty tip, and OnCellPressed shows no relation tip for it.
    if (list.GetParent(rule)) {
        const std::string text = rule->GetChildRelationshipIcon();
        if (text == "none") {
            relationKind = kRelationNone;
            relationTip = InterfaceTextDB::GetString("$pedt_rule_rel_tip_none", true);
            // DrawCell paints the row's text red when this is false, the same as for a rule that
            // is not configured.
            hasRelation = false;
        } else if (text.empty()) {
            relationKind = kRelationUnknown;
            relationTip = InterfaceTextDB::GetString("$pedt_rule_rel_tip_unkn", true);
        } else if (text == "simultaneous") {
            relationKind = kRelationSimultaneous;
            relationTip = InterfaceTextDB::GetString("$pedt_rule_rel_tip_sim", true);
        } else if (std::atoi(text.c_str()) != 0) {
            relationKind = kRelationSequential;
            relationTip = InterfaceTextDB::GetString("$pedt_rule_rel_tip_seq", true);
            // The text is a step number here: "3" gives the sequential kind and sequence 3, which
            // DrawCell prints over the icon. A text that atoi turns into 0 never reaches this
            // branch and is taken as an icon reference instead.
            sequence = std::atoi(text.c_str());
        } else {
            relationKind = kRelationOwnIcon;
            // The text may be a KUID or a file name inside the parent's asset. A KUID is kept as
            // written; anything else must pass AssetRelativePath, which leaves the icon empty when
            // it refuses the name.
            const KUID kuid = KUID::Parse(text.c_str(), true);
            relationIcon = kuid.IsNull() ? irulelist::AssetRelativePath(text) : text;
        }
    } else {
        relationKind = kRelationUnknown;
    }
    // Both conditions are needed for the row to count as configured. When either fails, DrawCell
    // reddens the text and leaves a gap before it, and OnCellPressed offers a tip there.
    configured = rule->IsCorrectlyConfigured() && !rule->HasUnresolvedBinding();
    description = rule->GetDescription();
}

// ---- construction ---------------------------------------------------------------------------

IRuleList::IRuleList(IElement* owner)
    : m_owner(owner), m_scrollBar(std::make_unique<IScrollBar>(true)), m_elementTextures(KUID(30501, 12021, 0)),
      m_alive(std::make_shared<IRuleList*>(this))
{
    rowHeight = 52.0f;
    headerLength = 4.0f;
    endMargin = 0.0f;
    horizontal = false;
    removeOnDropAnywhere = false;
    dragMoves = false;
    multiSelect = true;
    // The 16 units kept free on the right are the width of the scroll bar. OnMouseButton and Draw
    // set the same width again because the list can be resized after construction.
    AddColumn(right - left - 16.0f);
    m_menuPipe.localEnd = this;
    IScrollBar& bar = *m_scrollBar;
    bar.SetAssetImage(KUID(-1, 6255, 127));
    bar.SetFocusTarget(this);
    bar.SetVisible(false);
    bar.SetEmbedded(true);
    // The base class works with a plain pointer to the bar, while m_scrollBar owns it.
    DisplayListX::SetScrollBar(&bar);
    bar.left = right - 16.0f;
    bar.top = top;
    bar.right = right;
    bar.bottom = bottom;
    // The bar becomes a child of the owner, not of this list. Closing or destroying the list
    // therefore doesn't take it out of the element tree by itself, and both Close and the
    // destructor detach it.
    if (m_owner)
        IElement::AttachChild(m_owner, &bar);
    SetFont(FontManager::Get().GetFont(Zel::PString("html_default")), 1.0f);
    SetAssetImage(KUID(401543, 1145, 127));
}

// The shared pointer is cleared first, so that a delete confirmation answered later finds no list
// and does nothing. The entries belong to the list and are freed here; the rules they point at are
// left alone.
IRuleList::~IRuleList()
{
    *m_alive = nullptr;
    m_menuPipe.Disconnect();
    for (RuleEntry* entry : rows)
        delete entry;
    rows.clear();
    if (m_owner && m_scrollBar->GetParent() == m_owner)
        m_scrollBar->DetachFromParent();
}

// Detaches the bar and then forgets the owner, so the destructor, which may run later, doesn't use
// an owner that could be gone by then.
void IRuleList::Close()
{
    if (m_owner && m_scrollBar->GetParent() == m_owner)
        m_scrollBar->DetachFromParent();
    m_owner = nullptr;
    IElement::Close();
}

// The common answer to an edit that can't be done: counts it and plays the cancel sound if the
// list is in a window system. The editing methods return through it before they change a rule.
void IRuleList::Refuse()
{
    ++m_refusals;
    if (UIWindowSystem* system = GetWindowSystem())
        system->TriggerSoundEvent("cancel");
}

// ---- rows ---------------------------------------------------------------------------------------

void IRuleList::SetRuleList(BehaviorList* rules)
{
    // Rebuilds one entry per rule in order, so row n shows the rule with order index n. Pointers
    // to former entries are invalid afterwards and the selection is empty, even when the same list
    // is passed again as InsertRule does. The rules themselves are not deleted.
    for (RuleEntry* entry : rows)
        delete entry;
    rows.clear();
    selection.clear();
    dropIndex = -1;
    m_rules = rules;
    if (!m_rules)
        return;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder()) {
        auto* entry = new RuleEntry(rule);
        entry->Refresh();
        rows.push_back(entry);
    }
}

void IRuleList::RefreshAllEntries()
{
    for (RuleEntry* entry : rows)
        entry->Refresh();
}

// Brings the rows back in line after order indices were changed, by swapping the entry with index
// i into row i. Rows holding 2, 0, 1 become 0, 2, 1 and then 0, 1, 2. The indices must be a
// gapless run from 0. The selection holds row numbers and doesn't follow the swaps, so the moves
// call Reselect afterwards.
void IRuleList::SortRowsByOrder()
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        if (rows[size_t(i)]->rule->GetOrderIndex() == uint32_t(i))
            continue;
        for (int32_t j = i + 1; j < RowCount(); ++j)
            if (rows[size_t(j)]->rule->GetOrderIndex() == uint32_t(i)) {
                std::swap(rows[size_t(i)], rows[size_t(j)]);
                break;
            }
    }
}

ScenarioBehavior* IRuleList::RuleAtRow(int32_t row) const
{
    const RuleEntry* entry = RowAt(row);
    return entry ? entry->rule : nullptr;
}

// Returns -1 when the rule has no row; SetSelected and RemoveAt both ignore that value, so callers
// can pass the result straight on.
int32_t IRuleList::RowOfRule(const ScenarioBehavior* rule) const
{
    for (int32_t row = 0; row < RowCount(); ++row)
        if (rows[size_t(row)]->rule == rule)
            return row;
    return -1;
}

// ---- selection ---------------------------------------------------------------------------------

bool IRuleList::IsDirectlySelected(const ScenarioBehavior* rule) const
{
    // Looks at the stored selection alone. IsRuleSelected with throughAncestors also counts rules
    // that lie beneath a selected one.
    const int32_t row = RowOfRule(rule);
    return row >= 0 && selection.count(row) != 0;
}

bool IRuleList::IsRuleSelected(const ScenarioBehavior* rule, bool throughAncestors) const
{
    if (selection.empty() || !rule)
        return false;
    if (IsDirectlySelected(rule))
        return true;
    if (!throughAncestors || !m_rules)
        return false;
    // Walks backwards and treats a rule as an ancestor when its indent is smaller than the
    // smallest met so far. With indents 0, 1, 2, 1, 2 and a start at the last rule, the walk tests
    // the second 1 and the 0; the earlier 2 and 1 belong to another branch and are passed over.
    int32_t smallest = rule->GetIndent();
    for (const ScenarioBehavior* r = m_rules->GetPreviousRule(rule); r; r = m_rules->GetPreviousRule(r)) {
        if (r->GetIndent() < smallest) {
            if (IsDirectlySelected(r))
                return true;
            smallest = r->GetIndent();
        }
    }
    return false;
}

// Returns the selected rule number n in list order, counting from 0, or null when there are fewer.
// Descendants of a selected rule are counted too. GetSelectedRule(0) serves as the start of a
// Shift range.
ScenarioBehavior* IRuleList::GetSelectedRule(int32_t n) const
{
    if (!m_rules)
        return nullptr;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder())
        if (IsRuleSelected(rule, true) && n-- == 0)
            return rule;
    return nullptr;
}

// Tests the directly selected rows alone. One template member among them is enough to disable
// dragging in SetSelected and to drop the editing items from the menu outside template contents
// mode.
bool IRuleList::AnySelectedInTemplate() const
{
    for (int32_t row : selection)
        if (const ScenarioBehavior* rule = RuleAtRow(row); rule && rule->IsTemplateMember())
            return true;
    return false;
}

bool IRuleList::AnySelectedIsTemplate() const
{
    for (int32_t row : selection)
        if (const ScenarioBehavior* rule = RuleAtRow(row); rule && rule->IsTemplate())
            return true;
    return false;
}

// Starts after the first selected row, runs to the end of the selected stretch and then requires
// that nothing selected follows. Descendants count as selected: a selected rule at row 2 with
// children at 3 and 4, plus a selected row 5, forms one stretch from 2 to 5.
bool IRuleList::IsSelectionContiguous() const
{
    if (selection.empty() || !m_rules)
        return false;
    const std::vector<ScenarioBehavior*> order = m_rules->GetRulesInOrder();
    size_t i = size_t(*selection.begin()) + 1;
    while (i < order.size() && IsRuleSelected(order[i], true))
        ++i;
    for (; i < order.size(); ++i)
        if (IsRuleSelected(order[i], true))
            return false;
    return true;
}

// Accepts the ends in either order, since it starts at whichever comes first in the list. The old
// selection is dropped once that end is found, so a null end leaves it untouched.
void IRuleList::SelectRange(ScenarioBehavior* a, ScenarioBehavior* b)
{
    if (!a || !b || !m_rules)
        return;
    bool inside = false;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder()) {
        const bool end = rule == a || rule == b;
        if (!inside && end) {
            ClearSelection();
            SetSelected(RowOfRule(rule), true);
            ScrollToSelection();
            if (a == b)
                return;
            inside = true;
            continue;
        }
        if (inside) {
            SetSelected(RowOfRule(rule), true);
            ScrollToSelection();
            if (end)
                return;
        }
    }
}

void IRuleList::SelectRule(ScenarioBehavior* rule)
{
    const int32_t row = RowOfRule(rule);
    if (row < 0)
        return;
    SetSelected(row, true);
    ScrollToSelection();
}

void IRuleList::SelectFirst()
{
    if (!m_rules)
        return;
    ScenarioBehavior* first = m_rules->GetFirstRule();
    // With Shift the range runs from the first selected rule to the top. Without a selection that
    // rule is null and SelectRange does nothing. Ctrl keeps what is selected and adds to it.
    if (Shift())
        return SelectRange(GetSelectedRule(0), first);
    if (!Ctrl())
        ClearSelection();
    SelectRule(first);
}

void IRuleList::SelectLast()
{
    if (!m_rules)
        return;
    ScenarioBehavior* last = m_rules->GetLastRule();
    if (Shift())
        return SelectRange(GetSelectedRule(0), last);
    if (!Ctrl())
        ClearSelection();
    SelectRule(last);
}

void IRuleList::SelectNext()
{
    if (!m_rules)
        return;
    ScenarioBehavior* first = GetSelectedRule(0);
    ScenarioBehavior* next = first ? m_rules->GetNextRule(first) : nullptr;
    if (Shift()) {
        // Extends the selection downwards by stepping over rules already selected. With 2 to 4
        // selected, next goes from 3 to 5 and the range becomes 2 to 5. The last test stops at the
        // end of the list, so next doesn't become null there.
        while (next && IsRuleSelected(next, true) && m_rules->GetNextRule(next))
            next = m_rules->GetNextRule(next);
        return SelectRange(first, next);
    }
    if (!Ctrl())
        ClearSelection();
    // With no selection, or with the first selected rule already last, this picks the last rule.
    // SelectPrevious falls back to the first one in the same way.
    SelectRule(next ? next : m_rules->GetLastRule());
}

void IRuleList::SelectPrevious()
{
    if (!m_rules)
        return;
    ScenarioBehavior* first = GetSelectedRule(0);
    ScenarioBehavior* before = first ? m_rules->GetPreviousRule(first) : nullptr;
    if (Shift()) {
        // The far end of the range has to be the last rule of the selected stretch, or extending
        // upwards would shrink it. With 3 to 5 selected, before is 2 and first moves on to 5,
        // giving 2 to 5. At the top of the list before is null and nothing changes.
        while (first && m_rules->GetNextRule(first) && IsRuleSelected(m_rules->GetNextRule(first), true))
            first = m_rules->GetNextRule(first);
        return SelectRange(first, before);
    }
    if (!Ctrl())
        ClearSelection();
    SelectRule(before ? before : m_rules->GetFirstRule());
}

void IRuleList::SetSelected(int32_t row, bool select)
{
    if (row < 0 || row >= RowCount())
        return;
    // A single selected row that is set again reports no change. Holding the button or selecting
    // the same rule twice would otherwise send further selection events.
    if (!Ctrl() && (selection.count(row) != 0) == select && selection.size() == 1)
        return;
    DisplayListX::SetSelected(row, select);
    OnChildEvent(this, kSelectionChanged);
    // Worked out again at each change, because one template member in the selection is enough to
    // forbid dragging, and in template contents mode nothing is dragged.
    dragEnabled = !m_templateContentsMode && !AnySelectedInTemplate();
}

// Extends the base's notion of a selected row to the descendants of a selected rule. Code that
// needs the rows actually picked reads selection or calls IsDirectlySelected.
bool IRuleList::IsSelected(int32_t row) const
{
    const ScenarioBehavior* rule = RuleAtRow(row);
    return rule && IsRuleSelected(rule, true);
}

bool IRuleList::IsRowDrawn(int32_t row, bool forDragImage) const
{
    const ScenarioBehavior* rule = RuleAtRow(row);
    if (!rule || !m_rules)
        return false;
    // One collapsed ancestor at any level hides the row. GetRowHeight gives such a row height 0.
    for (const ScenarioBehavior* a = m_rules->GetParent(rule); a; a = m_rules->GetParent(a))
        if (!a->IsExpanded())
            return false;
    return DisplayListX::IsRowDrawn(row, forDragImage);
}

float IRuleList::GetRowHeight(int32_t row) const { return IsRowDrawn(row, false) ? rowHeight : 0.0f; }

int32_t IRuleList::HitTest(UIPoint point, ListCell& cell, int32_t rowShift) const
{
    cell = ListCell{};
    if (point.y < top)
        return kHitBefore;
    if (point.y >= bottom)
        return kHitAfter;
    if (point.x < left || point.x >= right)
        return kHitEmpty;
    // Row 0 starts below the header and moves up with scrolling. With a header of 4 and rows of
    // 52, unscrolled, row 0 covers 4 to 56 below the top and row 1 covers 56 to 108.
    float y = top + headerLength - scrollOffset - float(rowShift) * rowHeight;
    if (point.y < y)
        return kHitBefore;
    for (int32_t row = 0; row < RowCount(); ++row) {
        y += rowHeight;
        if (point.y < y) {
            cell.item = rows[size_t(row)];
            cell.row = row;
            cell.column = 0;
            cell.x = left;
            cell.y = y - rowHeight;
            return kHitCell;
        }
        const ScenarioBehavior* rule = rows[size_t(row)]->rule;
        // The hidden descendants of a collapsed rule take no height, so their rows are skipped. If
        // row 0 is collapsed with three descendants, the loop's own step leads on to row 4. This
        // relies on descendants directly following their ancestor.
        if (rule && !rule->IsExpanded() && m_rules)
            row += int32_t(m_rules->CountDescendants(rule));
    }
    return kHitAfter;
}

// ---- removal -----------------------------------------------------------------------------------

void IRuleList::RemoveAt(int32_t row)
{
    // Deletes both the rule and its entry, and closes the gap in the order indices. It takes out
    // this one rule and not its descendants; RemoveSelected passes those one by one.
    if (row < 0 || row >= RowCount())
        return;
    RuleEntry* entry = rows[size_t(row)];
    ScenarioBehavior* rule = entry->rule;
    if (m_rules)
        for (ScenarioBehavior* r = m_rules->GetNextRule(rule); r;) {
            // The successor is fetched before the index changes, because the list is walked in
            // that order and a decremented rule briefly shares an index with its neighbour.
            ScenarioBehavior* next = m_rules->GetNextRule(r);
            r->SetOrderIndex(r->GetOrderIndex() - 1);
            r = next;
        }
    rule->RemoveSessionStrings();
    delete rule;
    DisplayListX::RemoveAt(row);
    delete entry;
}

// Gathers the selected rules with their whole subtrees. The set is ordered by pointer, not by
// position, so a caller that needs list order has to sort it, as WriteRulesToClipboard does.
std::set<ScenarioBehavior*> IRuleList::CollectSelectedRules() const
{
    std::set<ScenarioBehavior*> set;
    if (!m_rules)
        return set;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder())
        if (IsRuleSelected(rule, true)) {
            set.insert(rule);
            for (ScenarioBehavior* d : m_rules->GetDescendants(rule))
                set.insert(d);
        }
    return set;
}

void IRuleList::RemoveSelected()
{
    // The set is complete before the first deletion. Deleting an ancestor would change which rules
    // count as selected, and row numbers shift with each removal, so the row is looked up anew for
    // each rule.
    const std::set<ScenarioBehavior*> doomed = CollectSelectedRules();
    for (ScenarioBehavior* rule : doomed)
        RemoveAt(RowOfRule(rule));
    RefreshAllEntries();
}

void IRuleList::DeleteSelectedWithWarning()
{
    // The pending flag keeps a second request from opening another confirmation while one is
    // unanswered.
    if (selection.empty() || m_warningPending)
        return;
    if (!m_warnings) {
        // Nothing is deleted unasked.
        Refuse();
        return;
    }
    // The answer can arrive after the list is destroyed, so the callback holds a weak pointer to
    // the list's own cell instead of this.
    std::weak_ptr<IRuleList*> alive = m_alive;
    m_warningPending = true;
    const bool open = m_warnings->Confirm(irulelist::Localised("$pedt_behavior_delete_wc_warn"), [alive](bool ok) {
        // Two tests are needed: the lock fails once the shared cell is gone, and a cell that
        // something else still holds contains null after the destructor ran.
        auto list = alive.lock();
        if (!list || !*list)
            return;
        (*list)->m_warningPending = false;
        if (ok)
            (*list)->RemoveSelected();
        (*list)->TakeFocus();
    });
    // When no dialog opened there will be no answer to clear the flag, and deletion would stay
    // blocked.
    if (!open)
        m_warningPending = false;
}

// ---- insertion ---------------------------------------------------------------------------------

void IRuleList::InsertRule(ScenarioBehavior* rule, ScenarioBehavior* anchor)
{
    if (!rule || !m_rules)
        return;
    // Without an anchor the rule goes next to the last one. Below a collapsed rule or a template,
    // the anchor moves to its last descendant, so the new rule lands after the whole subtree and
    // not inside a part that can't be seen or edited.
    if (!anchor)
        anchor = m_rules->GetLastRule();
    else if (!m_insertAbove && (!anchor->IsExpanded() || anchor->IsTemplate())) {
        const std::vector<ScenarioBehavior*> below = m_rules->GetDescendants(anchor);
        if (!below.empty())
            anchor = below.back();
    }
    uint32_t position = 0;
    if (anchor) {
        position = m_insertAbove ? anchor->GetOrderIndex() : anchor->GetOrderIndex() + 1;
        // The rules to shift are collected before an index changes, because following the order
        // while rewriting it could repeat or miss rules. Inserting below index 4 gives position 5,
        // and the former 5, 6, 7 become 6, 7, 8.
        std::vector<ScenarioBehavior*> after;
        for (ScenarioBehavior* r = m_insertAbove ? anchor : m_rules->GetNextRule(anchor); r; r = m_rules->GetNextRule(r))
            after.push_back(r);
        for (ScenarioBehavior* r : after)
            r->SetOrderIndex(r->GetOrderIndex() + 1);
    }
    rule->SetOrderIndex(position);
    m_rules->Add(rule, WorldList::kModeEven);
    rule->InitialiseScript();
    // Inserting above holds for one insertion. PasteRules counts on this: its first rule goes
    // above the target and the following ones go below the rule pasted before them.
    m_insertAbove = false;
    // Rebuilds the rows and so clears the selection; callers select the new rules after their last
    // insertion.
    SetRuleList(m_rules);
}

// ---- nesting ------------------------------------------------------------------------------------

bool IRuleList::IsLocked(const ScenarioBehavior* rule) const
{
    // Members of a template can't be edited on their own in the ordinary list; in template
    // contents mode nothing is locked.
    return rule && rule->IsTemplateMember() && !m_templateContentsMode;
}

void IRuleList::IndentSelected()
{
    if (!m_rules)
        return;
    // The rules to change are gathered and checked first and altered in a second loop, so a
    // refusal halfway leaves each indent as it was.
    std::set<ScenarioBehavior*> set;
    const ScenarioBehavior* previous = nullptr;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder()) {
        if (!IsRuleSelected(rule, true)) {
            previous = rule;
            continue;
        }
        if (set.count(rule))
            continue;
        // A rule may sit at most one level below the rule above it. After a rule at indent 1, one
        // at indent 1 can go to 2, but one already at 2 is refused. The first rule has nothing
        // above it to become a child of.
        if ((previous && uint32_t(previous->GetIndent()) < uint32_t(rule->GetIndent())) ||
            rule->GetOrderIndex() == 0)
            return Refuse();
        if (!m_templateContentsMode) {
            // Nesting under a template member would put the rule into that template, which the
            // ordinary list doesn't allow.
            if (previous && previous->IsTemplateMember())
                return Refuse();
            if (rule->IsTemplateMember()) {
                // A member may be indented when its whole template is part of the change. The
                // template comes earlier in the list, so it is already in the set by then.
                ScenarioBehavior* owner = rule->GetOwningTemplate();
                if (!owner || !set.count(owner))
                    return Refuse();
            }
        }
        set.insert(rule);
        for (ScenarioBehavior* d : m_rules->GetDescendants(rule))
            set.insert(d);
        // A selected rule that follows another selected one moves along with it, so it isn't
        // measured against an unselected rule from further up.
        previous = nullptr;
    }
    for (ScenarioBehavior* rule : set)
        rule->SetIndent(rule->GetIndent() + 1);
    RefreshAllEntries();
}

void IRuleList::OutdentSelected()
{
    const std::set<ScenarioBehavior*> set = CollectSelectedRules();
    // Checks the complete set before the second loop changes anything: one rule at indent 0
    // refuses the whole command. Template members may move just together with their template.
    for (ScenarioBehavior* rule : set) {
        if (rule->GetIndent() == 0)
            return Refuse();
        if (!m_templateContentsMode && rule->IsTemplateMember()) {
            ScenarioBehavior* owner = rule->GetOwningTemplate();
            if (!owner || !set.count(owner))
                return Refuse();
        }
    }
    for (ScenarioBehavior* rule : set)
        rule->SetIndent(rule->GetIndent() - 1);
    RefreshAllEntries();
}

// ---- moves --------------------------------------------------------------------------------------

std::vector<ScenarioBehavior*> IRuleList::TopSelectedRules() const
{
    // Picks the directly selected rules that have no selected ancestor. A move carries a whole
    // subtree, so a selected child below a selected parent would otherwise be moved twice.
    std::vector<ScenarioBehavior*> tops;
    if (!m_rules)
        return tops;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder()) {
        if (!IsDirectlySelected(rule))
            continue;
        bool covered = false;
        for (ScenarioBehavior* a = m_rules->GetParent(rule); a && !covered; a = m_rules->GetParent(a))
            covered = IsRuleSelected(a, true);
        if (!covered)
            tops.push_back(rule);
    }
    return tops;
}

// Returns rules instead of rows, because a move changes row numbers while the rule pointers stay
// valid. Reselect turns them back into rows.
std::vector<ScenarioBehavior*> IRuleList::DirectlySelectedRules() const
{
    std::vector<ScenarioBehavior*> direct;
    for (int32_t row : selection)
        if (ScenarioBehavior* rule = RuleAtRow(row))
            direct.push_back(rule);
    return direct;
}

void IRuleList::Reselect(const std::vector<ScenarioBehavior*>& rules)
{
    selection.clear();
    for (ScenarioBehavior* rule : rules) {
        const int32_t row = RowOfRule(rule);
        // Uses the base's method, so observers get one selection event after the loop and not one
        // for every row.
        if (row >= 0)
            DisplayListX::SetSelected(row, true);
        ScrollToSelection();
    }
    OnChildEvent(this, kSelectionChanged);
}

bool IRuleList::FirstRuleSelectedDirectly() const
{
    return m_rules && m_rules->GetFirstRule() && IsDirectlySelected(m_rules->GetFirstRule());
}

bool IRuleList::LastRuleSelected() const
{
    // Counts selection through ancestors, because the last rule may be the end of a selected
    // subtree that can go no further down. The first rule has no ancestors, so the test above
    // needs the direct selection alone.
    return m_rules && m_rules->GetLastRule() && IsRuleSelected(m_rules->GetLastRule(), true);
}

void IRuleList::MoveSelectedUpOnce(const std::vector<ScenarioBehavior*>& tops)
{
    const std::vector<ScenarioBehavior*> direct = DirectlySelectedRules();
    // The tops are taken from the top of the list down. With s, t1, t2 as siblings, t1 passes s
    // and then t2 passes s, giving t1, t2, s. In reverse order t2 and t1 would merely trade places
    // twice.
    for (ScenarioBehavior* t : tops) {
        std::map<ScenarioBehavior*, uint32_t> positions;
        std::map<ScenarioBehavior*, int32_t> indents;
        const std::vector<ScenarioBehavior*> below = m_rules->GetDescendants(t);
        ScenarioBehavior* s = m_rules->GetPreviousSibling(t);
        int32_t d = 0;
        if (s) {
            // The exchange swaps two subtrees of different size, and d is that difference. With s
            // at 4 with two descendants and t at 7 with one, d is 1: s goes to 7 + 0 - 1 = 6 and
            // its descendants to 7 and 8, while t takes 4 and its child 5.
            d = int32_t(m_rules->CountDescendants(s)) - int32_t(below.size());
        } else {
            // A first child has no sibling to pass, so it leaves its parent instead: it takes the
            // parent's indent and place, and the parent follows after t's subtree. The indents
            // below t change by the same amount and keep their shape. A top-level rule with
            // nothing before it stays put.
            s = m_rules->GetParent(t);
            if (!s)
                continue;
            for (ScenarioBehavior* x : below)
                indents[x] = x->GetIndent() + s->GetIndent() - t->GetIndent();
            indents[t] = s->GetIndent();
            d = -int32_t(below.size());
        }
        const uint32_t b = s->GetOrderIndex();
        int32_t k = 0;
        for (ScenarioBehavior* r = s; r && r != t; r = m_rules->GetNextRule(r), ++k)
            positions[r] = uint32_t(int32_t(t->GetOrderIndex()) + k - d);
        positions[t] = b;
        uint32_t next = b + 1;
        for (ScenarioBehavior* x : below)
            positions[x] = next++;
        // New positions are applied after all of them are worked out, since GetNextRule and
        // GetDescendants read the order that is being replaced.
        for (const auto& [rule, position] : positions)
            rule->SetOrderIndex(position);
        for (const auto& [rule, indent] : indents)
            rule->SetIndent(indent);
    }
    SortRowsByOrder();
    Reselect(direct);
}

bool IRuleList::MoveSelectedDownOnce(const std::vector<ScenarioBehavior*>& tops)
{
    const std::vector<ScenarioBehavior*> direct = DirectlySelectedRules();
    // Goes from the bottom of the list up, the mirror of the upward move, so neighbouring selected
    // rules don't pass each other back and forth.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        ScenarioBehavior* t = *it;
        ScenarioBehavior* s = m_rules->GetNextSibling(t);
        // With no later sibling to pass, the subtree moves out one level at a time until it has
        // one. A rule at indent 0 without a later sibling is at the end, and the method returns
        // false, which ends the loop in MoveSelectedToBottom.
        while (!s) {
            if (t->GetIndent() == 0)
                return false;
            for (ScenarioBehavior* x : m_rules->GetDescendants(t))
                x->SetIndent(x->GetIndent() - 1);
            t->SetIndent(t->GetIndent() - 1);
            s = m_rules->GetNextSibling(t);
        }
        const std::vector<ScenarioBehavior*> sBelow = m_rules->GetDescendants(s);
        const std::vector<ScenarioBehavior*> tBelow = m_rules->GetDescendants(t);
        const uint32_t p = t->GetOrderIndex();
        const uint32_t q = s->GetOrderIndex();
        const uint32_t a = uint32_t(sBelow.size());
        const uint32_t tn = uint32_t(tBelow.size());
        std::map<ScenarioBehavior*, uint32_t> positions;
        positions[s] = p;
        uint32_t next = p + 1;
        for (ScenarioBehavior* x : sBelow)
            positions[x] = next++;
        // t starts where the subtree of s now ends. With t at 3 with one child and s at 5 with two
        // descendants, s takes 3 and its descendants 4 and 5; t goes to 5 + 2 - 1 = 6 and its
        // child to 7.
        positions[t] = q + a - tn;
        next = q + a - tn + 1;
        for (ScenarioBehavior* x : tBelow)
            positions[x] = next++;
        for (const auto& [rule, position] : positions)
            rule->SetOrderIndex(position);
    }
    SortRowsByOrder();
    Reselect(direct);
    return true;
}

void IRuleList::MoveSelectedUp()
{
    if (!m_rules || FirstRuleSelectedDirectly())
        return Refuse();
    const std::vector<ScenarioBehavior*> tops = TopSelectedRules();
    // One locked rule among the tops refuses the entire move, before any order index changes.
    for (const ScenarioBehavior* t : tops)
        if (IsLocked(t))
            return Refuse();
    if (tops.empty())
        return;
    MoveSelectedUpOnce(tops);
    ScrollToSelection();
    RefreshAllEntries();
}

void IRuleList::MoveSelectedDown()
{
    if (!m_rules || LastRuleSelected())
        return Refuse();
    const std::vector<ScenarioBehavior*> tops = TopSelectedRules();
    for (const ScenarioBehavior* t : tops)
        if (IsLocked(t))
            return Refuse();
    if (tops.empty())
        return;
    MoveSelectedDownOnce(tops);
    ScrollToSelection();
    RefreshAllEntries();
}

void IRuleList::MoveSelectedToTop()
{
    if (!m_rules || selection.empty() || RowCount() == 0)
        return;
    for (const ScenarioBehavior* t : TopSelectedRules())
        if (IsLocked(t))
            return Refuse();
    // Each pass moves every top rule up by one place; the list is finite.
    for (int32_t guard = 0; !FirstRuleSelectedDirectly() && guard <= RowCount() * RowCount(); ++guard)
        MoveSelectedUpOnce(TopSelectedRules());
    m_scrollBar->SetValue(0.0f, true);
    RefreshAllEntries();
}

void IRuleList::MoveSelectedToBottom()
{
    if (!m_rules || selection.empty() || RowCount() == 0)
        return;
    for (const ScenarioBehavior* t : TopSelectedRules())
        if (IsLocked(t))
            return Refuse();
    // Repeats single steps until the end is reached. The tops are found again on each pass because
    // a step can change a rule's place in the tree, and the guard bounds the number of passes by
    // the square of the row count.
    for (int32_t guard = 0; !LastRuleSelected() && guard <= RowCount() * RowCount(); ++guard)
        if (!MoveSelectedDownOnce(TopSelectedRules()))
            break;
    m_scrollBar->SetValue(m_scrollBar->GetMaximum(), true);
    RefreshAllEntries();
}

void IRuleList::MoveSelectedToIndex(int32_t row)
{
    const std::vector<ScenarioBehavior*> tops = TopSelectedRules();
    // Moves one subtree at a time: with several tops, none, or a locked one, nothing happens. A
    // row of -1 stands for the last row, and other negative rows are ignored.
    if (tops.size() != 1 || IsLocked(tops[0]) || !m_rules)
        return;
    ScenarioBehavior* t = tops[0];
    if (row == -1)
        row = RowCount() - 1;
    ScenarioBehavior* m = m_rules->FindRuleAt(uint32_t(std::max(row, 0)));
    if (!m || row < 0)
        return;
    const std::vector<ScenarioBehavior*> below = m_rules->GetDescendants(t);
    const uint32_t n = uint32_t(below.size());
    const uint32_t tp = t->GetOrderIndex();
    const int32_t formerIndent = t->GetIndent();
    const std::vector<ScenarioBehavior*> direct = DirectlySelectedRules();
    // Moving up: the rules from the target to just before t make room for the whole subtree. With
    // t at 6 with one descendant and row 2, rules 2 to 5 go to 4 to 7, t takes 2 and its
    // descendant 3. t adopts the indent of the rule it displaces.
    if (uint32_t(row) < tp) {
        std::vector<ScenarioBehavior*> shifted;
        for (ScenarioBehavior* r = m; r && r != t; r = m_rules->GetNextRule(r))
            shifted.push_back(r);
        const int32_t indent = m->GetIndent();
        for (ScenarioBehavior* r : shifted)
            r->SetOrderIndex(r->GetOrderIndex() + n + 1);
        t->SetOrderIndex(uint32_t(row));
        t->SetIndent(indent);
        uint32_t next = uint32_t(row) + 1;
        for (ScenarioBehavior* x : below) {
            x->SetOrderIndex(next++);
            x->SetIndent(x->GetIndent() + indent - formerIndent);
        }
    } else if (uint32_t(row) > tp) {
        if (uint32_t(row) <= tp + n)
            return; // into its own subtree
        // Moving down: t ends up behind m and takes the indent of the rule that follows, or 0 at
        // the end of the list. With t at 1 with two descendants and row 6, rules 4 to 6 go to 1 to
        // 3, t lands on 6 - 2 = 4 and its descendants on 5 and 6.
        ScenarioBehavior* afterM = m_rules->GetNextRule(m);
        const int32_t indent = afterM ? afterM->GetIndent() : 0;
        std::vector<ScenarioBehavior*> shifted;
        for (ScenarioBehavior* r = m_rules->FindRuleAt(tp + n + 1); r; r = m_rules->GetNextRule(r)) {
            shifted.push_back(r);
            if (r == m)
                break;
        }
        for (ScenarioBehavior* r : shifted)
            r->SetOrderIndex(r->GetOrderIndex() - (n + 1));
        t->SetOrderIndex(uint32_t(row) - n);
        t->SetIndent(indent);
        uint32_t next = uint32_t(row) - n + 1;
        for (ScenarioBehavior* x : below) {
            x->SetOrderIndex(next++);
            x->SetIndent(x->GetIndent() + indent - formerIndent);
        }
    } else {
        return;
    }
    SortRowsByOrder();
    Reselect(direct);
    ScrollToSelection();
    RefreshAllEntries();
}

void IRuleList::EndDrag(uint64_t, UIPoint, uint32_t)
{
    // Goes through RunEdit like the menu choices do; FinishDrag holds the actual work.
    RunEdit([this] { FinishDrag(); });
}

void IRuleList::FinishDrag()
{
    DLDragData<RuleEntry>* record = GetDragRecord();
    if (record && record->HasItems() && pressState == kDragging) {
        if (record->target == this) {
            int32_t drop = dropIndex;
            // With Alt held the drop copies: the selection travels through the clipboard,
            // replacing what was there, and is pasted above the drop row.
            if (Alt()) {
                CopySelected();
                m_insertAbove = true;
                PasteRules(drop);
            } else if (record->items[0] && record->items[0]->rule &&
                       drop != int32_t(record->items[0]->rule->GetOrderIndex())) {
                const int32_t from = int32_t(record->items[0]->rule->GetOrderIndex());
                // The drop index names a gap between rows. If the row above that gap is collapsed,
                // the gap moves behind its hidden descendants, or the rule would land inside the
                // closed subtree.
                if (const ScenarioBehavior* before = RuleAtRow(drop - 1); before && !before->IsExpanded())
                    while (RuleAtRow(drop) && RuleAtRow(drop)->GetIndent() > before->GetIndent())
                        ++drop;
                // MoveSelectedToIndex wants a row, not a gap. Dragging row 2 to the gap before row
                // 5 means landing after row 4, so 5 becomes 4. Dropping row 2 into gap 3 gives 2,
                // its own row, and nothing moves.
                if (drop > from)
                    --drop;
                MoveSelectedToIndex(drop);
            }
            rowGaps.clear();
        }
        m_cellPressPoint = UIPoint{-1.0f, -1.0f};
    }
    // The drop was carried out here (or lands elsewhere): no messages.
    if (pressState == kDragging)
        DiscardDrag();
    dropIndex = -1;
}

// ---- clipboard ---------------------------------------------------------------------------------

bool IRuleList::WriteRulesToClipboard(const std::set<ScenarioBehavior*>& rules)
{
    // The set is ordered by pointer, so it is sorted by order index; PasteRules inserts items in
    // the order of their numbers and rebuilds the nesting from that.
    std::vector<ScenarioBehavior*> ordered(rules.begin(), rules.end());
    std::sort(ordered.begin(), ordered.end(), [](const ScenarioBehavior* a, const ScenarioBehavior* b) {
        return a->GetOrderIndex() < b->GetOrderIndex();
    });
    TagContainer document = TagContainer::MakeNew();
    int32_t top = -1;
    int32_t count = 0;
    for (ScenarioBehavior* rule : ordered) {
        // The first rule's indent is stored as the reference level, which lets PasteRules shift
        // the copied indents to fit the new place.
        if (top < 0)
            top = rule->GetIndent();
        TagContainer item = TagContainer::MakeNew();
        item.SetKUID(Zel::PString("kuid"), rule->GetAssetKUID());
        // Marks just the rules picked directly, so a paste selects those again and not their
        // descendants.
        item.SetInt(Zel::PString("selected"), IsRuleSelected(rule, false) ? 1 : 0);
        TagContainer data = rule->GetPropertiesSoup();
        item.SetSoup(Zel::PString("data"), data);
        document.SetSoup(Zel::PString(std::to_string(count++).c_str()), item);
    }
    document.SetInt(Zel::PString("top-level-indent"), top);
    std::string text;
    TagDatabaseFile::WriteTextToString(document, text);
    RuleClipboard& clipboard = RuleClipboard::Get();
    clipboard.SetText(text); // a convenience copy: its failure loses nothing
    const std::vector<uint8_t> block = RuleClipboardFormat::Encode(text);
    // Success depends on the encoded block alone, because that is what PasteRules reads.
    // CutSelected relies on this result before it deletes anything.
    return !block.empty() && clipboard.SetBlock(RuleClipboardFormat::FormatName(), block);
}

bool IRuleList::CopySelected()
{
    if (selection.empty())
        return false;
    return WriteRulesToClipboard(CollectSelectedRules());
}

bool IRuleList::CutSelected()
{
    // Nothing is removed unless the copy succeeded. Unlike DeleteSelectedWithWarning, a cut asks
    // no question.
    if (!CopySelected())
        return false;
    RemoveSelected();
    return true;
}

ScenarioBehavior* IRuleList::MakeRule(const KUID& kuid, bool& made)
{
    // Asks for a template first and for a plain behavior second. Null with made false means the
    // host knows neither or the KUID is null; PasteRules then skips the item. A returned rule is
    // new and not yet in the list.
    made = false;
    if (!m_rules || kuid.IsNull())
        return nullptr;
    BehaviorHost& host = m_rules->GetHost();
    std::string name, description;
    TagContainer config;
    if (host.GetTemplateSpec(kuid, config, name, description)) {
        made = true;
        return new ScenarioBehaviorTemplate(*m_rules, kuid);
    }
    if (host.GetBehaviorSpec(kuid, name)) {
        made = true;
        return new ScenarioBehavior(*m_rules, kuid);
    }
    return nullptr;
}

void IRuleList::PasteRules(int32_t row)
{
    if (!m_rules)
        return;
    std::vector<uint8_t> block;
    if (!RuleClipboard::Get().GetBlock(RuleClipboardFormat::FormatName(), block))
        return;
    const std::optional<std::string> text = RuleClipboardFormat::Decode(block);
    if (!text)
        return;
    TagContainer document;
    TagDatabaseFile::ReadTextFromMemory(document, text->data(), text->size(), nullptr, false);
    if (document.IsNull())
        return;
    ScenarioBehavior* s = RuleAtRow(row);
    // Pasting below a collapsed rule means below its last descendant. This happens before the lock
    // test, so the test applies to the rule that will really precede the pasted ones.
    if (s && !m_insertAbove && !s->IsExpanded()) {
        const std::vector<ScenarioBehavior*> below = m_rules->GetDescendants(s);
        if (!below.empty())
            s = below.back();
    }
    if (s && IsLocked(s))
        return;
    uint32_t e = s ? uint32_t(s->GetIndent()) : 0u;
    ClearSelection();
    // r is the rule that will precede the pasted block, and base is the level at which the block
    // starts: one deeper than r when r has children, otherwise level with it.
    ScenarioBehavior* r = m_insertAbove ? (s ? m_rules->GetPreviousRule(s) : nullptr) : s;
    const int32_t base = !r ? 0 : r->GetIndent() + (m_rules->CountDescendants(r) > 0 ? 1 : 0);
    const int32_t top = document.GetInt(Zel::PString("top-level-indent"), 0);
    std::vector<ScenarioBehavior*> toSelect;
    // Items are numbered from 0 without gaps, so the first missing number ends the document. An
    // item whose rule can't be made is skipped and the rest still go in.
    for (int32_t i = 0;; ++i) {
        const Zel::PString key(std::to_string(i).c_str());
        if (!document.HasTag(key))
            break;
        const TagContainer item = document.GetSoup(key);
        const KUID kuid = item.GetAsKUID(Zel::PString("kuid"), KUID::Null());
        bool made = false;
        ScenarioBehavior* b = MakeRule(kuid, made);
        if (!b)
            continue;
        if (b->IsTemplate() && m_templateContentsMode) {
            // A template's contents hold no template.
            delete b;
            continue;
        }
        b->SetPropertiesSoup(item.GetSoup(Zel::PString("data")));
        // Expanded before insertion, so InsertRule places the next item directly after this rule.
        b->SetExpanded(true);
        InsertRule(b, s);
        // Shifts the copied indent from its old level to the new one. Rules copied at 2 and 3 with
        // top 2, pasted after a childless rule at 1, get 2 + 1 - 2 = 1 and 3 + 1 - 2 = 2. The next
        // line also limits each rule to one level below the one before it, which matters when an
        // item was skipped.
        const uint32_t o = uint32_t(b->GetIndent() + base - top);
        e = e + 1 < o ? e + 1 : o;
        b->SetIndent(int32_t(e));
        if (m_rules->GetTemplateEditRoot())
            b->SetTemplateMember(true);
        if (item.GetInt(Zel::PString("selected"), 0) != 0)
            toSelect.push_back(b);
        s = b;
    }
    // Selecting waits until all rules are in, because each InsertRule rebuilds the rows and clears
    // the selection.
    for (ScenarioBehavior* b : toSelect)
        SelectRule(b);
    ScrollToSelection();
    RefreshAllEntries();
}

// ---- pointer -----------------------------------------------------------------------------------

void IRuleList::ReleasePointer(uint64_t pointer)
{
    // Losing the pointer also forgets the press, so a later report without a button isn't taken
    // for the end of a click on an expander.
    m_cellPressPoint = UIPoint{-1.0f, -1.0f};
    IElement::ReleasePointer(pointer);
}

bool IRuleList::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (!columns.empty())
        columns[0].width = right - left - 16.0f;
    // The base handles the press first, so the menu opened below is built from the selection that
    // the press leaves behind.
    const bool handled = DisplayListX::OnMouseButton(pointer, point, flags);
    // A fresh right press opens the menu once, not at every report of a held button.
    if ((flags & UIMouse::kRightDown) && !(flags & UIMouse::kRightWasDown) && !(flags & UIMouse::kOutsideMoved))
        OpenContextMenu(ToScreen(point));
    return handled;
}

void IRuleList::OnCellPressed(uint64_t, UIPoint point, const ListCell& hit, uint32_t flags)
{
    const UIPoint p{std::trunc(point.x), std::trunc(point.y)};
    // This method receives presses as well as reports with no button held. fresh singles out the
    // first report of a press, since a held button is reported again.
    const bool down = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    const bool fresh = down && !(flags & (UIMouse::kLeftWasDown | UIMouse::kRightWasDown));
    const int32_t row = hit.row;
    if (down) {
        if (row < 0 || !hit.item) {
            if (!Ctrl() && !Shift())
                ClearSelection();
        } else {
            // A negative x means that no press is under way. The first point is kept while the
            // button stays down, so the release can measure how far the pointer travelled.
            if (m_cellPressPoint.x < 0.0f)
                m_cellPressPoint = p;
            if (Ctrl()) {
                // Toggling on every report of a held button would switch the row on and off, so it
                // happens on the fresh press alone.
                if (fresh)
                    SetSelected(row, !(selection.count(row) != 0));
            } else if (Shift()) {
                if (fresh) {
                    ScenarioBehavior* first = GetSelectedRule(0);
                    if (first && first != hit.item->rule) {
                        SelectRange(first, hit.item->rule);
                    } else {
                        ClearSelection();
                        SetSelected(row, true);
                    }
                }
            } else if (!(flags & UIMouse::kRightDown)) {
                ClearSelection();
                SetSelected(row, true);
                pressState = kPressed;
            } else if (!IsSelected(row)) {
                ClearSelection();
                SetSelected(row, true);
            }
        }
        NuMessageDataMouse clicked(NuMessageNames::Clicked(), this, nullptr);
        HandleMessage(clicked);
        return;
    }
    if (row < 0 || !hit.item || !hit.item->rule)
        return;
    const ScenarioBehavior* rule = hit.item->rule;
    const float h = rowHeight;
    const float indentX = hit.x + 32.0f * float(rule->GetIndent());
    // The button has come up after a press. If the pointer moved less than 5 units and lies in the
    // 16 by 16 expander box, the rule opens or closes. With rows of 52 the box lies 18 to 34 below
    // the row's top, where DrawCell paints the expander.
    if (m_cellPressPoint.x >= 0.0f) {
        const float dx = p.x - m_cellPressPoint.x;
        const float dy = p.y - m_cellPressPoint.y;
        const float bx = indentX + 3.0f;
        const float by = hit.y + h / 2.0f - 8.0f;
        if (std::sqrt(dx * dx + dy * dy) < 5.0f && p.x > bx && p.x < bx + 16.0f && p.y > by && p.y < by + 16.0f)
            hit.item->rule->SetExpanded(!rule->IsExpanded());
        m_cellPressPoint = UIPoint{-1.0f, -1.0f};
        return;
    }
    UIWindowSystem* system = GetWindowSystem();
    if (!system)
        return;
    // From here on the pointer just hovers. The box matches the relation icon at the top left of
    // the row, which DrawCell paints for nested rules alone.
    if (rule->GetIndent() > 0 && hit.item->relationTip.Length() > 0 && p.x >= indentX + 2.0f &&
        p.x <= indentX + 18.0f && p.y >= hit.y + 1.0f && p.y <= hit.y + 17.0f)
        system->ShowToolTip(hit.item->relationTip, ToScreen(point), this);
    // The spot behind the square of row height that DrawCell leaves before the text; an
    // unconfigured rule's text starts 28 units further right to make room for it.
    const float wx = indentX + 20.0f + h;
    const float wy = hit.y + (h - 24.0f) / 2.0f;
    if (!hit.item->configured && p.x >= wx && p.x <= wx + 24.0f && p.y >= wy && p.y <= wy + 24.0f)
        system->ShowToolTip(InterfaceTextDB::GetString("$pedt_rule_not_configured", true), ToScreen(point), this);
}

bool IRuleList::OnCellDoubleClicked(uint64_t pointer, UIPoint point, const ListCell& cell)
{
    // Replays the press as a fresh left press, so the row is selected before the double click is
    // reported.
    OnCellPressed(pointer, point, cell, UIMouse::kLeftDown);
    OnChildEvent(this, UIEvent::kDoubleClick);
    return true;
}

// ---- keys and menu -----------------------------------------------------------------------------

bool IRuleList::OnKey(const UIKeyEvent& key)
{
    const bool ctrl = key.ctrl;
    // The key's own modifiers are added to m_modifiers while the command runs and the former value
    // is put back before returning, so a key leaves no modifier behind. The cases therefore leave
    // the switch with break and not with return.
    const uint32_t saved = m_modifiers;
    if (key.ctrl)
        m_modifiers |= 0x10;
    if (key.shift)
        m_modifiers |= 0x02;
    bool handled = true;
    switch (key.keyCode) {
    case 46:
        // This key and the next act when released; the press is passed on to IElement::OnKey. The
        // movement keys below do the opposite and act on the press.
        if (key.down)
            handled = false;
        else
            DeleteSelectedWithWarning();
        break;
    case 13:
        if (key.down)
            handled = false;
        else
            EditBehavior();
        break;
    case 38:
        if (!key.down)
            handled = false;
        else
            ctrl ? MoveSelectedUp() : SelectPrevious();
        break;
    case 40:
        if (!key.down)
            handled = false;
        else
            ctrl ? MoveSelectedDown() : SelectNext();
        break;
    case 36:
        if (!key.down)
            handled = false;
        else
            ctrl ? MoveSelectedToTop() : SelectFirst();
        break;
    case 35:
        if (!key.down)
            handled = false;
        else
            ctrl ? MoveSelectedToBottom() : SelectLast();
        break;
    case 37:
        // Without ctrl nothing is done here or in the cases down to the default, but handled stays
        // true, so the key is not passed to IElement::OnKey.
        if (key.down && ctrl)
            OutdentSelected();
        break;
    case 39:
        if (key.down && ctrl)
            IndentSelected();
        break;
    case 67:
        if (key.down && ctrl)
            CopySelected();
        break;
    case 88:
        if (key.down && ctrl)
            CutSelected();
        break;
    case 86:
        if (key.down && ctrl)
            PasteRules(GetFirstSelected());
        break;
    default:
        handled = false;
        break;
    }
    m_modifiers = saved;
    return handled || IElement::OnKey(key);
}

TagContainer IRuleList::BuildContextMenu() const
{
    TagContainer soup = TagContainer::MakeNew();
    const bool a = AnySelectedIsTemplate();
    const bool b = AnySelectedInTemplate();
    const bool m = m_templateContentsMode;
    // Adds one item. A name starting with a dash is a separator and isn't looked up as a text key.
    // The ids given here must match the strings compared in OnMenuItem.
    auto add = [&soup](const char* name, const std::string& caption, const char* id) {
        TagContainer item = MenuSoup::AddItem(soup);
        MenuSoup::SetName(item, name[0] == '-' ? "-" : irulelist::Localised(name).c_str());
        if (!caption.empty())
            MenuSoup::SetCaption(item, caption.c_str());
        if (id)
            MenuSoup::SetID(item, id);
    };
    // Members of a template outside contents mode can be viewed but not edited, so the caption
    // changes while the id stays the same.
    if (selection.size() == 1)
        add(a ? "$pedt_menu_edit_properties" : (m || !b) ? "$pedt_menu_edit" : "$pedt_menu_view",
            irulelist::Localised("$keyboard_key_name_enter"), "edit_selected");
    if (selection.size() == 1 && a)
        if (const ScenarioBehavior* rule = GetSelectedRule(0)) {
            // A template that came with the program or that the content service lists is not
            // edited in place: a new version of it is made. Unknown to the database: neither.
            KOBAssetInfo info;
            if (KOBGetAssetInfo(rule->GetAssetKUID(), info, 0)) {
                if (info.IsBuiltIn() || info.IsOnTessary())
                    add("$pedt_menu_new_template_version", "", "new_template_vers");
                else
                    add("$pedt_menu_edit_template", "", "edit_template");
                add("$pedt_menu_clone_template", "", "clone_template");
            }
        }
    if (a)
        add("$pedt_menu_convert_template", "", "convert_selected");
    // A new template needs one unbroken stretch of plain rules, since its members have to follow
    // each other in the list; existing templates and their members are excluded.
    if (!a && !b && !m && IsSelectionContiguous())
        add("$pedt_menu_create_template", "", "create_template");
    // The same condition as IsLocked, applied to the whole selection. With nothing selected, both
    // flags are false and this group is the entire menu.
    if (!b || m) {
        const std::string ctrl = irulelist::Localised("$keyboard_key_name_ctrl");
        add("$pedt_menu_insert_above", "", "insert_above");
        add("$pedt_menu_insert_below", "", "insert_below");
        add("-", "", nullptr);
        add("$generic_cut", ctrl + "+ x", "cut_selected");
        add("$generic_copy", ctrl + "+ c", "copy_selected");
        add("$generic_paste", ctrl + "+ v", "paste_selected");
        add("$pedt_menu_delete", irulelist::Localised("$keyboard_key_name_delete"), "delete_selected");
        add("-", "", nullptr);
        add("$pedt_menu_indent", ctrl + "+ " + irulelist::Localised("$keyboard_key_name_right"), "indent_selected");
        add("$pedt_menu_outdent", ctrl + "+ " + irulelist::Localised("$keyboard_key_name_left"), "outdent_selected");
        add("$pedt_menu_move_up", ctrl + "+ " + irulelist::Localised("$keyboard_key_name_up"), "move_up_selected");
        add("$pedt_menu_move_down", ctrl + "+ " + irulelist::Localised("$keyboard_key_name_down"),
            "move_down_selected");
    }
    return soup;
}

bool IRuleList::IsMenuOpen() const
{
    auto* menu = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget());
    return menu && !menu->IsClosed();
}

void IRuleList::OpenContextMenu(UIPoint screenPoint)
{
    UIWindowSystem* system = GetWindowSystem();
    if (!system)
        return;
    const TagContainer soup = BuildContextMenu();
    ContextualMenu* menu = ContextualMenu::Create(system, screenPoint.x, screenPoint.y, soup, nullptr, false, false);
    m_menuPipe.ConnectTo(menu);
}

int IRuleList::HandleMessage(NuMessageData& message)
{
    if (message.name != NuMessageNames::MenuItemSelected())
        return DisplayListX::HandleMessage(message);
    auto* selected = dynamic_cast<MenuSelectMessageData*>(&message);
    const std::string id = selected ? MenuSoup::GetID(selected->item) : std::string();
    // Choices made in the menu run through RunEdit, as a finished drag does.
    RunEdit([&] { OnMenuItem(id); });
    return 0;
}

void IRuleList::OnMenuItem(const std::string& id)
{
    if (id == "cut_selected")
        CutSelected();
    else if (id == "copy_selected")
        CopySelected();
    else if (id == "paste_selected")
        PasteRules(GetFirstSelected());
    else if (id == "delete_selected")
        DeleteSelectedWithWarning();
    else if (id == "indent_selected")
        IndentSelected();
    else if (id == "outdent_selected")
        OutdentSelected();
    else if (id == "move_up_selected")
        MoveSelectedUp();
    else if (id == "move_down_selected")
        MoveSelectedDown();
    else if (id == "insert_above") {
        // Set before InsertNewRule and cleared again by InsertRule, which reads it to choose the
        // side of the anchor.
        m_insertAbove = true;
        InsertNewRule();
    } else if (id == "insert_below")
        InsertNewRule();
    else if (id == "edit_selected")
        EditBehavior();
    else if (id == "edit_template")
        EditTemplate(false);
    else if (id == "new_template_vers")
        EditTemplate(true);
    else if (id == "clone_template")
        CloneTemplate();
    else if (id == "create_template")
        CreateTemplateFromSelection();
    else if (id == "convert_selected")
        ConvertSelectedTemplates();
}

// ---- drawing -----------------------------------------------------------------------------------

void IRuleList::Draw(DisplayInterface& display)
{
    ListDrawing::FrameRegion(display, m_elementTextures.Group(), 7, 0, 0, 16, 8, int32_t(left), int32_t(top),
                             int32_t(right), int32_t(bottom) + 4);
    UpdateScrollBar();
    DrawRows(display, false);
    if (!IsHovered())
        AnimateInsertionGap(-1);
    IElement::Draw(display);
    IScrollBar& bar = *m_scrollBar;
    bar.left = right - 20.0f;
    bar.top = top + 4.0f;
    bar.right = right - 4.0f;
    bar.bottom = bottom;
    // Shows the bar when its range is longer than the list is high. DrawCell reads the visibility
    // for its row widths and has already run by now, so a change made here reaches them at the
    // next Draw.
    bar.SetVisible(bar.GetMaximum() - bar.GetMinimum() > bottom - top);
    if (!columns.empty())
        columns[0].width = right - left - 16.0f;
}

std::string IRuleList::TitleText(const RuleEntry& entry) const
{
    const ScenarioBehavior* rule = entry.rule;
    if (!rule)
        return std::string();
    std::string title = rule->HasSpec() ? rule->GetName() : irulelist::Localised("$pedt_rule_no_spec");
    if (m_showStates) {
        // The state is a set of bits that can be combined: 3 holds 2 and 1 and appends "
        // (complete paused)". Each word brings a trailing space, and the last one is removed
        // before the bracket.
        const int32_t state = const_cast<ScenarioBehavior*>(rule)->GetStateFlags();
        if (state != 0) {
            std::string words;
            if (state & 2)
                words += "complete ";
            if (state & 1)
                words += "paused ";
            if (state & 4)
                words += "was-complete ";
            if (state & 8)
                words += "does-complete ";
            if (!words.empty())
                words.pop_back();
            title += "  (" + words + ")";
        }
    }
    return title;
}

bool IRuleList::DrawCell(DisplayInterface& display, bool forDragImage, const ListCell& cell)
{
    const RuleEntry* entry = cell.item;
    if (!entry || !entry->rule || !m_rules)
        return false;
    const ScenarioBehavior* rule = entry->rule;
    const float L = left;
    const float R = right;
    const float y = std::trunc(cell.y);
    const float h = rowHeight;
    const float b = m_scrollBar->IsVisible() ? m_scrollBar->right - m_scrollBar->left : 0.0f;
    // q is the left edge of the rule's content, 32 units further in per level: at indent 2 it is L
    // + 84. The expander, icons and tree lines are placed relative to it, and OnCellPressed
    // repeats the same offsets for its hit boxes.
    float q = L + 20.0f + 32.0f * float(rule->GetIndent());
    // The dragged rows stay in the list as faint copies, while the drag image is drawn at full
    // strength.
    if (!forDragImage && pressState == kDragging && IsSelected(cell.row))
        display.MultiplyOpacity(0.25f);
    const float* background = (cell.row % 2) ? m_oddRowColour : m_evenRowColour;
    // Only directly selected rows get the highlight, and it starts at q so the tree lines stay
    // readable. Descendants show their selection through thicker, highlighted lines.
    if (IsDirectlySelected(rule)) {
        ListDrawing::FlatQuad(display, L + 3.0f, y, q, y + h, background);
        ListDrawing::FlatQuad(display, q, y, R - 4.0f - b, y + h, m_highlightColour);
    } else {
        ListDrawing::FlatQuad(display, L + 3.0f, y, R - 4.0f - b, y + h, background);
    }
    if (m_showStates) {
        const int32_t state = const_cast<ScenarioBehavior*>(rule)->GetStateFlags();
        const bool paused = state & 1, complete = state & 2, wasComplete = state & 4;
        const float tintComplete[4] = {0.2f, 0.2f, 0.8f, 0.6f};
        const float tintRunning[4] = {0.2f, 0.8f, 0.2f, 0.6f};
        const float tintPausedDone[4] = {0.5f, 0.5f, 0.8f, 0.6f};
        // Completion wins over the other states. A rule that isn't paused counts as running; a
        // paused one is tinted just when it was complete before, and otherwise keeps the plain
        // background.
        const float* tint = complete ? tintComplete : !paused ? tintRunning : wasComplete ? tintPausedDone : nullptr;
        if (tint)
            ListDrawing::FlatQuad(display, L + 3.0f, y, R - 4.0f - b, y + h, tint);
    }
    ListDrawing::FlatQuad(display, L + 3.0f, y + h - 1.0f, R - 4.0f - b, y + h, m_lineColour);
    // Tree lines: this rule's own, then one for every ancestor that has a later sibling.
    if (rule->GetIndent() > 0) {
        const ScenarioBehavior* parent = m_rules->GetParent(rule);
        const bool strong = parent && IsRuleSelected(parent, true);
        // The vertical line runs through the row when another sibling follows, and stops at the
        // middle for the last child.
        const float bottomY = m_rules->GetNextSibling(rule) ? y + h : y + h / 2.0f;
        if (strong) {
            ListDrawing::FlatQuad(display, q - 10.0f, y, q - 6.0f, bottomY, m_highlightColour);
            ListDrawing::FlatQuad(display, q - 10.0f, y + h / 2.0f - 2.0f, q + 4.0f, y + h / 2.0f + 2.0f,
                                  m_highlightColour);
        } else {
            ListDrawing::FlatQuad(display, q - 9.0f, y, q - 8.0f, bottomY, m_lineColour);
            ListDrawing::FlatQuad(display, q - 8.0f, y + h / 2.0f - 1.0f, q + 4.0f, y + h / 2.0f, m_lineColour);
        }
        // Each ancestor's line lies 32 units further left. For the parent, v - 33 is q - 41, which
        // is the parent's own q, 32 less, minus 9: the same column as its line in its own row.
        // Ancestors without a later sibling get no line, but v still moves on.
        float v = q - 8.0f;
        for (const ScenarioBehavior* a = parent; a; a = m_rules->GetParent(a)) {
            if (a->GetIndent() > 0 && m_rules->GetNextSibling(a)) {
                const ScenarioBehavior* above = m_rules->GetParent(a);
                if (above && IsRuleSelected(above, true))
                    ListDrawing::FlatQuad(display, v - 34.0f, y, v - 30.0f, y + h, m_highlightColour);
                else
                    ListDrawing::FlatQuad(display, v - 33.0f, y, v - 32.0f, y + h, m_lineColour);
            }
            v -= 32.0f;
        }
    }
    // The expander and the relation icon from the list's skin.
    const float white[4] = {1, 1, 1, 1};
    if (m_rules->CountDescendants(rule) > 0)
        display.DrawSkinQuad(GetSkin(), rule->IsExpanded() ? 1 : 0, q - 17.0f, y + h / 2.0f - 8.0f, q - 1.0f,
                             y + h / 2.0f + 8.0f, white);
    // relationKind is passed as the index of the skin picture, next to 0 and 1 for the expander,
    // so the values of the enum have to agree with the skin.
    if (rule->GetIndent() > 0 && entry->relationKind >= RuleEntry::kRelationNone)
        display.DrawSkinQuad(GetSkin(), entry->relationKind, q - 17.0f, y + 1.0f, q - 1.0f, y + 17.0f, white);
    TTFont* font = GetFont();
    if (!font)
        return true;
    // Leaves a square of row height before the text, and a further 28 units when the rule isn't
    // configured.
    q += h;
    const float k = y + h / 3.0f;
    if (!entry->configured)
        q += 28.0f;
    const float red[4] = {0.9f, 0.0f, 0.0f, 1.0f};
    const float* colour = (!entry->hasRelation || !entry->configured) ? red : white;
    TTFontPath path(&display, font, colour[0], colour[1], colour[2], colour[3]);
    if (rule->GetIndent() > 0 && entry->sequence > 0) {
        const std::string number = entry->sequence > 99 ? "..." : std::to_string(entry->sequence);
        // Text is drawn at a third of its size, so half of its drawn width is a sixth of the
        // measured one: 60 measured gives 20 drawn and a half of 10.
        const float half = float(path.MeasureString(number.c_str(), -1)) / 6.0f;
        display.PushState();
        // Takes back the shifts made to q above, 8 or 8 + 28, so the number is centred on the
        // relation icon in both cases.
        display.Translate(q - h - (entry->configured ? 8.0f : 36.0f) - half, y + 1.0f + float(font->GetHeight()) / 2.0f);
        display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
        path.DrawString(0.0f, 0.0f, number.c_str(), false);
        display.PopState();
    }
    const std::string title = TitleText(*entry);
    // The room is measured in unscaled text units, three for each unit on screen: 200 free units
    // allow a text measuring 600. cut is what remains once the ellipsis has its place.
    const double w = double(R - q - b - 10.0f) * 3.0;
    const double cut = w - path.MeasureString("...", -1);
    display.PushState();
    display.Translate(q, k);
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    path.DrawString(0.0f, 0.0f, ListDrawing::FitWithEllipsis(path, title, w, cut).c_str(), false);
    // The offset h is scaled as well and becomes h / 3, which puts the description at two thirds
    // of the row's height, below the title at one third.
    path.DrawString(0.0f, h, ListDrawing::FitWithEllipsis(path, entry->description, w, cut).c_str(), false);
    display.PopState();
    return true;
}

#include "dialog/LayoutElements.h"

namespace irulelist {

// The request's parent becomes the list's owner, to which the constructor attaches the scroll bar;
// the list itself is returned unattached.
IElement* MakeRuleList(const LayoutElementRequest& request) { return new IRuleList(request.parent); }

} // namespace irulelist

// Ties the layout element name "rulelist" to the factory above.
void RegisterRuleListLayoutElements() { RegisterLayoutElement("rulelist", &irulelist::MakeRuleList); }
