/*
 * Keeps the user's list of picked assets and routes a chosen asset to the editor tab that can
 * place it. Both parts read names and categories through SearchPanelAssets, whose index-backed
 * version locks the index around each record lookup. The list lives in memory between Load and
 * Save, and Drop, RemoveSelected and SortByName change only that copy, so a caller must Save to
 * keep a change.
 */
#include "search/SearchPickList.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

#include <algorithm>
#include <cstdio>

bool SearchPanelIndexAssets::GetAssetInfo(const KUID& kuid, std::string& name, std::string& categories)
{
    // The strings are copied out while the lock is held; after the unlock the record pointer is
    // only compared with null, never followed. For an unknown asset both outputs keep their old
    // values.
    m_index.LockIndex();
    const AssetIndexRec* record = m_index.FindRecordIfIndexLockHeld(kuid);
    if (record != nullptr) {
        name = std::string(record->name.View());
        categories = std::string(record->kindCodes.View());
    }
    m_index.UnlockIndex();
    return record != nullptr;
}

TagContainer SearchPanelIndexAssets::GetSettingsSection(const char* section)
{
    return m_index.GetSettingsSection(section);
}

void SearchPanelIndexAssets::SetSettingsSection(const char* section, TagContainer container)
{
    m_index.SetSettingsSection(section, std::move(container));
}

bool ChooseSearchPanelAsset(const KUID& kuid, SearchPanelAssets& assets, SearchPanelEditor& editor)
{
    struct Choice
    {
        const char* pattern;
        int32_t tab;
        int32_t tool;
    };
    static constexpr Choice kChoices[] = {
        {"TX;ENV;GRND", 2, 17}, // ground painting
        {"BD|FIXD|VE|SCEN", 3, 21}, // objects
        {"SPLN", 4, 28}, // splines
        {"TK", 5, 43}, // track
        {"TO", 6, 61}, // trackside
        {"TR;TV", 11, 96}, // trains
        // A ground brush becomes the topology tab's: the height tools stamp its image.
        {"BRSH", 1, 10},
    };
    std::string name;
    std::string categories;
    if (kuid.IsNull() || !assets.GetAssetInfo(kuid, name, categories))
        return false;
    // Row order is precedence: categories that match both "SPLN" and "TK" select tab 4, tool 28,
    // and the later row is never tried.
    for (const Choice& choice : kChoices) {
        if (KOBMatchListFilter(categories, choice.pattern)) {
            editor.SelectTool(choice.tab, choice.tool);
            editor.SetTabAsset(choice.tab, kuid);
            return true;
        }
    }
    return false;
}

void SearchPickList::Load(SearchPanelAssets& assets)
{
    m_entries.clear();
    m_selected = -1;
    const TagContainer section = assets.GetSettingsSection(kSection);
    if (!section.IsAssigned())
        return;
    // With tags "0", "1" and "3" present, the walk stops at "2" and "3" is not read.
    for (unsigned i = 0;; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%u", i);
        const KUID kuid = section.GetAsKUID(Zel::PString(tag), KUID());
        if (kuid.IsNull())
            break;
        std::string name;
        std::string categories;
        if (assets.GetAssetInfo(kuid, name, categories))
            m_entries.push_back({name, kuid});
    }
}

void SearchPickList::Save(SearchPanelAssets& assets) const
{
    // Numbering afresh from 0 leaves no gap at which Load would stop early.
    TagContainer section = TagContainer::MakeNew();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%zu", i);
        section.SetKUID(Zel::PString(tag), m_entries[i].kuid);
    }
    assets.SetSettingsSection(kSection, std::move(section));
}

bool SearchPickList::Drop(const KUID& kuid, SearchPanelAssets& assets)
{
    // The search runs before the lookup, so a listed asset is selected without asking the
    // database.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].kuid == kuid) {
            m_selected = int32_t(i);
            return false;
        }
    }
    std::string name;
    std::string categories;
    if (kuid.IsNull() || !assets.GetAssetInfo(kuid, name, categories))
        return false;
    m_entries.push_back({name, kuid});
    m_selected = int32_t(m_entries.size() - 1);
    return true;
}

bool SearchPickList::RemoveSelected()
{
    if (m_selected < 0 || size_t(m_selected) >= m_entries.size())
        return false;
    m_entries.erase(m_entries.begin() + m_selected);
    m_selected = -1;
    return true;
}

void SearchPickList::SortByName(bool ascending)
{
    // Descending order swaps the operands instead of negating the result, which keeps the
    // comparison strict for equal names; those stay in their previous order either way.
    std::stable_sort(m_entries.begin(), m_entries.end(), [ascending](const Entry& a, const Entry& b) {
        return ascending ? a.name < b.name : b.name < a.name;
    });
    m_selected = -1;
}
