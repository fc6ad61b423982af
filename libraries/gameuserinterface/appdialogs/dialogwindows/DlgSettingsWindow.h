#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include "settings/DlgSettings.h"

#include <memory>

class IBrowser;

// The in-game settings window over "Interface/DlgSettings.txt": the page
// list in the browser "TABS", the general page in "GSET" (shown only while
// it is the page), any other page's property page in "SETS", accept and
// cancel as "OKAY"/"CNCL" and the frame's "VW_L"/"VW_R". A link of either
// list or page goes to the dialog's logic and the pages are shown again.
// Each time another library's page is chosen, "SETS" gets a new property
// page (PropertyLiveHTML) over the library's page script, which builds the
// page and answers its "live://property/<key>" links through the services'
// value prompts; a page without a library stays empty. The page lets go of
// its script before OK or Cancel puts the libraries' snapshots back. The
// window remembers its place under "SETT", keeps 20 inside the screen's
// right and bottom edges, and Escape does not close it: only its buttons
// decide between saving and putting back. Closed in any other way (its
// owner, the world's end) it neither saves nor restores.
class DlgSettingsWindow : public LayoutDialogWindow
{
public:
    // The services stay the caller's; the window's own close replaces theirs.
    DlgSettingsWindow(UIWindowSystem* system, SettingsServices& services, DialogRect** ownerSlot = nullptr);
    ~DlgSettingsWindow() override;

    DlgSettings& GetSettings() { return *m_settings; }
    IBrowser* GetBrowser(const char* id) const;
    // The HTML each browser was last given ("" when it has none).
    const std::string& GetShownPageList() const { return m_shownList; }
    const std::string& GetShownGeneralPage() const { return m_shownGeneral; }
    // The library page's value prompts (null without a library page).
    PropertyPageDialogs* GetPageDialogs() const { return m_pageDialogs.get(); }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    class Links;
    void ShowPages();
    // "SETS" shows the current library's page, or an empty one.
    void BindLibraryPage();
    void ReleaseLibraryPage();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgSettings> m_settings;
    std::string m_shownList, m_shownGeneral;
    // The script behind the page bound to "SETS" (the browser owns the page,
    // which only names it), and the page it was made for.
    std::unique_ptr<PropertyObjectScript> m_pageScript;
    std::unique_ptr<PropertyPageDialogs> m_pageDialogs;
    KUID m_boundPage = KUID::Null();
    bool m_pageBound = false;
};
