#pragma once

#include "settings/GeneralSettingsLiveHTML.h"
#include "settings/SettingsServices.h"

#include "streams/CXStreamDynamicBuffer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The in-game settings window: a list of settings pages (script libraries of
// category "SLIB;#GSET", the general page drawn natively) and the page shown.
// Each library's state is snapshotted when its page is first shown (a page
// shown again keeps its first snapshot); Cancel puts every visited library
// back, OK keeps the changes and writes the general
// page's check boxes (only those that changed). While a library's page is
// shown the window holds one reference on its script instance.
class DlgSettings
{
public:
    static constexpr KUID kGeneralPage = KUID(401543, 1111, 0);

    explicit DlgSettings(SettingsServices& services);
    ~DlgSettings();

    void SelectPage(const KUID& kuid);
    // A link of the page list ("live://behavior/<index>").
    void OnLink(const std::string& url);
    void OnChildEvent(const std::string& id, int32_t code);
    // An edit box of the general page let go (its two account inputs).
    void OnEditBoxDone(const std::string& user, const std::string& password);

    const std::vector<KUID>& GetPages() const { return m_pages; }
    const KUID& GetCurrentPage() const { return m_current; }
    // The shown page's library (null for a page without one).
    SettingsLibrary* GetCurrentLibrary() const { return m_library; }
    const std::string& GetPageList() const { return m_pageList; }
    GeneralSettingsLiveHTML* GetGeneralPage() const { return m_general.get(); }
    bool IsGeneralShown() const { return m_current == kGeneralPage; }
    bool IsClosed() const { return m_closed; }

    std::string BuildPageList() const;

private:
    struct KUIDLess
    {
        bool operator()(const KUID& a, const KUID& b) const;
    };
    void CommitLibraryProperties();
    void ReadLibraryPropertiesFromSnapshot();

    SettingsServices& m_services;
    std::vector<KUID> m_pages;
    KUID m_current = KUID::Null();
    SettingsLibrary* m_library = nullptr;
    std::shared_ptr<void> m_heldInstance;
    std::unique_ptr<GeneralSettingsLiveHTML> m_general;
    std::map<KUID, std::unique_ptr<CXStreamDynamicBuffer>, KUIDLess> m_snapshots;
    std::string m_pageList;
    bool m_closed = false;
};
