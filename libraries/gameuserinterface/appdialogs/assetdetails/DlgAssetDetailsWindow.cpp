#include "assetdetails/DlgAssetDetailsWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "downloads/IDownloadList.h"
#include "textbox/ITextBox.h"
#include "ui/TextureGroup.h"

#include "text/ZelPString.h"

namespace {

// The stop prompt: Yes and No, icon 2, No reports 1 and other closes 2.
constexpr uint32_t kStopPromptFlags = 0x321;

} // namespace

DlgAssetDetailsWindow::DlgAssetDetailsWindow(UIWindowSystem* system, AssetDetailsServices& services,
                                             DownloadTaskSource* source)
    : LayoutDialogWindow(system, "lyrAssetDetails"), m_services(services), m_system(system),
      m_alive(std::make_shared<DlgAssetDetailsWindow*>(this))
{
    ReadLayout("Interface/AssetDetailsDlg.txt");
    m_list = new IDownloadList(this, &GetLayer(), source);
    IElement::AttachChild(&GetLayer(), m_list);
    m_list->left = 6;
    m_list->top = 6;
    m_list->right = 250;
    m_list->bottom = 325;
    m_list->SetAnchors(false, true, false, true);
    m_list->SetIdFromText("LIST");
    Reset();
    if (IElement* name = Find("NAME"))
        name->SetText(Zel::PString(AssetDetails::Fill(Localise("$asset_details_name"), "$(NAME)", "").c_str()));
    if (IElement* author = Find("AUTH"))
        author->SetText(Zel::PString(AssetDetails::Fill(Localise("$asset_details_auth"), "$(AUTH)", "").c_str()));
    if (IElement* thumbnail = Find("THMB"))
        thumbnail->SetVisible(false);
    Show(0, kCloseButton);
}

DlgAssetDetailsWindow::~DlgAssetDetailsWindow()
{
    *m_alive = nullptr;
}

bool DlgAssetDetailsWindow::ShowAssets(const std::vector<Asset>& assets, const KUID* select)
{
    bool added = false;
    for (const Asset& asset : assets)
        added = m_list->AddDownload(Zel::PString(asset.name.c_str()), asset.downloadable, asset.kuid, CXURL()) || added;
    Reset();
    m_services.Restore(*this);
    SetVisible(true);
    Activate(true);
    if (select && m_list->SelectByKUID(*select))
        OnSelectionChanged();
    return added;
}

bool DlgAssetDetailsWindow::ShowStoreItem(const std::string& name, const CXURL& url)
{
    if (!m_list->AddDownload(Zel::PString(name.c_str()), true, KUID(), url))
        return false;
    Reset();
    m_services.Restore(*this);
    SetVisible(true);
    Activate(true);
    return true;
}

void DlgAssetDetailsWindow::Reset()
{
    if (IElement* state = Find("DLSE"))
        state->SetText(Zel::PString(""));
    m_list->SetDownloadsEnabled(true);
    for (const char* id : {"DWN1", "DWNA"})
        if (IElement* button = Find(id))
            button->SetVisible(true);
    Relabel();
}

void DlgAssetDetailsWindow::SetLabel(const char* id, const AssetDetails::Button& button)
{
    IElement* element = Find(id);
    if (!element)
        return;
    element->SetDisabled(!button.enabled);
    element->SetText(Zel::PString(Localise(button.label).c_str()));
    if (!button.tooltip.empty())
        element->SetToolTip(Zel::PString(Localise(button.tooltip).c_str()));
}

void DlgAssetDetailsWindow::Relabel()
{
    AssetDetails::ListState state;
    state.downloadAll = m_list->IsDownloadAllActive();
    if (const DownloadListEntry* entry = m_list->GetCurrentDownload()) {
        if (entry->IsInstalled())
            state.selected = AssetDetails::EntryState::kInstalled;
        else if (m_list->IsQueuedOrActive(entry))
            state.selected = AssetDetails::EntryState::kQueuedOrActive;
        else if (const int32_t task = entry->GetTaskState();
                 task >= DownloadListTask::kFailedFirst && task <= DownloadListTask::kFailedLast)
            state.selected = AssetDetails::EntryState::kFailed;
        else
            state.selected = AssetDetails::EntryState::kOther;
    }
    state.allDone = m_list->IsAllRequested();
    state.anyActive = m_list->HasActiveOrQueued();
    const AssetDetails::Buttons buttons = AssetDetails::Labels(state);
    SetLabel("DWN1", buttons.download);
    SetLabel("DWNA", buttons.all);
    SetLabel("CNCL", buttons.close);
}

std::string DlgAssetDetailsWindow::AuthorOfSelection() const
{
    const DownloadListEntry* entry = m_list->GetCurrentDownload();
    if (!entry)
        return std::string();
    if (entry->GetKUID().IsNull())
        return AssetDetails::kMakerName;
    return m_services.GetAuthorName(entry->GetKUID());
}

void DlgAssetDetailsWindow::OnSelectionChanged()
{
    const DownloadListEntry* entry = m_list->GetCurrentDownload();
    if (IElement* name = Find("NAME")) {
        const std::string shown = entry ? entry->GetTitle().TextOrEmpty() : std::string();
        name->SetText(Zel::PString(AssetDetails::Fill(Localise("$asset_details_name"), "$(NAME)", shown).c_str()));
    }
    if (IElement* author = Find("AUTH"))
        author->SetText(
            Zel::PString(AssetDetails::Fill(Localise("$asset_details_auth"), "$(AUTH)", AuthorOfSelection()).c_str()));
    if (IElement* thumbnail = Find("THMB")) {
        // The selection's picture from the program's asset images (its
        // thumbnail, or a texture's); hidden while there is none.
        thumbnail->SetAssetImage(entry ? entry->GetKUID() : KUID::Null());
        thumbnail->SetVisible(thumbnail->GetSkin().GetEntryCount() > 0);
    }
    m_descriptionFinal = false;
    Relabel();
    UpdateDescription();
}

void DlgAssetDetailsWindow::UpdateDescription()
{
    if (m_descriptionFinal)
        return;
    const DownloadListEntry* entry = m_list->GetCurrentDownload();
    std::string description;
    if (entry && entry->GetKUID().IsNull()) {
        description = AssetDetails::Fill(Localise("$asset_details_desc_payware"), "$(NAME)",
                                         entry->GetTitle().TextOrEmpty());
        description = AssetDetails::Fill(description, "$(URI)", entry->GetURL().FormatForLog().TextOrEmpty());
    } else if (entry) {
        description = AssetDetails::PlainDescription(m_services.GetDescription(entry->GetKUID()));
    }
    if (auto* box = dynamic_cast<ITextBox*>(Find("DESC")))
        box->SetText(Zel::PString(description.c_str()), false);
    if (description != Localise("$cm_status_downloading_desc"))
        m_descriptionFinal = true;
    if (entry)
        if (IElement* author = Find("AUTH"))
            author->SetText(Zel::PString(
                AssetDetails::Fill(Localise("$asset_details_auth"), "$(AUTH)", AuthorOfSelection()).c_str()));
}

void DlgAssetDetailsWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    if (!IsWindowClosed())
        UpdateDescription();
}

void DlgAssetDetailsWindow::OnElement(const std::string& id, int32_t code)
{
    const bool press = code == 1 || code == 2;
    if (id == "VW_R" && code == 1) {
        Close();
        return;
    }
    if (id == "DWN1" && press) {
        DownloadListEntry* entry = m_list->GetCurrentDownload();
        if (entry && m_list->IsQueuedOrActive(entry))
            m_list->StopEntry(entry);
        else
            m_list->DownloadCurrent();
    } else if (id == "DWNA" && press) {
        if (m_list->IsDownloadAllActive())
            m_list->StopAll();
        else
            m_list->DownloadAll();
    } else if (id == "CNCL" && press) {
        if (m_list->HasActiveOrQueued())
            m_services.Minimise(*this);
        else
            Close();
        return;
    } else if (id == "LIST" && code == UIEvent::kValueChanged) {
        OnSelectionChanged();
        return;
    } else {
        return;
    }
    Relabel();
}

bool DlgAssetDetailsWindow::QueryClose()
{
    if (m_prompt)
        return false;
    if (m_list->HasActiveOrQueued()) {
        Close();
        return false;
    }
    return true;
}

void DlgAssetDetailsWindow::CloseList()
{
    m_list->BeginClose();
    for (const char* id : {"DWN1", "DWNA", "CNCL"})
        if (IElement* button = Find(id))
            button->SetDisabled(true);
    // One pass of the worker: with nothing left it ends in it.
    m_list->WaitForWorkerPasses(1);
}

void DlgAssetDetailsWindow::Close()
{
    if (IsWindowClosed() || m_prompt)
        return;
    if (m_list->HasActiveOrQueued()) {
        std::weak_ptr<DlgAssetDetailsWindow*> alive = m_alive;
        auto* prompt = new DlgMsgBoxWindow(
            m_system, Localise("$asset_details_active_prompt"),
            [alive](DlgMsgBox& box) {
                const std::shared_ptr<DlgAssetDetailsWindow*> window = alive.lock();
                if (!window || !*window || (*window)->m_prompt != &box)
                    return;
                (*window)->m_prompt = nullptr;
                if (box.GetResult() == 0)
                    (*window)->CloseList();
            },
            kStopPromptFlags);
        if (!prompt->IsWindowClosed())
            m_prompt = &prompt->GetBox();
        return;
    }
    if (!m_list->IsClosing() || !m_list->HasWorkerEnded()) {
        CloseList();
        return;
    }
    LayoutDialogWindow::Close();
}
