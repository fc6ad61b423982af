/*
 * Shows the new-test dialog's lists and its changing set of track section rows in a scrolling
 * pane. The dialog object holds the rows, choices, positions and scroll; this window makes
 * elements for them and passes clicks, typed text and scrolling back. Sync is the way back to the
 * screen: it remakes the row elements when the dialog's row ids differ from those shown, then
 * places the add button and restores the scroll. Row elements share their ids between rows, so
 * their events are matched by pointer before the base class sees them.
 */
#include "windows/DlgNewTestTrackTestWindow.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"

#include "kuid/KUID.h"

#include <cfloat>
#include <cstdint>

// The caller's services with the dialog's close going to this window.
class DlgNewTestTrackTestWindow::Services : public NewTestServices
{
public:
    Services(NewTestServices& inner, DlgNewTestTrackTestWindow& window) : m_inner(inner), m_window(window) {}
    std::string Localise(const char* key) override { return m_inner.Localise(key); }
    std::vector<Course> FindCourses() override { return m_inner.FindCourses(); }
    bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        return m_inner.GetCourse(kuid, duration, sections);
    }
    void ShowNotice(const std::string& text) override { m_inner.ShowNotice(text); }
    // The one call not passed on: closing the dialog closes this window, and the caller's own
    // CloseDialog is not called.
    void CloseDialog() override { m_window.CloseWindow(); }

private:
    // Held by reference, so the caller's services must outlive this window's use of them.
    NewTestServices& m_inner;
    DlgNewTestTrackTestWindow& m_window;
};

namespace {

// Sorting is turned off before the entries go in, because PickType and PickDuration are given the
// row number and it must match the position in the choices.
void NewTestFill(IDropList* list, const std::vector<DlgNewTestTrackTest::Choice>& choices)
{
    if (!list)
        return;
    list->noSort = true;
    list->noFillRequests = true;
    for (const DlgNewTestTrackTest::Choice& choice : choices)
        list->GetEntryList().AddEntry(Zel::PString(choice.text.c_str()), choice.value, choice.kuid, 0, false, false);
}

// Does nothing for a row outside the list or one already selected, so repeated calls from Sync
// leave the list untouched.
void NewTestSelect(IDropList* list, int32_t row)
{
    if (!list)
        return;
    DLEntryList& entries = list->GetEntryList();
    if (row < 0 || row >= int32_t(entries.rows.size()) || entries.selectedEntry == entries.rows[size_t(row)])
        return;
    entries.selectedEntry = entries.rows[size_t(row)];
    list->SetDisplayText(entries.selectedEntry->name);
}

int32_t NewTestSelectedRow(IDropList& list)
{
    DLEntryList& entries = list.GetEntryList();
    for (size_t i = 0; i < entries.rows.size(); ++i)
        if (entries.rows[i] == entries.selectedEntry)
            return int32_t(i);
    return -1;
}

// Makes one number box of a row, taking mode, decimals and text from the dialog's model box. x and
// y are in the pane's own coordinate space, not offsets from its corner. The box is created with
// new and given up in RebuildRows.
IEditBox* MakeEntry(IElement* pane, const char* id, const IEditBox& model, float x, float y)
{
    auto* box = new IEditBox();
    box->SetIdFromText(id);
    box->multiLine = false;
    // The entry takes numbers of any size while the user types (a box that
    // clamped each character could not take 350 with a least of 10: its "3"
    // would become 10); the dialog clamps the row's values on OK.
    box->mode = model.mode;
    box->intMin = INT32_MIN;
    box->intMax = INT32_MAX;
    box->floatMin = -FLT_MAX;
    box->floatMax = FLT_MAX;
    box->decimals = model.decimals;
    box->SetJustify('r');
    box->SetText(model.GetText(), false);
    IElement::AttachChild(pane, box);
    box->left = x;
    box->top = y;
    box->right = x + 188.0f;
    box->bottom = y + 16.0f;
    return box;
}

} // namespace

// The services wrapper is made first because the dialog is built on it, and the layout is read
// before the dialog because the first row's position comes from it.
DlgNewTestTrackTestWindow::DlgNewTestTrackTestWindow(UIWindowSystem* system, NewTestServices& services,
                                                     DlgNewTestTrackTest::Callback callback)
    : LayoutDialogWindow(system, "DlgNewTestTrackTest"), m_services(std::make_unique<Services>(services, *this))
{
    ReadLayout("Interface/TestTrack/DlgNewTestTrackTest.txt");
    IElement* line = Find("LINE");
    IElement* pane = Find("PANE");
    // The layout reader gives a scroll bar to the element read before it,
    // here the pane's add button: the pane takes its bar itself.
    if (auto* scrolling = dynamic_cast<IScrollablePane*>(pane))
        if (auto* bar = dynamic_cast<IScrollBar*>(Find("SCRL"))) {
            scrolling->SetScrollBar(bar);
            bar->SetScrollTarget(scrolling);
        }
    // The top of "LINE" measured from the pane: with the line at 140 and the pane at 100 this is
    // 40, and RebuildRows adds the pane's top again. It is 0 when either element is absent.
    const float lineTop = line && pane ? line->top - pane->top : 0.0f;
    m_dialog = std::make_unique<DlgNewTestTrackTest>(*m_services, std::move(callback), lineTop);
    if (pane)
        m_dialog->SetPaneHeight(pane->Height());
    NewTestFill(dynamic_cast<IDropList*>(Find("TYPE")), m_dialog->GetTypes());
    NewTestFill(dynamic_cast<IDropList*>(Find("DURA")), m_dialog->GetDurations());
    Show(kAccept, kCloseButton);
    Sync();
}

// Defaulted below the definition of Services, since a unique_ptr can delete its object only where
// the type is complete.
DlgNewTestTrackTestWindow::~DlgNewTestTrackTestWindow() = default;

// Looks up an element by row and id together, as the id alone would fit several rows. Gives null
// for a row past the end or an id that is not one of the four.
IElement* DlgNewTestTrackTestWindow::FindInRow(size_t row, const char* id) const
{
    if (row >= m_rows.size())
        return nullptr;
    const RowElements& r = m_rows[row];
    const std::string which(id);
    return which == "LNGT"   ? static_cast<IElement*>(r.length)
           : which == "CURV" ? static_cast<IElement*>(r.curve)
           : which == "INCL" ? static_cast<IElement*>(r.gradient)
           : which == "REMS" ? static_cast<IElement*>(r.remove)
                             : nullptr;
}

// Drops all row elements and makes them anew from the dialog's rows. It expects the pane to be
// scrolled to its top, which Sync sees to, because the positions are computed without any scroll.
void DlgNewTestTrackTestWindow::RebuildRows()
{
    for (RowElements& r : m_rows)
        for (IElement* element : {static_cast<IElement*>(r.length), static_cast<IElement*>(r.curve),
                                  static_cast<IElement*>(r.gradient), static_cast<IElement*>(r.remove)}) {
            // A row's remove button may be handling its own click: the window
            // system deletes the closed elements later.
            if (element->GetWindowSystem()) {
                element->Close();
            } else {
                // Without a window system there is nothing to delete the element later, so it is
                // unlinked from its parent and deleted at once.
                element->DetachFromParent();
                delete element;
            }
        }
    // Cleared before the pane is looked up, so that no pointers to the old elements remain even
    // when the function returns early.
    m_rows.clear();
    IElement* pane = Find("PANE");
    if (!pane)
        return;
    for (size_t i = 0; i < m_dialog->GetRowCount(); ++i) {
        DlgNewTestTrackTest::Row& row = m_dialog->GetRow(i);
        // With the pane's top at 100 and a row's top at 40, y is 140: the boxes start at 144, 164
        // and 184, each 16 high with 4 between them.
        const float y = pane->top + row.top;
        RowElements r;
        // Remembered so that Sync can tell whether these elements still belong to the dialog's row
        // at this index.
        r.rowId = row.id;
        r.length = MakeEntry(pane, "LNGT", row.length, pane->left, y + 4.0f);
        r.curve = MakeEntry(pane, "CURV", row.curve, pane->left, y + 24.0f);
        r.gradient = MakeEntry(pane, "INCL", row.gradient, pane->left, y + 44.0f);
        r.remove = new IRadio();
        r.remove->SetIdFromText("REMS");
        r.remove->SetText(Zel::PString(Localise("$testtrack_dlg_new_section_remove").c_str()));
        IElement::AttachChild(pane, r.remove);
        r.remove->left = pane->left + 346.0f;
        r.remove->top = y;
        r.remove->right = r.remove->left + 24.0f;
        r.remove->bottom = y + 24.0f;
        m_rows.push_back(r);
    }
}

// Brings the elements in line with the dialog after a change. Text typed into a row does not
// rebuild it, so the box in use survives; a row added or removed remakes them all.
void DlgNewTestTrackTestWindow::Sync()
{
    if (IsWindowClosed())
        return;
    // Set because moving the bar and changing the lists below may raise events, which the handlers
    // must not treat as the user's.
    m_syncing = true;
    // Rows are placed unscrolled: the pane goes back to its top first and
    // then to the dialog's scroll, moving every row and the button alike.
    auto* scrolling = dynamic_cast<IScrollablePane*>(Find("PANE"));
    IScrollBar* bar = scrolling ? scrolling->GetVerticalBar() : nullptr;
    if (bar) {
        bar->SetValue(0.0f, false);
        scrolling->UpdateScrollBars();
    }
    // Ids are checked as well as the count: one row removed and another added since the last call
    // would leave the count equal but the elements tied to the wrong row.
    bool same = m_rows.size() == m_dialog->GetRowCount();
    for (size_t i = 0; same && i < m_rows.size(); ++i)
        same = m_rows[i].rowId == m_dialog->GetRow(i).id;
    if (!same)
        RebuildRows();
    NewTestSelect(dynamic_cast<IDropList*>(Find("TYPE")), m_dialog->GetSelectedType());
    NewTestSelect(dynamic_cast<IDropList*>(Find("DURA")), m_dialog->GetSelectedDuration());
    if (IElement* pane = Find("PANE")) {
        // The button sits in the same column as the remove buttons, 346 from the pane's left, at
        // the height the dialog gives for it.
        if (IElement* add = Find("ADDS"))
            add->MoveTo(pane->left + 346.0f, pane->top + m_dialog->GetAddTop());
        if (scrolling) {
            scrolling->SetContentSizeDefaultStep(UIPoint{374.0f, m_dialog->GetContentHeight()}, true);
            if (bar) {
                // Put back last, once the rows, the button and the content height are all set for
                // the unscrolled pane.
                bar->SetValue(m_dialog->GetScroll(), false);
                scrolling->UpdateScrollBars();
            }
        }
    }
    m_syncing = false;
}

// Takes clicks on remove buttons and typing in the rows' boxes; whatever matches no row, or
// arrives during Sync or after closing, goes on to the base class.
void DlgNewTestTrackTestWindow::OnChildEvent(IElement* source, int32_t code)
{
    // A row's own elements: which row they belong to decides.
    for (size_t i = 0; source && i < m_rows.size(); ++i) {
        const RowElements& r = m_rows[i];
        if (m_syncing || IsWindowClosed())
            break;
        if (source == r.remove && code == DlgNewTestTrackTest::kClick) {
            // After this, Sync may clear m_rows and leave r referring to nothing, so the function
            // must return without touching r or going on with the loop.
            m_dialog->ClickRemove(i);
            Sync();
            return;
        }
        if (code == IEditBox::kTextChanged && (source == r.length || source == r.curve || source == r.gradient)) {
            // The pointer has just matched one of the row's three boxes, so the cast needs no
            // check.
            auto* box = static_cast<IEditBox*>(source);
            const char* id = source == r.length ? "LNGT" : source == r.curve ? "CURV" : "INCL";
            m_dialog->Type(i, id, box->GetText());
            Sync();
            return;
        }
    }
    LayoutDialogWindow::OnChildEvent(source, code);
}

void DlgNewTestTrackTestWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "SCRL" && code == UIEvent::kValueChanged) {
        // The bar stands beside the pane, not in it: the pane and the dialog follow its value here.
        if (auto* scrolling = dynamic_cast<IScrollablePane*>(Find("PANE"))) {
            // The pane moves first, then the dialog stores the value. Without storing it, the next
            // Sync would put the pane back to the old position. No Sync is needed here, since
            // scrolling changes neither rows nor content height.
            scrolling->UpdateScrollBars();
            if (IScrollBar* bar = scrolling->GetVerticalBar())
                m_dialog->SetScroll(bar->GetValue());
        }
        return;
    }
    if (code == UIEvent::kValueChanged && (id == "TYPE" || id == "DURA")) {
        auto* list = dynamic_cast<IDropList*>(Find(id.c_str()));
        if (!list)
            return;
        if (id == "TYPE")
            m_dialog->PickType(NewTestSelectedRow(*list));
        else
            m_dialog->PickDuration(NewTestSelectedRow(*list));
    } else if (code == DlgNewTestTrackTest::kClick && (id == "ADDS" || id == "VW_L" || id == "VW_R")) {
        // Adding a row, OK and cancel are left to the dialog; the Sync below then shows a new row,
        // or returns early if the window was closed.
        m_dialog->OnChildEvent(id, code);
    } else {
        return;
    }
    Sync();
}

// Handles the OK action by calling the dialog's OnOK directly. Any other action, or one that comes
// after closing, gives false.
bool DlgNewTestTrackTestWindow::OnAction(const std::string& action)
{
    if (action == "std_ok" && !IsWindowClosed()) {
        m_dialog->OnOK();
        return true;
    }
    return false;
}
