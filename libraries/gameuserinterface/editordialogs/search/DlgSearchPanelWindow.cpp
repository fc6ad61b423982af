/*
 * Joins the elements of a search dialog layout to a panel object that holds the filter rows, pick
 * list, bookmarks and row drag. Element events reach OnChildEvent, which notes the filter row they
 * came from, then OnElement, which picks the panel call by element id and ends in Sync when it
 * handled the event. Sync runs the other way: it collects list picks just made by the user, writes
 * the panel's state into the elements and lays the window out, while m_syncing holds off events
 * raised meanwhile. Menus answer through HandleMessage over one pipe, and the two prompts through
 * lambdas that first check m_alive.
 */
#include "search/DlgSearchPanelWindow.h"

#include "droplist/IDropList.h"
#include "pane/IScrollablePane.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "element/WindowPlacement.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"
#include "scroll/IScrollBar.h"
#include "windows/DraggedAssets.h"

#include "controls/IDatePicker.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"

#include "bus/NuMessageData.h"
#include "filters/KOBSearchField.h"
#include "strings/InterfaceTextDB.h"

#include <algorithm>
#include <cstdio>

namespace {

// Elements that slide up and down with the number of filter rows. The constructor skips an id the
// layout lacks, so a layout may leave some out.
constexpr const char* kFixedIds[] = {"ADDF", "SAVF", "CLER", "BKLB", "BKFL", "BMK0", "BMK1", "BMK2", "BMK3",
                                     "BMK4", "BMK5", "BMK6", "BMK7", "BMK8", "BMK9", "PKLB", "PKFL", "PKMN", "PKLS"};

void Place(IElement* element, float left, float top, float right, float bottom)
{
    element->left = left;
    element->top = top;
    element->right = right;
    element->bottom = bottom;
}

// Bookmark i of "BMK0".."BMK9", else -1.
int32_t BookmarkOf(const std::string& id)
{
    // "BMK7" gives 7, while "BKLB" fails the prefix test and gives -1. The length test comes
    // first, so reading id[3] stays within the string.
    if (id.size() == 4 && id.compare(0, 3, "BMK") == 0 && id[3] >= '0' && id[3] <= '9')
        return id[3] - '0';
    return -1;
}

// Both mouse buttons count, so a right click on add, clear, save or remove acts like a left one.
// Only the bookmark branch passes the code on, which lets the panel tell the two apart.
bool IsClick(int32_t code)
{
    return code == UIEvent::kClicked || code == UIEvent::kRightClicked;
}

} // namespace

DlgSearchPanelWindow::DlgSearchPanelWindow(UIWindowSystem* system, SearchPanelServices& services,
                                           SearchPanelEditor& editor, AssetIndex& index,
                                           SearchPanelDayStart dayStart, DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "lyrSearchPanel", ownerSlot), m_services(services),
      m_panel(std::make_unique<DlgSearchPanel>(services, editor, index, std::move(dayStart)))
{
    ReadLayout(kLayout);
    // Its keys are the panel's: Escape runs the editor's search toggle in
    // search mode and never closes the window (the toggle shows and hides it).
    GetLayer().hasKeyBindings = true;
    // One line: Enter searches, as the panel's keywords are entered.
    if (auto* keywords = dynamic_cast<IEditBox*>(Find("KEYW")))
        keywords->multiLine = false;
    // With no "PANE" in the layout the root layer stands in for it, so m_pane can be used without
    // a null test after this. LayOutWindow compares the two pointers to see which case it has.
    m_root = &GetLayer();
    m_pane = Find("PANE");
    if (m_pane == nullptr)
        m_pane = &GetLayer();
    // The layout reader gives a scroll bar to the element read before it,
    // here the pick list: the pane takes its bar itself.
    if (auto* pane = dynamic_cast<IScrollablePane*>(m_pane))
        if (auto* bar = dynamic_cast<IScrollBar*>(Find("SCRL"))) {
            pane->SetScrollBar(bar);
            bar->SetScrollTarget(pane);
        }
    // The tops are noted here, before the first Sync moves anything, because Sync works out every
    // later position from them.
    for (const char* id : kFixedIds)
        if (IElement* e = Find(id))
            m_fixed.emplace_back(e, e->top);
    if (auto* list = dynamic_cast<IDropList*>(Find("PKLS"))) {
        // The panel keeps the entries: a drag out of the list carries copies
        // (it never takes a row), and assets let go over it go to the panel.
        // The list is always open over its frame "PKFL", which the layout
        // makes later: its rows and scroll bar go in front, or the frame
        // takes every press meant for them.
        list->GetEntryList().BringToFront();
        if (IScrollBar* bar = list->GetScrollBarElement())
            bar->BringToFront();
        // The handler hands the dropped assets to the panel and lets Sync rebuild the list's
        // entries; it adds nothing to the list itself. A drag that yields no assets changes
        // nothing.
        list->dropHandler = [this, list](DragData* drag) {
            const std::vector<KUID> dropped = DraggedAssets(drag, &list->GetEntryList());
            if (dropped.empty())
                return;
            m_panel->OnAssetsDropped(dropped);
            Sync();
        };
    }
    Show(0, 0);
    windowplacement::PlaceWindow(*this, 0.0f, kWindowTop);
    Sync();
}

DlgSearchPanelWindow::~DlgSearchPanelWindow()
{
    // Dropped before the prompts are closed: the save prompt also reports its closing, and its
    // callback must find the weak pointer expired rather than call into a panel being destroyed.
    m_alive.reset();
    // The prompts' windows write their close into this window's slots.
    for (DialogRect* prompt : {m_savePrompt, m_deletePrompt})
        if (prompt)
            prompt->Close();
}

void DlgSearchPanelWindow::OpenDeletePrompt()
{
    // One prompt at a time: m_deleteKeys serves a single prompt, and refilling it would change
    // what the open prompt's entry values mean.
    if (m_deletePrompt)
        return;
    // Each entry's value is its place in the keys taken now: a save made
    // while the prompt is open cannot shift the choice onto another filter.
    std::weak_ptr<bool> alive = m_alive;
    auto* prompt = new DlgPropEditWindow(
        GetWindowSystem(),
        [this, alive](DlgPropEdit& answered) {
            // Any result other than 0 is ignored, so nothing is deleted and this callback does not
            // close the prompt.
            if (alive.expired() || answered.GetResult() != 0)
                return;
            // The answer is an index into m_deleteKeys, so it is checked against both ends before
            // use. The prompt closes even when the index is out of range.
            const int32_t chosen = answered.GetWholeValue();
            if (chosen >= 0 && size_t(chosen) < m_deleteKeys.size())
                m_panel->OnDeleteChosen(m_deleteKeys[size_t(chosen)]);
            answered.Close();
            Sync();
        },
        std::string(), "$srch_delete_prompt", DlgPropEdit::kList, 0.0f, 255.0f, 1.0f, 0, &m_deletePrompt);
    m_deletePrompt = prompt;
    // Its keys (Enter, Escape) are the prompt's.
    prompt->TakeFocus();
    // Value and key are added in step: the third choice gets value 2 while the list holds two
    // keys, and its key then lands at m_deleteKeys[2].
    m_deleteKeys.clear();
    for (const SearchPanelDeleteChoice& choice : m_panel->Store().DeleteChoices()) {
        prompt->AddListEntry(choice.name, int32_t(m_deleteKeys.size()), KUID());
        m_deleteKeys.push_back(choice.key);
    }
}

void DlgSearchPanelWindow::OpenSavePrompt()
{
    // The panel decides whether a name is wanted. OnElement calls OnSaveButton first, and if the
    // panel did not open a save there is no prompt to show.
    if (m_savePrompt || !m_panel->IsSavePromptOpen())
        return;
    std::weak_ptr<bool> alive = m_alive;
    // A text of up to 255 characters; cancel and other closes are answered too.
    m_savePrompt = new DlgPropEditWindow(
        GetWindowSystem(),
        [this, alive](DlgPropEdit& prompt) {
            if (alive.expired())
                return;
            // Result and text both go to the panel, which then says whether it still waits for a
            // name. While it does, the prompt stays up for another try; otherwise it is closed
            // here.
            m_panel->OnSaveNameEntered(prompt.GetResult(), prompt.GetEditText());
            if (!m_panel->IsSavePromptOpen())
                prompt.Close();
            Sync();
        },
        std::string(), "$srch_save_prompt", DlgPropEdit::kText, 0.0f, 255.0f, 1.0f,
        DlgPropEdit::kReportCancel | DlgPropEdit::kReportClose, &m_savePrompt);
    // The name is typed at once.
    if (IElement* box = static_cast<DlgPropEditWindow*>(m_savePrompt)->Find("EDIT"))
        box->TakeFocus();
}

// Picks the one control that matches the kind of the row's field, or null when the kind has no
// value. Both row lists are checked because the panel's rows can change before the next Sync
// brings m_rows to the same length.
IElement* DlgSearchPanelWindow::ValueControl(size_t k) const
{
    if (k >= m_rows.size() || k >= m_panel->Filter().rows.size())
        return nullptr;
    const RowElements& r = m_rows[k];
    switch (SearchPanelFieldKind(m_panel->Filter().rows[k].field)) {
    case KOBSearchValueText:
        return r.text;
    case KOBSearchValueChoice:
    case KOBSearchValueBoolean:
        return r.choice;
    case KOBSearchValueDate:
        return r.date;
    default:
        return nullptr;
    }
}

// Makes the six elements of one row without placing or filling them. FillRow does both, so a row
// made here is not ready until Sync has passed over it.
void DlgSearchPanelWindow::MakeRow()
{
    RowElements r;
    r.handle = new IRadio();
    r.handle->SetIdFromText("MOVF");
    r.handle->SetToggle(true);
    r.handle->SetAssetImage(KUID(-1, 6230, 127));
    IElement::AttachChild(m_pane, r.handle);

    r.type = new IDropList(m_pane, nullptr);
    r.type->SetIdFromText("FTYP");
    r.type->SetAssetImage(KUID(-1, 6205, 127));
    IElement::AttachChild(m_pane, r.type);
    // Each entry's value is the field's index in KOBGetSearchFields, so the list's selected value
    // can be used as a row's field without a lookup.
    for (int32_t field : SearchPanelOfferedFields()) {
        const KOBSearchField& f = KOBGetSearchFields()[field];
        r.type->GetEntryList().AddEntry(InterfaceTextDB::GetString(f.labelKey.TextOrEmpty(), true), field,
                                        KUID::Null(), 0, false, false);
    }

    auto* keywords = dynamic_cast<IEditBox*>(Find("KEYW"));
    r.text = new IEditBox(m_pane);
    // The text box, choice list and date picker share one id, so a single branch of OnElement
    // serves all three, and ValueOf reads whichever one is showing.
    r.text->SetIdFromText("FTXT");
    r.text->SetupForDialog(true);
    IElement::AttachChild(m_pane, r.text);

    r.choice = new IDropList(m_pane, nullptr);
    r.choice->SetIdFromText("FTXT");
    r.choice->SetAssetImage(KUID(-1, 6205, 127));
    IElement::AttachChild(m_pane, r.choice);

    auto* date = new IDatePicker(GetWindowSystem(), m_pane);
    date->SetIdFromText("FTXT");
    date->SetupForDialog(true);
    IElement::AttachChild(m_pane, date);
    // Kept as a plain edit box, so text and date values are read, written and styled by the same
    // code.
    r.date = date;

    // The layout styles only its own elements, so boxes made here copy their font and colour from
    // the keywords box. Without that box they keep what SetupForDialog gave them.
    for (IEditBox* box : {r.text, r.date}) {
        if (keywords != nullptr) {
            box->SetFont(keywords->GetFont(), keywords->GetFontSize());
            std::copy(keywords->textColour, keywords->textColour + 4, box->textColour);
        }
    }

    r.remove = new IRadio();
    r.remove->SetIdFromText("REMF");
    r.remove->SetRadioTap(true);
    r.remove->SetAssetImage(KUID(-1, 6293, 127));
    IElement::AttachChild(m_pane, r.remove);
    m_rows.push_back(r);
}

// Closes the row's elements and resets the record, which clears the pointers and puts filledField
// and shownField back to -1.
void DlgSearchPanelWindow::CloseRow(RowElements& row)
{
    for (IElement* e : std::initializer_list<IElement*>{row.handle, row.type, row.text, row.choice, row.date, row.remove})
        if (e != nullptr)
            e->Close();
    row = RowElements{};
}

// Brings row k's elements into line with the panel's row k. It needs k to be valid in both lists,
// which Sync ensures by matching their lengths first.
void DlgSearchPanelWindow::FillRow(size_t k)
{
    RowElements& r = m_rows[k];
    const SearchPanelRow& row = m_panel->Filter().rows[k];
    const std::vector<float> tops = m_panel->RowTops();
    const float x = m_pane->left;
    // Children are placed in the same coordinates as the pane, so its left and top are added. With
    // the pane's top at 50, a scroll of 20 and a row top of 30, y is 60 and the type box runs from
    // 63 to 83.
    const float y = m_pane->top - Scrolled() + (k < tops.size() ? tops[k] : DlgSearchPanel::kFirstRowTop);
    Place(r.handle, x + 8, y, x + 34, y + 26);
    Place(r.type, x + 38, y + 3, x + 136, y + 23);
    r.type->Layout(120.0f, 16.0f);
    for (IElement* value : std::initializer_list<IElement*>{r.text, r.choice, r.date})
        Place(value, x + 146, y + 3, x + 236, y + 23);
    r.choice->Layout(120.0f, 16.0f);
    Place(r.remove, x + 240, y, x + 266, y + 26);
    // The handle looks pressed only on the row being dragged. Setting it on each pass moves the
    // mark along when the drag changes the row's place.
    r.handle->SetChecked(m_panel->IsDragging() && size_t(m_panel->DraggedRow()) == k);

    if (r.type->GetSelectedValue(-1) != row.field)
        r.type->SelectValue(row.field);
    // Remembered so that TakeListPicks can tell a fresh pick from a list still showing what was
    // put there.
    r.shownField = row.field;
    // filledField starts at -1, so a new row is filled on its first pass. The test also catches an
    // element row that now stands for another filter after a removal or a move, and later passes
    // leave the controls alone until the field changes.
    if (r.filledField != row.field) {
        r.filledField = row.field;
        // A new field: its own choices, the text box and the date picker emptied.
        r.text->SetText(std::string(), true);
        r.date->SetText(std::string(), true);
        DLEntryList& choices = r.choice->GetEntryList();
        choices.DeleteAllEntries();
        int32_t position = 0;
        for (const KOBSearchOption& option : KOBGetSearchFields()[row.field].options)
            choices.AddEntry(option.text, position++, KUID::Null(), 0, false, false);
        r.choice->SetDisplayText(Zel::PString(""));
    }
    IElement* shown = ValueControl(k);
    // For a field without a value, shown is null, so all three controls are hidden.
    for (IElement* value : std::initializer_list<IElement*>{r.text, r.choice, r.date})
        value->SetVisible(value == shown);
    if (shown == r.choice) {
        if (r.choice->GetSelectedName().TextOrEmpty() != row.value)
            r.choice->SelectText(row.value);
        r.shownValue = row.value;
    } else if (auto* box = dynamic_cast<IEditBox*>(shown)) {
        // Sync runs every frame, so the text is written only when it differs from the panel's.
        // Text that was typed and already reported matches and is left alone.
        if (box->GetText() != row.value)
            box->SetText(row.value, true);
    }
}

std::string DlgSearchPanelWindow::ValueOf(size_t k) const
{
    IElement* shown = ValueControl(k);
    if (shown == nullptr)
        return std::string();
    if (shown == m_rows[k].choice)
        return m_rows[k].choice->GetSelectedName().TextOrEmpty();
    // ValueControl returns the text box, the date picker or the choice list. The list was dealt
    // with above, so the cast to an edit box holds.
    return static_cast<IEditBox*>(shown)->GetText();
}

void DlgSearchPanelWindow::Sync()
{
    // Filling elements can raise value changes that lead back here or to OnElement. The flag makes
    // both return at once, so a half-filled row is not read back as user input.
    if (m_syncing)
        return;
    m_syncing = true;
    TakeListPicks();
    const size_t count = m_panel->Filter().rows.size();
    while (m_rows.size() < count)
        MakeRow();
    // Element rows are taken off the end, whichever filter was removed. With three rows and the
    // second removed, the last set of elements closes and FillRow gives the second set the third
    // filter's contents.
    while (m_rows.size() > count) {
        CloseRow(m_rows.back());
        m_rows.pop_back();
    }
    for (size_t k = 0; k < count; ++k)
        FillRow(k);
    const float offset = m_panel->FixedElementsOffset();
    // Moves by the gap between the wanted and the present top, so repeated passes do not add up.
    // Laid out at 100, with offset 60, scroll 20 and present top 130, the target is 140 and the
    // element moves by 10.
    for (auto& [element, top] : m_fixed)
        element->MoveBy(0.0f, top + offset - Scrolled() - element->top);
    m_shownOffset = offset;
    if (auto* list = dynamic_cast<IDropList*>(Find("PKLS"))) {
        const std::vector<SearchPickList::Entry>& entries = m_panel->PickList().Entries();
        std::vector<KUID> kuids;
        for (const SearchPickList::Entry& e : entries)
            kuids.push_back(e.kuid);
        // Entries are rebuilt only when the KUIDs or their order differ, so an ordinary frame
        // leaves the list and its selection alone. Each entry's value is its index in the panel's
        // pick list, which the selection code relies on.
        if (kuids != m_shownPickList) {
            DLEntryList& rows = list->GetEntryList();
            rows.DeleteAllEntries();
            for (size_t i = 0; i < entries.size(); ++i)
                rows.AddEntry(Zel::PString(entries[i].name.c_str()), int32_t(i), entries[i].kuid, 0, false, false);
            m_shownPickList = std::move(kuids);
        }
        if (list->GetEntryList().IsThumbnailView() != m_panel->IsThumbnailView())
            list->GetEntryList().SetThumbnailView(m_panel->IsThumbnailView());
        // A panel with nothing selected holds a negative index, and the list then keeps the
        // selection it has.
        if (m_panel->PickList().Selected() >= 0 && list->GetSelectedValue(-1) != m_panel->PickList().Selected())
            list->SelectValue(m_panel->PickList().Selected());
    }
    if (IElement* title = Find("FLBL"))
        title->SetText(Zel::PString(m_panel->Title().c_str()));
    for (int32_t i = 0; i < 10; ++i) {
        char id[5] = {'B', 'M', 'K', char('0' + i), 0};
        if (auto* button = dynamic_cast<IRadio*>(Find(id)))
            button->SetChecked(m_panel->BookmarkButtons()[size_t(i)]);
    }
    // The window is laid out first because the next call measures the room below each list from
    // the pane's new bottom.
    LayOutWindow();
    OpenRowListsWhereTheyFit();
    m_syncing = false;
}

// Passes type and choice picks on to the panel ahead of the refill in Sync.
void DlgSearchPanelWindow::TakeListPicks()
{
    // An entry pressed in a row's type or choice list is reported when the
    // list is next drawn, after this frame's Sync would have put the row's
    // own back: a pick pending in a list that differs from what the row last
    // had put there is the user's, and the row takes it now.
    const size_t count = std::min(m_rows.size(), m_panel->Filter().rows.size());
    for (size_t k = 0; k < count; ++k) {
        RowElements& r = m_rows[k];
        const int32_t field = r.type->GetSelectedValue(-1);
        // With field 3 shown and 3 in the panel, a pending pick of 5 is passed on. If the panel
        // itself moved on to 7, the list still holds 3, which equals shownField, so the old entry
        // is not taken for a pick.
        if (r.type->GetEntryList().selectionChanged && field >= 0 && field != r.shownField &&
            field != m_panel->Filter().rows[k].field) {
            m_panel->OnFilterTypeChanged(k, field);
            // The row's value belonged to the old field, so its choice list is not read in the
            // same pass.
            continue;
        }
        if (ValueControl(k) == r.choice && r.choice->GetEntryList().selectionChanged && ValueOf(k) != r.shownValue &&
            ValueOf(k) != m_panel->Filter().rows[k].value)
            m_panel->OnFilterValueChanged(k, ValueOf(k));
    }
}

// A pane that cannot scroll counts as scrolled by 0, so callers can subtract the result without
// checking.
float DlgSearchPanelWindow::Scrolled() const
{
    const auto* pane = dynamic_cast<const IScrollablePane*>(m_pane);
    return pane != nullptr ? pane->GetScrolled().y : 0.0f;
}

void DlgSearchPanelWindow::OpenRowListsWhereTheyFit()
{
    // The pane clips its children and the window draws and takes presses
    // only inside itself: a list opening past the pane's bottom would be cut
    // off, so it opens above its box when it fits there (or has more room).
    for (RowElements& r : m_rows)
        for (IDropList* list : {r.type, r.choice}) {
            const float open = std::min(list->GetEntryList().GetContentLength(), list->GetListHeight());
            const float below = m_pane->bottom - list->bottom;
            const float above = list->top - IDropList::kUpwardGap - m_pane->top;
            // A list needing 80 with 50 below opens upward if 100 is free above. It also does with
            // 60 above, being the larger gap, but with 40 above it stays downward.
            list->opensUpward = open > below && (open <= above || above > below);
        }
}

// Sizes run from the inside out: pick list, its frame, the window, the root and then the pane.
// Nothing is changed without a pick list or while the window system has no height.
void DlgSearchPanelWindow::LayOutWindow()
{
    auto* list = dynamic_cast<IDropList*>(Find("PKLS"));
    const UIWindowSystem* system = GetWindowSystem();
    if (list == nullptr || system == nullptr || system->Height() <= 0.0f)
        return;
    DLEntryList& rows = list->GetEntryList();
    // As tall as its rows, but never shorter than the layout makes it: an
    // empty pick list is still somewhere to drop assets.
    if (m_layoutListHeight < 0.0f)
        m_layoutListHeight = list->GetListHeight();
    // With a layout height of 100, a header of 20 and rows of 150, the area is 172; with no rows
    // it stays at 100. The layout's height is read once, before the first SetListHeight overwrites
    // it.
    const float itemArea = std::max(m_layoutListHeight, rows.headerLength + rows.GetContentLength() + 2.0f);
    list->SetListHeight(itemArea);
    if (IElement* frame = Find("PKFL"))
        frame->bottom = rows.bottom + 4.0f;
    const float pickList = list->bottom - list->top;
    const float wanted = m_panel->GetWantedHeight(pickList, itemArea);
    // The height wanted for the whole content and the height the screen allows are kept apart,
    // since their difference is what the pane has to scroll.
    const float height = m_panel->GetWindowHeight(pickList, itemArea, system->Height());
    bottom = top + height;
    m_root->right = m_root->left + (right - left);
    m_root->bottom = m_root->top + height + 100.0f;
    // When the root stands in for the pane it already has its size from above, and the pane's
    // shorter bottom must not replace it.
    if (m_pane != m_root) {
        m_pane->bottom = height - 10.0f;
        if (auto* pane = dynamic_cast<IScrollablePane*>(m_pane)) {
            // Scrolled over the wanted height, which ends 10 below the
            // pane as the window does (the content starts at the pane's top).
            pane->SetContentSizeDefaultStep(
                UIPoint{m_pane->right - m_pane->left, std::max(wanted, height) - 10.0f - m_pane->top}, true);
            pane->AlignScrollBars();
        }
    }
}

bool DlgSearchPanelWindow::HitTest(UIPoint point) const
{
    // While the module's window list is inactive the window claims no point.
    if (const VWindowList* windows = GetModuleList(); windows != nullptr && !windows->IsActive())
        return false;
    return m_root != nullptr ? m_root->HitTest(FromScreenToChild(point)) : LayoutDialogWindow::HitTest(point);
}

void DlgSearchPanelWindow::OnChildEvent(IElement* source, int32_t code)
{
    if (code == UIEvent::kDragRejected) {
        auto* list = dynamic_cast<IDropList*>(Find("PKLS"));
        if (list && source == &list->GetEntryList()) {
            OnPickListDragRejected(*list);
            return;
        }
    }
    // Every row uses the same ids, and OnElement receives only an id, so the row is found here by
    // comparing the source pointer. It is set back to -1 afterwards, so events from outside the
    // rows are not tied to the last one.
    m_eventRow = -1;
    for (size_t k = 0; k < m_rows.size(); ++k) {
        const RowElements& r = m_rows[k];
        if (source == r.handle || source == r.type || source == r.text || source == r.choice || source == r.date ||
            source == r.remove)
            m_eventRow = int32_t(k);
    }
    LayoutDialogWindow::OnChildEvent(source, code);
    m_eventRow = -1;
}

// Turns an element id and event code into a panel call. A handled event falls through to the Sync
// at the end; an unknown one returns without it.
void DlgSearchPanelWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing)
        return;
    DlgSearchPanel& p = *m_panel;
    // The index is checked against the panel's rows as well, since these may be fewer than the
    // element rows until the next Sync.
    const bool inRow = m_eventRow >= 0 && size_t(m_eventRow) < p.Filter().rows.size();
    const size_t row = inRow ? size_t(m_eventRow) : 0;
    if (IsClick(code) && id == "ADDF") {
        p.AddFilterRow();
    } else if (IsClick(code) && id == "CLER") {
        p.Clear();
        // Sync does not write the keywords box, so it is emptied here along with the panel's
        // filter.
        if (auto* keywords = dynamic_cast<IEditBox*>(Find("KEYW")))
            keywords->SetText(std::string(), true);
    } else if (IsClick(code) && id == "SAVF") {
        // With the prompt already open, another press does not start a second save in the panel.
        if (!m_savePrompt)
            p.OnSaveButton();
        OpenSavePrompt();
    } else if (IsClick(code) && id == "REMF" && inRow) {
        p.RemoveFilterRow(row);
    } else if (id == "MOVF" && inRow && code == UIEvent::kMouseDown) {
        p.StartRowDrag(row);
    } else if (id == "MOVF" && (code == UIEvent::kMouseUp || code == UIEvent::kMouseLeave) && p.IsDragging()) {
        // No row is needed here: the panel knows which one it is dragging, and the pointer may be
        // released over another row's handle. Leaving a handle also ends the drag.
        p.DropRow();
    } else if (id == "FTYP" && inRow && code == UIEvent::kValueChanged) {
        p.OnFilterTypeChanged(row, m_rows[row].type->GetSelectedValue(SearchPanelRow::kNameField));
    } else if (id == "FTXT" && inRow && (code == UIEvent::kValueChanged || code == IEditBox::kEnter)) {
        // The value goes in before the Enter is reported, so the panel acts on the text as it
        // stands.
        p.OnFilterValueChanged(row, ValueOf(row));
        if (code == IEditBox::kEnter)
            p.OnFilterValueEntered(row);
    } else if (id == "KEYW" && (code == UIEvent::kValueChanged || code == IEditBox::kEnter)) {
        if (auto* keywords = dynamic_cast<IEditBox*>(Find("KEYW")))
            if (keywords->GetText() != p.Filter().keywords)
                p.OnKeywordsChanged(keywords->GetText());
        if (code == IEditBox::kEnter)
            p.OnKeywordsEntered();
    } else if (code == UIEvent::kMouseDown && (id == "LDMN" || id == "PKMN")) {
        ToggleMenu(id.c_str(), id == "LDMN" ? p.Store().LoadMenu() : p.PickListMenu(), -1);
    } else if (IsClick(code) && BookmarkOf(id) >= 0) {
        const int32_t bookmark = BookmarkOf(id);
        // A click with a menu open just closes it and is not passed to the panel. Otherwise "BMK3"
        // sends 3 with the click code, and the panel's answer decides whether the bookmark's menu
        // opens.
        if (IsMenuOpen())
            CloseMenu();
        else if (p.OnBookmarkClicked(bookmark, code))
            ToggleMenu(id.c_str(), p.BookmarkMenu(bookmark), bookmark);
    } else if (code == UIEvent::kMouseRepeat && BookmarkOf(id) >= 0) {
        ToggleMenu(id.c_str(), p.BookmarkMenu(BookmarkOf(id)), BookmarkOf(id));
    } else if (code == UIEvent::kValueChanged && id == "PKLS") {
        // A press picks the entry it may drag at once: the panel follows.
        TakePickListSelection();
    } else if (id == "SCRL" && code == UIEvent::kValueChanged) {
        // The bar stands beside the pane, not in it: the pane follows its value here.
        if (auto* pane = dynamic_cast<IScrollablePane*>(m_pane))
            pane->UpdateScrollBars();
    } else if (IsClick(code) && id == "PKLS") {
        if (auto* list = dynamic_cast<IDropList*>(Find("PKLS"))) {
            // The panel's selection is brought up to date before the asset is chosen. A click that
            // leaves no entry selected gives a null KUID and chooses nothing.
            TakePickListSelection();
            const KUID kuid = list->GetSelectedKUID();
            if (!kuid.IsNull())
                p.ChooseAsset(kuid);
        }
    } else {
        return;
    }
    Sync();
}

// The panel gets key presses first, and the base class gets the releases and whatever the panel
// did not use.
bool DlgSearchPanelWindow::OnKey(const UIKeyEvent& key)
{
    if (key.down) {
        IElement* pickList = Find("PKLS");
        const bool pickListFocused = pickList != nullptr && GetDeepestFocus() == pickList;
        // The panel's own selection is refreshed before it sees the key, so a key meant for the
        // pick list acts on the entry the user sees selected.
        if (pickListFocused)
            TakePickListSelection();
        if (m_panel->OnKey(key.keyCode, pickListFocused)) {
            Sync();
            return true;
        }
    }
    return LayoutDialogWindow::OnKey(key);
}

void DlgSearchPanelWindow::SetSearchMode(bool on)
{
    // The mode is set before the focus moves: OnFocusGained reads it and would send the focus on
    // to the editor layer if it were still off.
    m_panel->SetSearchMode(on);
    if (!on) {
        m_services.FocusEditorLayer();
        return;
    }
    if (IElement* keywords = Find("KEYW"))
        keywords->TakeFocus();
}

void DlgSearchPanelWindow::OnFocusGained()
{
    LayoutDialogWindow::OnFocusGained();
    if (!m_panel->IsSearchMode())
        m_services.FocusEditorLayer();
}

bool DlgSearchPanelWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool handled = LayoutDialogWindow::OnMouseButton(pointer, point, flags);
    // Tested after the base handling, which may have just started or ended the drag through
    // OnElement.
    if (m_panel->IsDragging()) {
        // Turns the pointer's height into a place in the scrolled content: at 186, with the
        // window's top at 36 and a scroll of 40, the row goes to 190.
        m_panel->DragRow(point.y - top + Scrolled());
        Sync();
    }
    return handled;
}

void DlgSearchPanelWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    // The panel is updated before Sync, so whatever its deadlines change is shown in the same
    // frame.
    m_panel->Update();
    Sync();
}

// Any open menu is closed and nothing else opens, even if it belonged to another button. Menus
// that are not a bookmark's pass -1 as the bookmark.
void DlgSearchPanelWindow::ToggleMenu(const char* button, std::vector<SearchPanelMenuItem> items, int32_t bookmark)
{
    if (IsMenuOpen()) {
        CloseMenu();
        return;
    }
    IElement* anchor = Find(button);
    if (anchor == nullptr || items.empty())
        return;
    TagContainer soup = TagContainer::MakeNew();
    for (size_t i = 0; i < items.size(); ++i) {
        TagContainer item = MenuSoup::AddItem(soup);
        MenuSoup::SetName(item, items[i].name.c_str());
        if (!items[i].caption.empty())
            MenuSoup::SetCaption(item, items[i].caption.c_str());
        if (!items[i].id.empty())
            MenuSoup::SetID(item, items[i].id.c_str());
        // The number is the item's index plus 1, which keeps 0 free to mean no item; HandleMessage
        // takes the 1 off again.
        MenuSoup::SetPointer(item, uint64_t(i + 1));
    }
    // At the button's left edge, 5 above its bottom.
    const UIPoint at = anchor->GetParent() != nullptr
                           ? anchor->GetParent()->ToScreenFromChild(UIPoint{anchor->left, anchor->bottom - 5.0f})
                           : UIPoint{anchor->left, anchor->bottom - 5.0f};
    ContextualMenu* menu = ContextualMenu::Create(GetWindowSystem(), at.x, at.y, soup, nullptr, false, false);
    if (menu == nullptr)
        return;
    // Stored only once the menu exists, so a failed creation leaves no items behind. HandleMessage
    // looks the selected item up here.
    m_menuItems = std::move(items);
    m_menuBookmark = bookmark;
    m_menuPipe.localEnd = this;
    m_menuPipe.ConnectTo(menu);
}

void DlgSearchPanelWindow::CloseMenu()
{
    if (!IsMenuOpen())
        return;
    // The target is read before Disconnect, after which the pipe no longer leads to the menu.
    auto* menu = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget());
    NuMessageData close(Zel::PString("close"), this);
    m_menuPipe.Send(close);
    m_menuPipe.Disconnect();
    // The menu may have closed on the message just sent, so it is closed directly only if it is
    // still open.
    if (menu != nullptr && !menu->IsClosed())
        menu->Close();
    m_menuItems.clear();
    m_menuBookmark = -1;
}

// Returns 1 for a menu choice it acted on and 0 for everything else, including "close".
int DlgSearchPanelWindow::HandleMessage(NuMessageData& message)
{
    const std::string name = message.name.TextOrEmpty();
    if (name == "close") {
        m_panel->UpdateBookmarkButtons();
        Sync();
        return 0;
    }
    if (name != "menu-item-selected")
        return 0;
    auto* selection = dynamic_cast<MenuSelectMessageData*>(&message);
    if (selection == nullptr)
        return 0;
    const std::string id = MenuSoup::GetID(selection->item);
    // ToggleMenu gives an id only to items that have one, so picking an item without an id does
    // nothing.
    if (id.empty())
        return 0;
    const uint64_t pointer = MenuSoup::GetPointer(selection->item);
    SearchPanelMenuItem chosen;
    // With five items, pointer 3 picks m_menuItems[2]. A number outside 1 to 5 leaves chosen at
    // its defaults, and the id alone is passed on.
    if (pointer >= 1 && pointer <= m_menuItems.size())
        chosen = m_menuItems[size_t(pointer - 1)];
    m_panel->OnMenuItem(id, chosen.fromHistory, chosen.name, m_menuBookmark);
    // The panel hears of this item like any other, but the list of filters to delete is a window
    // of its own and is opened here.
    if (id == "___delete")
        OpenDeletePrompt();
    Sync();
    return 1;
}

void DlgSearchPanelWindow::Close()
{
    CloseMenu();
    // Unlike in the destructor, m_alive still holds here, so the save prompt's closing report can
    // reach the panel and end its pending save.
    for (DialogRect* prompt : {m_savePrompt, m_deletePrompt})
        if (prompt)
            prompt->Close();
    LayoutDialogWindow::Close();
}

void DlgSearchPanelWindow::OnPickListDragRejected(IDropList& list)
{
    // Let go over nothing that takes it: the entry leaves the pick list when
    // the pointer is outside the list (its box and its rows).
    UIWindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return;
    const UIPoint at = system->GetPointerPosition();
    // Compared in screen coordinates, as the pointer is given. Left and top edges count as inside,
    // right and bottom do not: for a box from 100 to 200, 100 is in and 200 is out.
    const auto inside = [&at](const IElement& e) {
        const UIPoint a = e.ToScreen(UIPoint{e.left, e.top});
        const UIPoint b = e.ToScreen(UIPoint{e.right, e.bottom});
        return at.x >= a.x && at.x < b.x && at.y >= a.y && at.y < b.y;
    };
    const DLEntry* dragged = list.GetEntryList().selectedEntry;
    // The rows are an element of their own, so their area is tested separately, and only while
    // they are visible. A drop inside either area keeps the entry.
    if (dragged == nullptr || inside(list) || (list.GetEntryList().IsVisible() && inside(list.GetEntryList())))
        return;
    // RemoveSelected works on the panel's selection, so the dragged entry is selected first by its
    // value, the index Sync gave it.
    m_panel->PickList().Select(dragged->value);
    if (m_panel->PickList().RemoveSelected())
        Sync();
}

void DlgSearchPanelWindow::TakePickListSelection()
{
    // With nothing selected in the list, -1 is passed on to the panel's Select.
    if (auto* list = dynamic_cast<IDropList*>(Find("PKLS")))
        m_panel->PickList().Select(list->GetSelectedValue(-1));
}
