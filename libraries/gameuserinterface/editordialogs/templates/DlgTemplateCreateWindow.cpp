/*
 * Puts a DlgTemplateCreate on screen and keeps the two in step. Input goes to the dialog inside
 * m_run, and Sync then reads the dialog's rows, buttons and closed state back and makes the
 * elements match. While Sync or Open writes to elements, m_syncing is set so that the resulting
 * events are not taken for edits. Host opens the windows the dialog asks for, and their answers
 * take the same route: into the dialog through the runner, then Sync. Teardown has a fixed order,
 * because the list, the dialog and the services use one another.
 */
#include "templates/DlgTemplateCreateWindow.h"

#include "rules/RuleListControl.h"
#include "rules/RuleListWindows.h"
#include "save/DlgSaveAssetWindow.h"
#include "templates/AssetTemplateCreateServices.h"
#include "templates/DlgTemplateCreate.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "dialogwindows/DialogWindows.h"
#include "droplist/IDropList.h"
#include "log/ZelLogChannel.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "results/ResultsLog.h"
#include "rulelist/IRuleList.h"
#include "rules/BehaviorList.h"
#include "static/IStatic.h"

#include <map>
#include <utility>

namespace {

// A row's elements inside "GRPT": left and right (those that follow the
// right edge move by how much wider it is than when it was built), top and
// bottom from the row's top.
struct RowPlace
{
    float left, right;
    bool leftFollows, rightFollows;
    float top, bottom;
};
// In the order of RowElement. In a pane 100 wider than when it was built, the name box keeps its
// left at 260 and stretches to 515, while the type caption moves whole to 525 to 565.
constexpr RowPlace kPlaces[DlgTemplateCreateWindow::kRowElements] = {
    {20, 40, false, false, 0, 16},   {50, 150, false, false, 0, 18},  {160, 250, false, false, 0, 16},
    {260, 415, false, true, 0, 18},  {425, 465, true, true, 0, 16},   {475, 555, true, true, 0, 18},
    {565, 593, true, true, -7, 21},
};

// The delete button's picture.
const KUID kDeleteImage(-1, 6232, 0);

} // namespace

// What the dialog shows outside the asset database, as windows of the window
// system; their answers go back to the dialog through the runner.
class DlgTemplateCreateWindow::Host final : public TemplateCreateHost
{
public:
    explicit Host(DlgTemplateCreateWindow& window) : m_window(window) {}

    void ShowWarning(const std::string& text, const std::string& suppressId,
                     TemplateCreateServices::Answer answer) override
    {
        UIWindowSystem* system = m_window.GetWindowSystem();
        if (!system) {
            // With no window system the question cannot be put, so it counts as refused and the
            // asker still gets its answer.
            if (answer)
                answer(false);
            return;
        }
        // Read before the lambda below takes answer by move; afterwards a question could look like
        // a notice.
        const bool notice = !answer;
        // The callback holds its own copy of the runner and a weak pointer to m_alive, since the
        // warning can outlast this window. The raw window pointer is used only while m_alive has
        // not expired.
        auto* warning = new DlgWarningWindow(
            system, text,
            [run = m_window.m_run, answer = std::move(answer), alive = std::weak_ptr<int>(m_window.m_alive),
             window = &m_window](DlgWarning& w) {
                const bool accepted = w.IsAccepted();
                if (answer)
                    run([&] { answer(accepted); });
                // The answer may have changed rows or closed the dialog, so the elements are
                // brought up to date after it.
                if (!alive.expired())
                    window->Sync();
            },
            notice, suppressId, true);
        warning->TakeFocus();
    }
    void ShowResults(const std::string& title, const std::vector<BehaviorResult>& log) override
    {
        UIWindowSystem* system = m_window.GetWindowSystem();
        if (!system)
            return;
        ResultsLog results;
        for (const BehaviorResult& r : log)
            results.AddEntry(r.severity, CXString(r.key.c_str()), r.parameters, r.subject);
        new DlgResultsWindow(system, title, results, nullptr, true);
    }
    void OpenSaveAsset(const std::string& name, const std::string& description,
                       TemplateCreateServices::SaveStep save) override
    {
        UIWindowSystem* system = m_window.GetWindowSystem();
        // At most one save window is open at a time. Closing the old one comes first because the
        // new one reports to the same m_saveWindow slot.
        if (m_window.m_saveWindow)
            m_window.m_saveWindow->Close();
        if (!system)
            return;
        // A template is saved as a new asset (or into the one it was made from).
        m_window.m_saveWindow = new DlgSaveAssetWindow(
            system, KUID::Null(), 0, name, description,
            [run = m_window.m_run, save = std::move(save), alive = std::weak_ptr<int>(m_window.m_alive),
             window = &m_window](const std::string& n, const std::string& d, int32_t) {
                // The save step decides: false keeps the save window open, for instance to let
                // another name be typed. The value stays true if the runner does not run the body.
                bool close = true;
                run([&] { close = save(n, d); });
                if (!alive.expired())
                    window->Sync();
                return close;
            },
            &m_window.m_saveWindow);
    }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    // The window closes once the dialog has (Sync), outside the dialog's call.
    void CloseWindow() override {}

private:
    DlgTemplateCreateWindow& m_window;
};

DlgTemplateCreateWindow::DlgTemplateCreateWindow(UIWindowSystem* system, BehaviorHost& rules, AssetIndex& index,
                                                 const ServicesMaker& makeServices, Runner run, Done done,
                                                 DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "DlgTemplateCreate", ownerSlot), m_run(std::move(run))
{
    // The layout has to be read before any Find, which looks up the elements it makes.
    ReadLayout("Interface/planner/DlgTemplateCreate.txt");
    m_group = Find("GRPT");
    m_list = dynamic_cast<IRuleList*>(Find("LIST"));
    // The layout reader gives a scroll bar to the element read before it, here
    // the pane's last button: the pane takes its bar itself.
    if (auto* pane = dynamic_cast<IScrollablePane*>(m_group))
        if (auto* bar = dynamic_cast<IScrollBar*>(Find("SCRL"))) {
            pane->SetScrollBar(bar);
            bar->SetScrollTarget(pane);
        }
    IElement* add = Find("ADDP");
    // The width the places in kPlaces were measured for; AddRowElements compares the pane's
    // present width with it.
    m_baseWidth = m_group ? m_group->right - m_group->left : 0.0f;
    const int32_t addTop = add && m_group ? int32_t(add->top - m_group->top) : 0;
    const auto localise = [this](const std::string& key) { return Localise(key); };
    // The host comes before the services, which are made over it and keep to it for their windows.
    // Being declared before m_services, it is also destroyed after them.
    m_host = std::make_unique<Host>(*this);
    if (makeServices)
        m_services = makeServices(*m_host);
    m_windows = std::make_unique<RuleListWindows>(system, index, nullptr, m_run, localise);
    // On this exit m_dialog stays null, and that is what Open, OpenFromRules, Sync and the event
    // handlers test before doing anything.
    if (!m_list || !m_group || !m_services) {
        Zel::LogError("DlgTemplateCreateWindow::DlgTemplateCreateWindow> the layout has no %s",
                      !m_list ? "rule list \"LIST\"" : !m_group ? "group \"GRPT\"" : "services");
        CloseWindow();
        return;
    }
    // Capturing locals and parameters by reference works because the runner returns only after the
    // body has run.
    m_run([&] {
        // No rule is view-only in a template of one's own.
        m_list->SetTemplateContentsMode(true);
        m_dialog = std::make_unique<DlgTemplateCreate>(
            rules, m_windows->Attach(*m_list), *m_services,
            [done = std::move(done)](DlgTemplateCreate& dialog) {
                if (done)
                    done(dialog);
            },
            addTop);
        // Kept for the type list of each row made later; a type's place here is the value its
        // entry carries.
        m_types = m_services->GetPropertyTypes();
    });
    Show(kAccept, kCloseButton);
}

DlgTemplateCreateWindow::~DlgTemplateCreateWindow()
{
    // Expires the weak pointers held by open warnings and by the save window, so an answer from
    // now on no longer calls Sync on this object.
    m_alive.reset();
    // The save window was given the address of m_saveWindow, so it has to close while that member
    // still exists.
    if (m_saveWindow)
        m_saveWindow->Close();
    // The dialog, its rules and the list's windows go where the rules live (at once when that has gone).
    const auto drop = [this] {
        // The list lets go of the rules first, because they belong to the dialog destroyed next.
        // The services go last, as the dialog holds a reference to them.
        if (m_list)
            m_list->SetRuleList(nullptr);
        m_dialog.reset();
        if (m_windows)
            m_windows->Drop();
        m_services.reset();
    };
    m_run(drop);
    // Does the work if the runner did not run its body. Otherwise it finds the dialog and services
    // already empty, and RuleListWindows::Drop has to bear a second call.
    drop();
}

void DlgTemplateCreateWindow::Open(int32_t mode, ScenarioBehaviorTemplate* rule)
{
    if (!m_dialog)
        return;
    // Init comes before the list is given the rules, so the list is set on what the dialog holds
    // for this mode and rule.
    m_run([&] {
        m_dialog->Init(mode, rule);
        m_list->SetRuleList(&m_dialog->GetRules());
    });
    std::string description;
    m_run([&] { description = m_dialog->GetDescriptionText(); });
    if (auto* box = dynamic_cast<IEditBox*>(Find("DESC"))) {
        // Without the flag, a change event from SetText would come back through OnElement as if
        // the user had typed the text. Sync does not write this box, so it is filled here.
        m_syncing = true;
        box->SetText(description, true);
        m_syncing = false;
    }
    Sync();
}

void DlgTemplateCreateWindow::OpenFromRules(const std::vector<ScenarioBehavior*>& rules)
{
    if (!m_dialog)
        return;
    m_run([&] {
        m_dialog->LoadRules(rules);
        m_list->SetRuleList(&m_dialog->GetRules());
        // The same event OnElement passes on when the selection changes, given here by hand before
        // Sync reads the button states.
        m_dialog->OnChildEvent("LIST", IRuleList::kSelectionChanged);
    });
    Sync();
}

IElement* DlgTemplateCreateWindow::GetRowElement(size_t row, RowElement element) const
{
    // The count kRowElements is refused as an element too, as it lies one past the end of the
    // array.
    if (row >= m_rows.size() || element < 0 || element >= kRowElements)
        return nullptr;
    return m_rows[row][size_t(element)];
}

void DlgTemplateCreateWindow::AddRowElements()
{
    // Builds one row at the end of m_rows with its id and name boxes empty; Sync fills them. The
    // casts in Sync and OnRowEvent rely on the element types chosen here.
    Row row{};
    auto caption = [](const std::string& text) {
        auto* s = new IStatic();
        s->SetText(Zel::PString(text.c_str()));
        return s;
    };
    row[kIdCaption] = caption(Localise("$template_create_prop_id_lbl"));
    row[kNameCaption] = caption(Localise("$template_create_prop_name_lbl"));
    row[kTypeCaption] = caption(Localise("$template_create_prop_type_lbl"));
    for (RowElement box : {kIdBox, kNameBox}) {
        auto* edit = new IEditBox(m_group);
        edit->SetupForDialog(true);
        edit->multiLine = false;
        // Ids are typed lower-case, as configuration tags compare.
        if (box == kIdBox)
            edit->mode = IEditBox::kLowerCase;
        edit->SetIdFromText(box == kIdBox ? "_ID_" : "NAME");
        row[box] = edit;
    }
    auto* types = new IDropList(m_group, nullptr);
    types->noEdit = true;
    // An entry's value is its index in m_types, the same number that Row::typeIndex holds and
    // ChooseRowType receives.
    for (size_t i = 0; i < m_types.size(); ++i)
        types->GetEntryList().AddEntry(Zel::PString(m_types[i].c_str()), int32_t(i), KUID(), 0, false, false);
    types->SetIdFromText("TYPE");
    row[kTypeList] = types;
    auto* remove = new IRadio();
    remove->SetAssetImage(kDeleteImage);
    remove->SetIdFromText("DELP");
    row[kDelete] = remove;
    for (IElement* element : row)
        IElement::AttachChild(m_group, element);
    // The row takes the button's place (as the pane scrolled it) and the button goes below it.
    IElement* add = Find("ADDP");
    // The button's top already includes scrolling and the rows above, so no row count is needed.
    // With the button at 100, a is 107: the id box spans 107 to 125 and the delete button 100 to
    // 128, level with the button's old top.
    const float a = (add ? add->top : m_group->top) + 7.0f;
    // The pane may have been resized since it was built; a new row has to line up with the rows
    // that were stretched along with it.
    const float wider = (m_group->right - m_group->left) - m_baseWidth;
    for (size_t e = 0; e < kRowElements; ++e) {
        const RowPlace& p = kPlaces[e];
        IElement& element = *row[e];
        element.left = m_group->left + p.left + (p.leftFollows ? wider : 0.0f);
        element.right = m_group->left + p.right + (p.rightFollows ? wider : 0.0f);
        element.top = a + p.top;
        element.bottom = a + p.bottom;
    }
    // Laid out once its edges are set, and again in DropRowElements whenever the list is moved.
    types->Layout(180.0f, 16.0f);
    if (add)
        add->MoveBy(0.0f, float(DlgTemplateCreate::kRowSpacing));
    m_rows.push_back(row);
}

void DlgTemplateCreateWindow::DropRowElements(size_t index)
{
    // The window system deletes them once they are closed; the rows after it and the button move up.
    for (IElement* element : m_rows[index])
        element->Close();
    // After the erase, index is the row that stood below the removed one, so the loop starts
    // there. Removing the last row moves only the add button.
    m_rows.erase(m_rows.begin() + int64_t(index));
    const float up = -float(DlgTemplateCreate::kRowSpacing);
    for (size_t r = index; r < m_rows.size(); ++r) {
        for (IElement* element : m_rows[r])
            element->MoveBy(0.0f, up);
        static_cast<IDropList*>(m_rows[r][kTypeList])->Layout(180.0f, 16.0f);
    }
    if (IElement* add = Find("ADDP"))
        add->MoveBy(0.0f, up);
}

void DlgTemplateCreateWindow::Sync()
{
    // The dialog is missing after a failed construction, and a closed window has nothing left to
    // update.
    if (IsWindowClosed() || !m_dialog)
        return;
    bool closed = false;
    std::vector<DlgTemplateCreate::Row> rows;
    std::map<std::string, RuleButton> buttons;
    int32_t contentHeight = 0;
    // Everything needed is copied in one visit to where the rules live, so the elements are
    // updated from a single state and no reference into the dialog is kept.
    m_run([&] {
        closed = m_dialog->IsClosed();
        rows = m_dialog->GetRows();
        contentHeight = m_dialog->GetContentHeight();
        for (const char* id : RuleListWindows::kRuleButtons)
            buttons[id] = m_dialog->GetButton(id);
    });
    // A closed dialog ends here, before any row is touched. Its save window goes with it, since
    // there is nothing left to save into.
    if (closed) {
        if (m_saveWindow)
            m_saveWindow->Close();
        CloseWindow();
        return;
    }
    m_syncing = true;
    // A removed row is the first whose id differs from the dialog's.
    while (m_rows.size() > rows.size()) {
        // With a, b, c on screen and a, c in the dialog, the ids first differ at 1, so b goes.
        // With a, b in the dialog none differ, and the row at 2, the surplus last one, goes.
        size_t gone = rows.size();
        for (size_t i = 0; i < rows.size(); ++i)
            if (static_cast<IEditBox*>(m_rows[i][kIdBox])->GetText() != rows[i].idText) {
                gone = i;
                break;
            }
        DropRowElements(gone);
    }
    // Taken after removals and before additions, so that the scrolling below can tell one added
    // row from many.
    const size_t before = m_rows.size();
    while (m_rows.size() < rows.size()) {
        // Picked before AddRowElements, which lengthens m_rows and would shift the index to the
        // next row.
        const DlgTemplateCreate::Row& made = rows[m_rows.size()];
        AddRowElements();
        // Texts are written only when a row is made. Later edits start in these boxes, so
        // rewriting them would disturb the user's typing.
        static_cast<IEditBox*>(m_rows.back()[kIdBox])->SetText(made.idText, true);
        static_cast<IEditBox*>(m_rows.back()[kNameBox])->SetText(made.nameText, true);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const DlgTemplateCreate::Row& shown = rows[i];
        auto* id = static_cast<IEditBox*>(m_rows[i][kIdBox]);
        // A refused id shows in the error colour; green stays as it was.
        id->textColour[0] = 1.0f;
        // With green at 1, a refused id goes from 1, 1, 1 to 1, 1, 0, and accepting it restores
        // all three.
        id->textColour[2] = shown.idError ? 0.0f : 1.0f;
        id->textColour[3] = 1.0f;
        if (!shown.idError)
            id->textColour[1] = 1.0f;
        auto* types = static_cast<IDropList*>(m_rows[i][kTypeList]);
        // An unchanged choice is left alone. An index below 0, or one the list cannot select,
        // shows as an empty text.
        if (types->GetSelectedValue(-1) != shown.typeIndex) {
            if (shown.typeIndex < 0 || !types->SelectValue(shown.typeIndex))
                types->SetDisplayText(Zel::PString(""));
        }
    }
    if (auto* pane = dynamic_cast<IScrollablePane*>(m_group)) {
        pane->SetContentSizeDefaultStep(UIPoint{m_group->right - m_group->left, float(contentHeight)}, true);
        // A row added pushes the add button out of the pane: the rows scroll to their end, where it shows.
        IElement* add = Find("ADDP");
        IScrollBar* bar = pane->GetVerticalBar();
        // Exactly one new row is what a press of the add button gives; a template opened with
        // several rows stays at its beginning.
        if (m_rows.size() == before + 1 && add && bar && add->bottom > m_group->bottom) {
            bar->SetValue(bar->UpperLimit(), false);
            pane->UpdateScrollBars();
        }
    }
    RuleListWindows::ShowButtons(*this, buttons);
    m_syncing = false;
}

bool DlgTemplateCreateWindow::OnRowEvent(IElement* source, int32_t code)
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (size_t e = 0; e < kRowElements; ++e) {
            // Rows are told apart by element address, because each row uses the same ids, such as
            // "_ID_" and "TYPE".
            if (m_rows[r][e] != source)
                continue;
            if ((e == kIdBox || e == kNameBox) && code == IEditBox::kTextChanged) {
                const std::string text = static_cast<IEditBox*>(source)->GetText();
                // The index r serves for both sides, as Sync keeps m_rows in the dialog's row
                // order.
                m_run([&] { e == kIdBox ? m_dialog->EditRowId(r, text) : m_dialog->EditRowName(r, text); });
            } else if (e == kTypeList && code == UIEvent::kValueChanged) {
                const int32_t chosen = static_cast<IDropList*>(source)->GetSelectedValue(-1);
                m_run([&] { m_dialog->ChooseRowType(r, chosen); });
            } else if (e == kDelete && code == UIEvent::kClicked) {
                // The elements are not removed here. They go in whichever Sync first finds the row
                // missing from the dialog, possibly the one after a warning's answer.
                m_run([&] { m_dialog->AskRemoveProperty(r); });
            } else {
                // Other events of a row's elements count as handled, so they do not go on to the
                // layout's own handling.
                return true;
            }
            // Sync can add or drop rows and so change the vector being walked; the loops must end
            // right after it.
            Sync();
            return true;
        }
    return false;
}

void DlgTemplateCreateWindow::OnChildEvent(IElement* source, int32_t code)
{
    if (!m_syncing && m_dialog && !IsWindowClosed() && OnRowEvent(source, code))
        return;
    LayoutDialogWindow::OnChildEvent(source, code);
}

void DlgTemplateCreateWindow::OnElement(const std::string& id, int32_t code)
{
    // Stands before the m_syncing test on purpose: the pane must follow the bar even when Sync is
    // what moves it.
    if (id == "SCRL" && code == UIEvent::kValueChanged) {
        // The bar stands beside the pane, not in it: the pane follows its value here.
        if (auto* pane = dynamic_cast<IScrollablePane*>(m_group))
            pane->UpdateScrollBars();
        return;
    }
    if (m_syncing || IsWindowClosed() || !m_dialog)
        return;
    // Only stored in the dialog; no Sync follows, as the box already shows the text.
    if (id == "DESC" && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find("DESC"));
        const std::string text = box ? box->GetText() : std::string();
        m_run([&] { m_dialog->SetDescriptionText(text); });
        return;
    }
    if (id == "LIST" && code == IRuleList::kSelectionChanged) {
        m_run([&] { m_dialog->OnChildEvent("LIST", IRuleList::kSelectionChanged); });
    } else if (code == 1) {
        // A press is passed on only for save, cancel, add and the rule buttons; other ids stop
        // here without a Sync.
        bool known = id == "VW_L" || id == "VW_R" || id == "ADDP";
        for (const char* button : RuleListWindows::kRuleButtons)
            known = known || id == button;
        if (!known)
            return;
        m_run([&] { m_dialog->OnChildEvent(id, 1); });
    } else {
        return;
    }
    Sync();
}

bool DlgTemplateCreateWindow::OnAction(const std::string& action)
{
    // The window's standard actions become presses of the frame's buttons, so both ways of
    // accepting or cancelling run the same dialog code. Other actions return false.
    const char* button = action == "std_ok" ? "VW_L" : action == "std_cancel" ? "VW_R" : nullptr;
    if (!button || IsWindowClosed() || !m_dialog)
        return false;
    m_run([&] { m_dialog->OnChildEvent(button, 1); });
    Sync();
    return true;
}

void DlgTemplateCreateWindow::OnOutsideClose()
{
    // A close from outside gives up, as cancel does: a clone made for it goes.
    if (!m_dialog)
        return;
    m_run([&] {
        if (m_windows)
            m_windows->CloseWindows();
        // The test keeps a dialog that has already been saved or cancelled from being cancelled
        // once more.
        if (!m_dialog->IsClosed())
            m_dialog->OnChildEvent("VW_R", 1);
    });
    if (m_saveWindow)
        m_saveWindow->Close();
}

bool DlgTemplateCreateWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // The list edits the rules on its own clicks: the whole window's input runs where they live.
    bool handled = true;
    // Handlers reached from here call m_run again, so the runner must run a nested body at once
    // instead of waiting for this one. If the body does not run, the click counts as handled,
    // whereas a key in OnKey does not.
    m_run([&] { handled = LayoutDialogWindow::OnMouseButton(pointer, point, flags); });
    return handled;
}

bool DlgTemplateCreateWindow::OnKey(const UIKeyEvent& key)
{
    bool handled = false;
    m_run([&] { handled = LayoutDialogWindow::OnKey(key); });
    return handled;
}
