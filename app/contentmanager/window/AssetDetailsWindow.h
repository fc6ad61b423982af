#pragma once

#include "kuid/KUID.h"
#include "toplevel/UIWindow.h"

#include <string>
#include <vector>

class UICageStaticText;
class UIEditTextControl;
class UIHolvarThumbnail;
class UIPushButton;

// One asset's details in a small window of their own: name, KUID, author,
// description and thumbnail, with the download and edit-in-the-file-manager
// actions.
// At most one window per KUID: asking again returns the open one.
class AssetDetailsWindow : public UIWindow
{
public:
    // Null for the null KUID.
    static AssetDetailsWindow* ShowForAsset(const KUID& asset);
    static AssetDetailsWindow* ShowForFirstSelected(const std::vector<KUID>& assets);
    // Every open details window re-reads its asset (after a database change).
    static void RefreshAll();
    // The same from the message loop: each window is asked by a posted window
    // message (for callers inside the main thread's task step).
    static void RequestRefreshAll();
    static size_t OpenCount();

    explicit AssetDetailsWindow(const KUID& asset);
    ~AssetDetailsWindow() override;

    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Refresh();

    const KUID& Asset() const { return m_asset; }
    std::string NameText() const;
    std::string AuthorText() const;
    std::string DescriptionText() const;
    std::string TitleText() const { return m_title; }
    bool CanDownload() const;
    bool CanEdit() const;
    UIHolvarThumbnail* Thumbnail() const { return m_thumbnail; }

private:
    void Leave();

    KUID m_asset;
    std::string m_title;
    UICageStaticText* m_name = nullptr;
    UICageStaticText* m_kuid = nullptr;
    UICageStaticText* m_author = nullptr;
    UIEditTextControl* m_description = nullptr;
    UIPushButton* m_download = nullptr;
    UIPushButton* m_edit = nullptr;
    UIHolvarThumbnail* m_thumbnail = nullptr;
    std::string m_nameText;
    std::string m_authorText;
    std::string m_descriptionText;
};
