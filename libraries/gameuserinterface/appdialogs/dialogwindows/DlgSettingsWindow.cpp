#include "dialogwindows/DlgSettingsWindow.h"

#include "browser/IBrowser.h"
#include "element/UIWindowSystem.h"

// The caller's settings services, with the close going to this window.
class DlgSettingsWindow::Services : public SettingsServices
{
public:
    Services(SettingsServices& inner, DlgSettingsWindow& window) : m_inner(inner), m_window(window) {}
    std::vector<KUID> FindSettingsLibraries() const override { return m_inner.FindSettingsLibraries(); }
    std::string GetAssetName(const KUID& kuid) const override { return m_inner.GetAssetName(kuid); }
    std::string GetAssetDescription(const KUID& kuid) const override { return m_inner.GetAssetDescription(kuid); }
    SettingsLibrary* GetScriptLibrary(const KUID& kuid) override { return m_inner.GetScriptLibrary(kuid); }
    std::unique_ptr<PropertyPageDialogs> MakePageDialogs(UIWindowSystem* system) override
    {
        return m_inner.MakePageDialogs(system);
    }
    std::string Localise(const std::string& key) const override { return m_inner.Localise(key); }
    std::string GetCaption(const std::string& key) const override { return m_inner.GetCaption(key); }
    bool GetBool(const std::string& group, const std::string& key, bool fallback) const override
    {
        return m_inner.GetBool(group, key, fallback);
    }
    void SetBool(const std::string& group, const std::string& key, bool value) override
    {
        m_inner.SetBool(group, key, value);
    }
    bool GetDebugMode() const override { return m_inner.GetDebugMode(); }
    void SetDebugMode(bool on) override { m_inner.SetDebugMode(on); }
    std::string GetUserName() const override { return m_inner.GetUserName(); }
    void StoreAccount(const std::string& user, const std::string& password) override
    {
        m_inner.StoreAccount(user, password);
    }
    void UsageHit(const std::string& name) override { m_inner.UsageHit(name); }
    void CloseWindow() override { m_window.CloseWindow(); }

private:
    SettingsServices& m_inner;
    DlgSettingsWindow& m_window;
};

// The "live" links of the page list and of the general page. The browser
// owns it; it lives no longer than the window's layer.
class DlgSettingsWindow::Links : public LiveHTML
{
public:
    Links(DlgSettingsWindow& window, bool pageList) : m_window(window), m_pageList(pageList) {}
    void OnLiveLink(const CXURL& url) override
    {
        if (m_window.IsWindowClosed())
            return;
        const std::string text = url.Format().TextOrEmpty();
        if (m_pageList)
            m_window.m_settings->OnLink(text);
        else if (GeneralSettingsLiveHTML* general = m_window.m_settings->GetGeneralPage())
            general->OnLink(text);
        m_window.ShowPages();
    }

private:
    DlgSettingsWindow& m_window;
    const bool m_pageList;
};

DlgSettingsWindow::DlgSettingsWindow(UIWindowSystem* system, SettingsServices& services, DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "lyrDlgSettings", ownerSlot),
      m_services(std::make_unique<Services>(services, *this))
{
    // Its place is remembered under its own id.
    SetIdFromText("SETT");
    ReadLayout("Interface/DlgSettings.txt");
    Show(kAccept, kCloseButton);
    if (IBrowser* tabs = GetBrowser("TABS"))
        tabs->SetLiveHandler(new Links(*this, true));
    if (IBrowser* general = GetBrowser("GSET"))
        general->SetLiveHandler(new Links(*this, false));
    m_settings = std::make_unique<DlgSettings>(*m_services);
    ShowPages();
    // Kept on the screen, 20 inside its right and bottom edges.
    const float screenWidth = system ? system->Width() : 0.0f;
    const float screenHeight = system ? system->Height() : 0.0f;
    if (system && right > screenWidth - 20.0f)
        MoveBy(std::max(screenWidth - 20.0f - right, -left), 0.0f);
    if (system && bottom > screenHeight - 20.0f)
        MoveBy(0.0f, std::max(screenHeight - 20.0f - bottom, -top));
}

DlgSettingsWindow::~DlgSettingsWindow()
{
    // The library page goes before its script; the other handlers go with
    // the layer; the dialog goes before its services.
    ReleaseLibraryPage();
    m_settings.reset();
}

void DlgSettingsWindow::ReleaseLibraryPage()
{
    // An open prompt answers the page first; then the page goes, then its script.
    m_pageDialogs.reset();
    if (IBrowser* browser = GetBrowser("SETS"))
        browser->SetLiveHandler(nullptr);
    m_pageScript.reset();
    m_pageBound = false;
}

void DlgSettingsWindow::BindLibraryPage()
{
    IBrowser* browser = GetBrowser("SETS");
    if (!browser)
        return;
    ReleaseLibraryPage();
    m_boundPage = m_settings->GetCurrentPage();
    m_pageBound = true;
    if (SettingsLibrary* library = m_settings->GetCurrentLibrary())
        m_pageScript = library->MakePageScript(*browser);
    // The last library's page does not stay behind an empty one.
    browser->GetBox().SetHTMLText(CXURL(), std::string("<html><body></body></html>"));
    // The browser owns the page; made, it has the script build itself.
    m_pageDialogs = m_services->MakePageDialogs(GetWindowSystem());
    browser->SetLiveHandler(new PropertyLiveHTML(browser, m_pageScript.get(), m_pageDialogs.get()));
}

IBrowser* DlgSettingsWindow::GetBrowser(const char* id) const
{
    return dynamic_cast<IBrowser*>(Find(id));
}

void DlgSettingsWindow::ShowPages()
{
    if (!m_settings)
        return;
    if (IBrowser* tabs = GetBrowser("TABS"); tabs && m_settings->GetPageList() != m_shownList) {
        m_shownList = m_settings->GetPageList();
        tabs->GetBox().SetHTMLText(CXURL(), m_shownList);
    }
    const bool general = m_settings->IsGeneralShown();
    if (IElement* page = Find("GSET"))
        page->SetVisible(general);
    if (IElement* page = Find("SETS"))
        page->SetVisible(!general);
    if (general)
        m_pageBound = false;
    else if (!m_pageBound || !(m_boundPage == m_settings->GetCurrentPage()))
        BindLibraryPage();
    GeneralSettingsLiveHTML* generalPage = m_settings->GetGeneralPage();
    if (IBrowser* browser = GetBrowser("GSET"); browser && generalPage && generalPage->GetPage() != m_shownGeneral) {
        m_shownGeneral = generalPage->GetPage();
        browser->GetBox().SetHTMLText(CXURL(), m_shownGeneral);
    }
}

void DlgSettingsWindow::OnElement(const std::string& id, int32_t code)
{
    if (!m_settings)
        return;
    // OK and Cancel close the window through the dialog's services; the
    // library page lets go of its script before the snapshots are read back.
    if (code == 1 && (id == "OKAY" || id == "VW_L" || id == "CNCL" || id == "VW_R"))
        ReleaseLibraryPage();
    m_settings->OnChildEvent(id, code);
}

bool DlgSettingsWindow::OnAction(const std::string& action)
{
    // Escape is not Cancel here: it neither closes nor puts anything back.
    return action == "std_cancel";
}
