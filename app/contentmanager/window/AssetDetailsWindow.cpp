/*
 * Shows one asset's record in a small window and runs its two actions. The open windows share one
 * list: the constructor adds a window, Leave takes it out, and ShowForAsset searches it before
 * making a new one. Refresh does the reading: it fetches the asset's record, fills the texts and
 * works out which buttons are enabled. It can be called directly, through RefreshAll, or by the
 * message that RequestRefreshAll posts and WndProc receives. HandleMessage then acts on clicks on
 * the two buttons.
 */
#include "window/AssetDetailsWindow.h"
#include "window/ContentWindowParts.h"
#include "window/UIHolvarThumbnail.h"

#include "tasks/ContentAssetServices.h"
#include "tasks/ContentDownloadServices.h"
#include "thumbnails/HolvarContentImages.h"

#include "Win32Calls.h"
#include "Win32Messages.h"
#include "assetapi/KOBAssetData.h"
#include "native/NativeUIElement.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "files/HolvarAssetAccessor.h"
#include "labels/UICageStaticText.h"
#include "log/ZelLogChannel.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"

#include <algorithm>

namespace {

// Both ends of this message are in this file: RequestRefreshAll posts it and WndProc answers it.
// The number has to stay distinct from other WM_APP messages sent to these windows.
constexpr UINT kRefreshMessage = WM_APP + 0x2D3;

std::vector<AssetDetailsWindow*>& OpenWindows()
{
    // Allocated on first use and never deleted, so a window destroyed during program exit can
    // still call Leave on a live list.
    static std::vector<AssetDetailsWindow*>* windows = new std::vector<AssetDetailsWindow*>();
    return *windows;
}

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

CXString CX(const std::string& text)
{
    return CXString(text.data(), text.size());
}

using ContentWindowParts::Add;

} // namespace

AssetDetailsWindow* AssetDetailsWindow::ShowForAsset(const KUID& asset)
{
    if (asset.IsNull())
        return nullptr;
    for (AssetDetailsWindow* window : OpenWindows()) {
        if (window->m_asset == asset)
            return window;
    }
    // The constructor has already put the window in the list, so a later call for the same asset
    // finds it. Refresh runs before SetVisible, so the window first appears with its texts filled
    // in.
    auto* window = new AssetDetailsWindow(asset);
    window->Refresh();
    window->SetVisible(true);
    return window;
}

AssetDetailsWindow* AssetDetailsWindow::ShowForFirstSelected(const std::vector<KUID>& assets)
{
    return assets.empty() ? nullptr : ShowForAsset(assets.front());
}

void AssetDetailsWindow::RefreshAll()
{
    // Loops over a copy, so the loop's iterators stay valid if the list changes during a Refresh.
    const std::vector<AssetDetailsWindow*> windows = OpenWindows();
    for (AssetDetailsWindow* window : windows)
        window->Refresh();
}

void AssetDetailsWindow::RequestRefreshAll()
{
    for (AssetDetailsWindow* window : OpenWindows()) {
        // PostMessageW returns without waiting, so the refresh happens later, when the window's
        // message is dispatched. A window with no native handle is passed over.
        if (HWND hwnd = GetNativeWindow(window))
            PostMessageW(hwnd, kRefreshMessage, 0, 0);
    }
}

LRESULT AssetDetailsWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kRefreshMessage) {
        Refresh();
        return 0;
    }
    return UIWindow::WndProc(msg, wParam, lParam);
}

size_t AssetDetailsWindow::OpenCount()
{
    return OpenWindows().size();
}

AssetDetailsWindow::AssetDetailsWindow(const KUID& asset) : m_asset(asset)
{
    Open();
    SetResizable(false);
    SetAnchors(100, 100, 500, 561, 0, 0);
    // The title without a name stands until the first Refresh, which picks the final one.
    m_title = Localised("$cm_asset_panel");
    SetText(CX(m_title));
    Add<UICageStaticText>(this, 13, 13, 103, 29)->SetText(CX(Localised("$generic_dlg_name_lbl")));
    m_name = Add<UICageStaticText>(this, 113, 13, 387, 29);
    Add<UICageStaticText>(this, 13, 43, 103, 69)->SetText(CX(Localised("$holvarcontent_label_assetid")));
    m_kuid = Add<UICageStaticText>(this, 113, 43, 387, 69);
    Add<UICageStaticText>(this, 13, 73, 103, 99)->SetText(CX(Localised("$holvarcontent_label_author")));
    m_author = Add<UICageStaticText>(this, 113, 73, 387, 99);
    // Built by hand because SetMultiLine is called before Open, while Add opens a control as soon
    // as it is made.
    m_description = new UIEditTextControl();
    m_description->SetMultiLine(true);
    m_description->Open();
    AddChild(m_description);
    m_description->SetAnchors(13, 103, 387, 259, 0, 0);
    m_thumbnail = new UIHolvarThumbnail();
    m_thumbnail->Open();
    AddChild(m_thumbnail);
    m_thumbnail->SetAnchors(13, 270, 254, 450, 0, 0);
    m_download = Add<UIPushButton>(this, 267, 270, 387, 290);
    m_download->SetText(CX(Localised("$asset_details_download")));
    m_edit = Add<UIPushButton>(this, 267, 300, 387, 320);
    m_edit->SetText(CX(Localised("$holvarcontent_contentmenu_edit_in_explorer")));
    // Comes last so that a listed window has all its controls. Refresh uses the control pointers
    // without checking them.
    OpenWindows().push_back(this);
}

AssetDetailsWindow::~AssetDetailsWindow()
{
    // Covers a window deleted without Close. After a Close this second Leave finds nothing to
    // remove and does no harm.
    Leave();
}

void AssetDetailsWindow::Leave()
{
    auto& windows = OpenWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void AssetDetailsWindow::Close()
{
    // Leaves the list before the base closes, so ShowForAsset makes a new window from here on
    // instead of returning one that is going away.
    Leave();
    UIWindow::Close();
}

void AssetDetailsWindow::Refresh()
{
    KOBAssetInfo info;
    // When the record can't be read, the name, author and description become empty and both
    // buttons are disabled. The KUID and the thumbnail are still set from m_asset.
    const bool known = KOBGetAssetInfo(m_asset, info, -3);
    m_nameText = known ? std::string(info.name.View()) : std::string();
    m_authorText = known ? std::string(info.authorName.TextOrEmpty()) : std::string();
    // The description is read from the asset's config, not from the info record, and only for a
    // known asset.
    m_descriptionText =
        known ? std::string(KOBGetAssetConfig(m_asset).GetString(Zel::PString("description")).TextOrEmpty()) : "";
    m_name->SetText(CX(m_nameText));
    m_author->SetText(CX(m_authorText));
    m_kuid->SetText(CXString(m_asset.ToString().TextOrEmpty()));
    m_description->SetText(CX(m_descriptionText));
    m_description->SetEditable(false);
    if (m_nameText.empty()) {
        m_title = Localised("$cm_asset_panel");
    } else {
        m_title = Localised("$cm_asset_panel_with_name");
        // The search goes on after the inserted name, so a name that itself contains "$(NAME)" is
        // not expanded again. The 7 is the length of that placeholder and must change with it.
        for (size_t at = m_title.find("$(NAME)"); at != std::string::npos; at = m_title.find("$(NAME)", at + m_nameText.size()))
            m_title.replace(at, 7, m_nameText);
    }
    SetText(CX(m_title));
    // Offered by the service and without files here (installed or being
    // edited), and only while the program has a download manager.
    m_download->SetEnabled(known && info.IsOnTessary() && !info.IsLocal() &&
                           !(info.status[1] & KOBAssetInfo::kOpenForEdit) && ContentDownloadServices::IsAvailable());
    // Editing depends on the permit bit of the third status word alone. The download rule above
    // tests other properties, so both buttons can be off together.
    m_edit->SetEnabled(known && (info.status[2] & KOBAssetInfo::kPermitEdit) != 0);
    m_thumbnail->SetAsset(m_asset, HolvarContentImages::kThumbnailKind);
}

std::string AssetDetailsWindow::NameText() const
{
    return m_nameText;
}

std::string AssetDetailsWindow::AuthorText() const
{
    return m_authorText;
}

std::string AssetDetailsWindow::DescriptionText() const
{
    return m_descriptionText;
}

bool AssetDetailsWindow::CanDownload() const
{
    return m_download && m_download->IsEnabled();
}

bool AssetDetailsWindow::CanEdit() const
{
    return m_edit && m_edit->IsEnabled();
}

void AssetDetailsWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && message.Subject() == m_download) {
        result = ContentDownloadServices::StartDownload({m_asset}) ? CXResultOK : CXResultWrongState;
        return;
    }
    if (message.Is("click") && message.Subject() == m_edit) {
        KOBAssetHandle handle;
        CXAutoReference<HolvarAssetAccessor> files;
        if (KOBAssetHandle::Open(handle, m_asset, kKOBOpenForEdit, nullptr))
            files = handle.GetAccessor();
        CXString folder;
        // The null test must come first, since files stays null when the asset can't be opened.
        // All three failures give the same result and leave the window open.
        if (!files || !files->GetNativePath(folder, CXString()) || folder.IsEmpty()) {
            result = CXResultWrongKind;
            return;
        }
        ResultsLog log;
        if (!ContentAssetServices::Get().ShowFolder(folder, log)) {
            result = CXResultFailed;
            return;
        }
        // Reached only after the folder has been shown. On a failure the window stays, so the user
        // can try again.
        RaiseMessage("Close");
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}
