#pragma once

#include "search/DlgSearchPanel.h"

class AssetIndex;
class WorldEditor;

// What the search panel asks of the application around the editor: the
// global clock, the asset lists' refresh, message boxes, the editor's named
// commands, its camera bookmarks and the keyboard focus.
class SearchPanelHost
{
public:
    virtual ~SearchPanelHost() = default;
    virtual double Now() = 0;
    virtual void RefreshAssetLists() = 0;
    virtual void ShowMessage(const std::string& text, int32_t style) = 0;
    virtual void RunEditorCommand(const char* command) = 0;
    virtual bool IsBookmarkSet(int32_t bookmark) = 0;
    virtual void Bookmark(int32_t bookmark, SearchPanelServices::BookmarkOp op) = 0;
    virtual void FocusEditorLayer() = 0;
};

// The search panel's services over the editor module and the asset index:
// choosing an asset selects its tab's tool on the module and gives the tab
// the asset, the current tab's asset is the module's, and assets' names,
// categories and the user settings sections come from the index. The rest
// goes to the host.
//
// UI thread only, as the panel.
class EditorSearchPanelServices : public SearchPanelServices, public SearchPanelEditor
{
public:
    EditorSearchPanelServices(WorldEditor& editor, AssetIndex& index, SearchPanelHost& host)
        : m_editor(editor), m_assets(index), m_host(host)
    {
    }

    // The asset side.
    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override
    {
        return m_assets.GetAssetInfo(kuid, name, categories);
    }
    TagContainer GetSettingsSection(const char* section) override { return m_assets.GetSettingsSection(section); }
    void SetSettingsSection(const char* section, TagContainer container) override
    {
        m_assets.SetSettingsSection(section, container);
    }

    // The editor side.
    void SelectTool(int32_t tab, int32_t tool) override;
    void SetTabAsset(int32_t tab, const KUID& kuid) override;
    KUID GetCurrentTabAsset() override;

    double Now() override { return m_host.Now(); }
    void RefreshAssetLists() override { m_host.RefreshAssetLists(); }
    void ShowMessage(const std::string& text, int32_t style) override { m_host.ShowMessage(text, style); }
    void RunEditorCommand(const char* command) override { m_host.RunEditorCommand(command); }
    bool IsBookmarkSet(int32_t bookmark) override { return m_host.IsBookmarkSet(bookmark); }
    void Bookmark(int32_t bookmark, BookmarkOp op) override { m_host.Bookmark(bookmark, op); }
    void FocusEditorLayer() override { m_host.FocusEditorLayer(); }

private:
    WorldEditor& m_editor;
    SearchPanelIndexAssets m_assets;
    SearchPanelHost& m_host;
};
