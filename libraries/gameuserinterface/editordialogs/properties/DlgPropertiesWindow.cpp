/*
 * Shows the properties dialog in a window and carries the user's input back to it. Sync reads the
 * dialog's state through m_run into a local Shown and then writes the elements from that copy;
 * OnElement and OnAction send input the other way. The lambdas given to m_run capture locals by
 * reference, so the runner must have finished them when it returns. OpenPage is called once, at
 * the end of the constructor, and links the script, its prompts and the browser's handler.
 */
#include "properties/DlgPropertiesWindow.h"

#include "properties/DlgProperties.h"

#include "RunPropertyObjectScript.h"

#include "browser/IBrowser.h"
#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "droplist/IDropList.h"

#include <vector>

namespace dlgpropertieswindow
{
// What the window shows of the dialog, read where the dialog lives.
struct Shown
{
    std::string name, title;
    std::vector<DlgProperties::LayerEntry> layers, bound;
    uint8_t layer = DlgProperties::kNoLayer, boundLayer = DlgProperties::kNoLayer;
    bool rows = false, viewOnly = false, closed = false;
    int32_t leftOverlay = LayoutDialogWindow::kAcceptDisabled;
};

// Rebuilds the list from nothing, so entries the dialog no longer offers disappear. The chosen
// entry is named by its id, not by its position, and a layout without the list is accepted.
void Fill(IDropList* list, const std::vector<DlgProperties::LayerEntry>& entries, uint8_t chosen)
{
    if (!list)
        return;
    list->GetEntryList().DeleteAllEntries();
    for (const DlgProperties::LayerEntry& entry : entries)
        list->GetEntryList().AddEntry(Zel::PString(entry.text.c_str()), entry.id, entry.kuid, 0, false, false);
    list->SelectValue(chosen);
}
// Follows the page's links unless the window is view only.
class PageLinks final : public PropertyLiveHTML
{
public:
    PageLinks(IBrowser* owner, PropertyObjectScript* script, PropertyPageDialogs* dialogs, const bool& viewOnly)
        : PropertyLiveHTML(owner, script, dialogs), m_viewOnly(viewOnly)
    {
    }
    void OnLiveLink(const CXURL& link) override
    {
        if (!m_viewOnly)
            OpenURI(link);
    }

private:
    // A reference to the window's own flag, not a copy: when a later Sync changes the flag, the
    // handler already in the browser obeys the new value.
    const bool& m_viewOnly;
};
} // namespace dlgpropertieswindow

DlgPropertiesWindow::DlgPropertiesWindow(UIWindowSystem* system, DlgProperties& dialog, Runner run,
                                         DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "Properties", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/Properties.txt");
    // The name is one line: Enter accepts.
    if (auto* name = dynamic_cast<IEditBox*>(Find("NAME")))
        name->multiLine = false;
    Show(kAcceptDisabled, kCloseButton);
    // Sync must come before OpenPage: it sets the view-only flag the links obey, and if it finds
    // the dialog closed it closes the window, so that OpenPage asks for no script.
    Sync();
    OpenPage();
}

DlgPropertiesWindow::~DlgPropertiesWindow()
{
    // An open prompt answers the handler first; then the browser's handler
    // goes, so that nothing reaches the script that goes last.
    m_pageDialogs.reset();
    // The handler is taken out only while it is still this window's, so one set by someone else
    // stays. The script is not reset here: as a member it is destroyed after this body has run.
    if (auto* browser = dynamic_cast<IBrowser*>(Find("HTML")); browser && m_page && browser->liveHandler == m_page)
        browser->SetLiveHandler(nullptr);
    m_page = nullptr;
}

void DlgPropertiesWindow::OpenPage()
{
    using namespace dlgpropertieswindow;
    auto* browser = dynamic_cast<IBrowser*>(Find("HTML"));
    std::unique_ptr<PropertyObjectScript> script;
    // Without a browser, or in a closed window, the script stays null and the code below shows the
    // blank element instead.
    if (browser && !IsWindowClosed())
        m_run([&] {
            if (!m_dialog.IsPageDisabled())
                script = m_dialog.GetSubject().MakePageScript(*browser);
        });
    // Without a page script the page's place stays blank.
    if (IElement* blank = Find("BLNK"))
        blank->SetVisible(!script);
    if (IElement* page = Find("HTML"))
        page->SetVisible(script != nullptr);
    if (!script)
        return;
    m_pageScript = std::make_unique<RunPropertyObjectScript>(std::move(script), m_run, [this] {
        m_dialog.OnChildEvent("HTML", DlgProperties::kPageEvent);
    });
    // The handler gets plain pointers to the script and the prompts, so both must exist before it
    // is made.
    m_pageDialogs = std::make_unique<PropEditPageDialogs>(GetWindowSystem());
    // The script builds the page as the handler is made; the browser owns the handler.
    m_page = new PageLinks(browser, m_pageScript.get(), m_pageDialogs.get(), m_viewOnly);
    browser->SetLiveHandler(m_page);
}

void DlgPropertiesWindow::Sync()
{
    using namespace dlgpropertieswindow;
    if (IsWindowClosed())
        return;
    Shown shown;
    // One run gathers all the values, so the elements are filled from a single visit to the
    // dialog.
    m_run([&] {
        shown.name = m_dialog.GetNameText();
        shown.title = m_dialog.GetTitle();
        shown.layers = m_dialog.GetLayerEntries();
        shown.bound = m_dialog.GetBoundEntries();
        shown.layer = m_dialog.GetChosenLayer();
        shown.boundLayer = m_dialog.GetChosenBoundLayer();
        shown.rows = m_dialog.AreLayerRowsShown();
        shown.viewOnly = m_dialog.IsViewOnly();
        shown.leftOverlay = m_dialog.GetLeftOverlay();
        shown.closed = m_dialog.IsClosed();
    });
    // A closed dialog has nothing more to show: the window closes and its elements are left as
    // they were.
    if (shown.closed) {
        CloseWindow();
        return;
    }
    // Filling the elements can raise the same change events as the user does. While this is set
    // OnElement drops them, so a refresh is not taken for a new choice.
    m_syncing = true;
    if (auto* name = dynamic_cast<IEditBox*>(Find("NAME"))) {
        // Text that already matches is not written again, so a refresh leaves the name being typed
        // alone.
        if (name->GetText() != shown.name)
            name->SetText(shown.name, false);
        name->readOnly = shown.viewOnly;
    }
    m_viewOnly = shown.viewOnly;
    Fill(dynamic_cast<IDropList*>(Find("LYRS")), shown.layers, shown.layer);
    Fill(dynamic_cast<IDropList*>(Find("BNDL")), shown.bound, shown.boundLayer);
    for (const char* id : {"LYRC", "LYRS", "BNDC", "BNDL"})
        if (IElement* row = Find(id))
            row->SetVisible(shown.rows);
    if (IButton* accept = GetOverlay(0))
        accept->SetDisabled(shown.leftOverlay == kAcceptDisabled);
    m_syncing = false;
}

void DlgPropertiesWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    // No Sync follows a typed name, as the box already shows the text just sent.
    if (id == "NAME" && code == IEditBox::kTextChanged) {
        if (auto* box = dynamic_cast<IEditBox*>(Find("NAME"))) {
            const std::string text = box->GetText();
            m_run([&] { m_dialog.SetNameText(text); });
        }
        return;
    }
    if ((id == "LYRS" || id == "BNDL") && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find(id.c_str()));
        const int32_t value = list ? list->GetSelectedValue(-1) : -1;
        // Layer ids are one byte. -1 means nothing is selected, and a value such as 256 would turn
        // into layer 0 in the casts below, so both are turned away first.
        if (value < 0 || value > 255)
            return;
        m_run([&] {
            if (id == "LYRS")
                m_dialog.ChooseLayer(uint8_t(value));
            else
                m_dialog.ChooseBoundLayer(uint8_t(value));
        });
        // The dialog may have kept its old layer, so the lists are set again from what it now
        // holds.
        Sync();
        return;
    }
    if (id == "NAME" && code == 109) {
        m_run([&] { m_dialog.OnChildEvent("NAME", 109); });
        Sync();
        return;
    }
    if ((id == "VW_L" || id == "VW_R") && code == 1) {
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
        Sync();
    }
}

// Sends the dialog the same event as the "VW_L" button, then lets Sync close the window if the
// dialog has closed. Other actions answer false and are left to the caller.
bool DlgPropertiesWindow::OnAction(const std::string& action)
{
    if (action != "std_ok" || IsWindowClosed())
        return false;
    m_run([&] { m_dialog.OnChildEvent("VW_L", 1); });
    Sync();
    return true;
}

void DlgPropertiesWindow::OnOutsideClose()
{
    m_run([&] { m_dialog.Close(); });
}
