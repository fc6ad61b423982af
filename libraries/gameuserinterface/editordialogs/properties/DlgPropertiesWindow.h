#pragma once

#include "propedit/PropEditPageDialogs.h"
#include "windows/EditedWorldDialogWindow.h"

#include <memory>
#include <string>

class DlgProperties;

// The properties dialog's window: "planner/Properties.txt" with the object's
// name in "NAME", its layer and bound layer as drop lists ("LYRS", "BNDL";
// hidden with their captions when the dialog shows no layer rows), the
// script property page and the frame's accept and close buttons. The page
// ("HTML", a browser element) is the subject's script's own: its script
// builds it, and its "live://property/<key>" links open the value prompts,
// whose answers go back to the script; a change the script takes marks the
// dialog changed (cancel puts the snapshot back). View only, the links open
// nothing. Without a page script the page's place shows "BLNK". A typed
// name, a chosen layer, Enter and the frame's buttons go to the dialog; a
// refused layer choice shows the dialog's layer again; the window closes
// when the dialog has, and a close from outside cancels.
// Calls on the dialog and on the page's script go through the runner
// (EditedWorldDialogWindow).
class DlgPropertiesWindow : public EditedWorldDialogWindow<DlgProperties>
{
public:
    DlgPropertiesWindow(UIWindowSystem* system, DlgProperties& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgPropertiesWindow() override;

    // The page's live-link handler (null without a page) and its prompts.
    PropertyLiveHTML* GetPage() const { return m_page; }
    PropEditPageDialogs* GetPageDialogs() const { return m_pageDialogs.get(); }
    // Shows the dialog as it stands after a change made elsewhere (a question
    // answered in another window): closes when the dialog has.
    void Refresh() { Sync(); }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The lists' entries, the chosen layers, the name and the accept button
    // as the dialog holds them; closes the window once the dialog has.
    void Sync();
    void OpenPage();

    std::unique_ptr<PropertyObjectScript> m_pageScript;
    std::unique_ptr<PropEditPageDialogs> m_pageDialogs;
    PropertyLiveHTML* m_page = nullptr; // owned by the "HTML" browser
    bool m_viewOnly = false;
};
