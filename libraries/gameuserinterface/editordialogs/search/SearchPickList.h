#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <string>
#include <vector>

class AssetIndex;

// What the pick list and the asset choice need of the asset database: an
// asset's display name and category list, and the user settings sections.
class SearchPanelAssets
{
public:
    virtual ~SearchPanelAssets() = default;
    // False for an asset the database does not know.
    virtual bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) = 0;
    virtual TagContainer GetSettingsSection(const char* section) = 0;
    virtual void SetSettingsSection(const char* section, TagContainer container) = 0;
};

// The seam over an asset index (its records and its user settings).
class SearchPanelIndexAssets : public SearchPanelAssets
{
public:
    explicit SearchPanelIndexAssets(AssetIndex& index) : m_index(index) {}
    bool GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories) override;
    TagContainer GetSettingsSection(const char* section) override;
    void SetSettingsSection(const char* section, TagContainer container) override;

private:
    AssetIndex& m_index;
};

// What choosing an asset needs of the editor: select a tab's tool, then give
// the tab the asset.
class SearchPanelEditor
{
public:
    virtual ~SearchPanelEditor() = default;
    virtual void SelectTool(int32_t tab, int32_t tool) = 0;
    virtual void SetTabAsset(int32_t tab, const KUID& kuid) = 0;
};

// Selects the tool that places the asset (ground textures, objects, splines,
// track, trackside, trains, by the first matching category pattern) and
// gives it the asset. False for an unknown asset or a category none of them
// places.
bool ChooseSearchPanelAsset(const KUID& kuid, SearchPanelAssets& assets, SearchPanelEditor& editor);

// The pick list's entries, kept in the settings section "picklist" as tags
// "0", "1", ... holding the KUIDs in list order.
class SearchPickList
{
public:
    static constexpr const char* kSection = "picklist";

    struct Entry
    {
        std::string name;
        KUID kuid;
    };

    // Entries from the settings; KUIDs of unknown assets are skipped (and so
    // not written back), the walk ends at the first tag without a KUID.
    void Load(SearchPanelAssets& assets);
    void Save(SearchPanelAssets& assets) const;
    // A dropped asset: selected when already listed, else appended and
    // selected. False when it was listed already or is unknown.
    bool Drop(const KUID& kuid, SearchPanelAssets& assets);
    // Backspace or Delete with the list focused, or the entry dragged out.
    bool RemoveSelected();
    void Select(int32_t index) { m_selected = index >= 0 && size_t(index) < m_entries.size() ? index : -1; }
    void SortByName(bool ascending);

    const std::vector<Entry>& Entries() const { return m_entries; }
    int32_t Selected() const { return m_selected; }

private:
    std::vector<Entry> m_entries;
    int32_t m_selected = -1;
};
