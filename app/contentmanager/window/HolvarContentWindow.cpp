#include "window/HolvarContentWindow.h"

#include "filters/ContentFilterBuilder.h"
#include "list/HolvarContentCommands.h"
#include "list/HolvarContentList.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskGenThumbnails.h"
#include "window/AssetDetailsWindow.h"
#include "window/ContentSearchPanel.h"
#include "window/KOBTaskGenThumbnailsOptionsPrompt.h"

#include "controls/UIEditTextControl.h"
#include "kuid/KUIDGenerator.h"
#include "shell/CXMenu.h"
#include "filters/KOBFilterElementGroup.h"
#include "labels/UICageStaticText.h"
#include "log/ZelLogChannel.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXTaskHost.h"

namespace {

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

} // namespace

HolvarContentWindow::HolvarContentWindow() : CXTask("HolvarContentWindow")
{
    Open_().insert(this);
}

HolvarContentWindow::~HolvarContentWindow()
{
    Open_().erase(this);
    CXMainTaskHost().Detach(this);
    m_query.reset();
}

HolvarContentWindow* HolvarContentWindow::OpenNew()
{
    auto* window = new HolvarContentWindow();
    window->Open();
    window->SetAnchors(120, 120, 920, 720, 0, 0);
    window->SetVisible(true);
    return window;
}

std::set<HolvarContentWindow*>& HolvarContentWindow::Open_()
{
    static std::set<HolvarContentWindow*>* windows = new std::set<HolvarContentWindow*>();
    return *windows;
}

void HolvarContentWindow::CloseAll()
{
    const std::set<HolvarContentWindow*> windows = Open_();
    for (HolvarContentWindow* window : windows)
        window->RaiseMessage("ForceClose");
}

void HolvarContentWindow::Open()
{
    UIWindow::Open();
    SetText(CXString(Localised("$holvarcontent_apptitle").c_str()));
    SetResizable(true);

    m_list = new HolvarContentList();
    m_list->Open();
    AddChild(m_list);
    m_list->RegisterDropTarget();

    m_panel = new ContentSearchPanel();
    m_panel->Open();
    AddChild(m_panel);

    m_statusLine = new UICageStaticText();
    m_statusLine->Open();
    AddChild(m_statusLine);
    m_statusLine->SetAnchors(4, -16, 0, 0, 2, 1);
    LayoutPanes();

    m_seenJobs = KOBTaskHolvarContent::CompletedJobCount();
    CXMainTaskHost().Attach(this);
    Requery();
}

void HolvarContentWindow::LayoutPanes()
{
    if (!m_panel || !m_list)
        return;
    const int32_t p = m_panel->GetPanelHeight();
    m_panel->SetAnchors(0, 0, 0, p, 2, 0);
    m_list->SetAnchors(0, p + 10, 0, -21, 2, 2);
}

UIEditTextControl* HolvarContentWindow::QuickSearch() const
{
    return m_panel ? m_panel->GetSearchField() : nullptr;
}

void HolvarContentWindow::Close()
{
    CXMainTaskHost().Detach(this);
    // The query thread ends with the window, before its list goes.
    m_query.reset();
    UIWindow::Close();
}

void HolvarContentWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("prepare-contextual-menu") && m_list && message.Subject() == m_list) {
        if (const CXMenuMessage* menu = CXMenuMessage::From(message); menu && menu->menu)
            HolvarContentCommands::FillMenu(*menu->menu, SelectedRecords(), KUIDGenerator::GetUserId());
        result = CXResultOK;
        return;
    }
    if (message.Is("edit-select-all") && m_list) {
        m_list->BeginUpdate();
        m_list->SetAllSelected(true);
        m_list->EndUpdate();
        result = CXResultOK;
        return;
    }
    if (message.Is(KOBTaskGenThumbnailsOptionsPrompt::kConfirmMessage)) {
        if (auto* prompt = dynamic_cast<KOBTaskGenThumbnailsOptionsPrompt*>(message.Subject())) {
            const Zel::PString title = InterfaceTextDB::GetString("$kobtask_gen_thumbnails_title", true);
            KOBTaskHolvarContent::StartWithWindow(CXString(title.TextOrEmpty()),
                                                  new KOBTaskGenThumbnails(prompt->Assets(), prompt->OnlyMissing(),
                                                                           prompt->MainThumbnail(),
                                                                           prompt->TrainIcon()),
                                                  false);
        }
        result = CXResultOK;
        return;
    }
    if ((message.Name().StartsWith("context-") || message.Is("edit-copy")) && m_list) {
        const std::vector<KOBAssetInfo> records = SelectedRecords();
        std::vector<KUID> assets;
        for (const KOBAssetInfo& record : records)
            assets.push_back(record.kuid);
        result = HolvarContentCommands::Run(message.Name(), assets, records, this) ? CXResultOK : CXResultWrongState;
        return;
    }
    if (message.Is("search-filter-layout-changed")) {
        LayoutPanes();
        result = CXResultOK;
        return;
    }
    if (message.Is("search-filter-changed")) {
        LayoutPanes();
        Requery();
        result = CXResultOK;
        return;
    }
    if (message.Is("configure-custom-search-filter") && m_panel) {
        SearchFilterDefinition starter;
        starter.rows = {SearchFilterRow{0, CXString()}, SearchFilterRow{19, CXString()},
                        SearchFilterRow{13, CXString("$srch_boolean_true")}};
        m_panel->ApplyDefinition(starter);
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}

std::vector<KOBAssetInfo> HolvarContentWindow::SelectedRecords() const
{
    std::vector<KOBAssetInfo> records;
    for (int32_t i = 0; m_list && i < m_list->GetRowCount(); ++i) {
        if (m_list->IsRowSelected(i) && m_list->RecordAt(i))
            records.push_back(*m_list->RecordAt(i));
    }
    return records;
}

void HolvarContentWindow::SetQuickSearch(const CXString& text)
{
    // A text set from code raises no change notice of its own.
    if (UIEditTextControl* field = QuickSearch())
        field->SetText(text);
    Requery();
}

bool HolvarContentWindow::IsQuerying() const
{
    return m_query || m_requeryPending;
}

void HolvarContentWindow::Requery()
{
    if (m_query) {
        m_requeryPending = true;
        return;
    }
    StartQuery();
}

void HolvarContentWindow::StartQuery()
{
    m_requeryPending = false;
    if (!m_panel)
        return;
    m_quickText = QuickSearch() ? QuickSearch()->GetText() : CXString();
    m_query = std::make_unique<HolvarContentListQuery>(m_panel->BuildFilter());
    m_query->Start();
}

void HolvarContentWindow::Step()
{
    // A content job that ended may have changed what the filter finds.
    const uint64_t jobs = KOBTaskHolvarContent::CompletedJobCount();
    if (jobs != m_seenJobs) {
        m_seenJobs = jobs;
        Requery();
        AssetDetailsWindow::RequestRefreshAll();
    }
    if (!m_query || !m_query->IsDone())
        return;
    std::vector<KOBAssetInfo> rows = m_query->TakeRows();
    m_query.reset();
    if (m_requeryPending) {
        // A newer filter came meanwhile: its rows replace these.
        StartQuery();
        return;
    }
    const size_t count = rows.size();
    if (m_list)
        m_list->SetRecords(std::move(rows));
    m_status = Localised("$holvarcontent_status_count");
    const std::string field = "$(COUNT)";
    for (size_t at = m_status.find(field); at != std::string::npos; at = m_status.find(field))
        m_status.replace(at, field.size(), std::to_string(count));
    if (m_statusLine)
        m_statusLine->SetText(CXString(m_status.c_str()));
    Zel::LogProgress("HolvarContentWindow::Step> %zu assets listed for '%s'", count, m_quickText.Text());
}
