#pragma once

#include "assetdetails/AssetDetailsRules.h"
#include "dialogwindows/LayoutDialogWindow.h"

#include "kuid/KUID.h"
#include "net/CXURL.h"

#include <memory>
#include <string>
#include <vector>

class DlgMsgBox;
class DownloadTaskSource;
class IDownloadList;

// What the asset details window needs of the world: the content database's
// descriptions and authors, and the menu bar that keeps minimised windows.
class AssetDetailsServices
{
public:
    virtual ~AssetDetailsServices() = default;
    // The asset's description; the "$cm_status_downloading_desc" text while
    // the database still fetches it.
    virtual std::string GetDescription(const KUID& kuid) = 0;
    // The user name of the KUID's author (empty when unknown).
    virtual std::string GetAuthorName(const KUID& kuid) = 0;
    // Hides the window with a button for it on the menu bar.
    virtual void Minimise(LayoutDialogWindow& window) = 0;
    // Removes the window's menu bar button, showing it again.
    virtual void Restore(LayoutDialogWindow& window) = 0;
};

// The asset details window over "Interface/AssetDetailsDlg.txt": the
// download list ("LIST", made here, growing with the window), the selected
// entry's name ("NAME"), author ("AUTH"), picture ("THMB": the asset image
// IElement::SetAssetImage resolves, hidden without one) and description ("DESC", a
// description's item list as " -" lines, a store item's payware text), the
// list's state line ("DLSE") and "DWN1" (download, stop or retry the
// selection), "DWNA" (download or stop all) and "CNCL" (minimise while
// anything downloads, else close), relabelled after every action.
//
// Closing has two stages: while downloads run a close asks whether to stop
// them (one prompt at a time; No leaves them running); an idle close closes
// the list and waits a pass of its worker, and the list's last draw, once its
// worker has ended, closes the window.
//
// Threads: the world-state thread; the list's worker is its own.
class DlgAssetDetailsWindow : public LayoutDialogWindow
{
public:
    struct Asset
    {
        std::string name;
        KUID kuid;
        bool downloadable = true;
    };

    // The list's tasks come from the source (the installed one when null).
    DlgAssetDetailsWindow(UIWindowSystem* system, AssetDetailsServices& services,
                          DownloadTaskSource* source = nullptr);
    ~DlgAssetDetailsWindow() override;

    // Adds the known assets (the caller skips those without info), resets
    // the window, restores and activates it; true when any was added. With
    // a KUID to select, that entry becomes current.
    bool ShowAssets(const std::vector<Asset>& assets, const KUID* select = nullptr);
    // A store item: a name and its web address; false when the list refuses
    // it (a duplicate, or the list closing).
    bool ShowStoreItem(const std::string& name, const CXURL& url);

    IDownloadList& GetList() { return *m_list; }
    // Expires when the window is destroyed.
    std::weak_ptr<DlgAssetDetailsWindow*> AliveToken() const { return m_alive; }
    // Asked before the window system closes: false while a prompt is open,
    // or while downloads run (then the prompt opens).
    bool QueryClose() override;
    bool IsPromptPending() const { return m_prompt != nullptr; }

    void Close() override;
    void UpdateFrame() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    void Reset();
    void Relabel();
    void OnSelectionChanged();
    void UpdateDescription();
    void CloseList();
    void SetLabel(const char* id, const AssetDetails::Button& button);
    std::string AuthorOfSelection() const;

    AssetDetailsServices& m_services;
    UIWindowSystem* m_system;
    IDownloadList* m_list = nullptr; // a child of the layer, which deletes it
    DlgMsgBox* m_prompt = nullptr;   // the open stop prompt (its window's)
    bool m_descriptionFinal = false;
    // Expires with the window, so a prompt answered later finds it gone.
    std::shared_ptr<DlgAssetDetailsWindow*> m_alive;
};
