/*
 * Works out the entries of the asset menu in two steps. Summarise reduces the records to a few
 * flags, and Build turns those flags into an ordered list of commands, each with a text key and an
 * enabled state. Build sees nothing but the Summary, so a new condition on the records has to be
 * gathered in Summarise first.
 */
#include "list/HolvarContentMenu.h"

#include "restrictions/KOBAssetInfo.h"

namespace {

// Compares whole items, case and spaces included, so "RT" is found in "SS;RT" but not in "ART". An
// empty list counts as one empty item and matches no real code.
bool HasCode(const std::string& list, const char* code)
{
    // Codes are ';'-separated.
    size_t start = 0;
    // The start may equal the size: after the ';' that ends "RT;" it is 3, where substr still
    // yields an empty item, while a start beyond the size would throw.
    while (start <= list.size()) {
        const size_t end = list.find(';', start);
        const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (item == code)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

// The selected count is kept apart from the records, so a selection whose records could not be
// read still counts as one. The flags are or-ed together: a single matching record sets a flag for
// the whole selection. The categories come from the first record alone.
HolvarContentMenu::Summary HolvarContentMenu::Summarise(size_t selected, const std::vector<KOBAssetInfo>& records,
                                                        int32_t localUser)
{
    Summary s;
    s.anySelected = selected > 0;
    s.recordsRead = !records.empty();
    s.recordCount = records.size();
    if (!records.empty())
        s.firstCategories = std::string(records.front().categoryClass.View());
    for (const KOBAssetInfo& r : records) {
        const bool local = r.IsLocal();
        const bool builtIn = r.IsBuiltIn();
        const bool tsy = r.IsOnTessary();
        s.notBuiltIn |= !builtIn;
        // A localUser of -2 never matches as owner, even if a record's user id is -2 as well.
        s.ownUpload |= local && !tsy && localUser != -2 && r.kuid.userId == localUser;
        s.anyInstalled |= local;
        s.anyOpenForEdit |= (r.status[1] & KOBAssetInfo::kOpenForEdit) != 0;
        s.anyDisabled |= local && !(r.flagsE & KOBAssetInfo::kEnabled);
        // True for an installed asset that is not built in, and for one neither installed nor on
        // the Tessary; an asset merely available there has nothing local to delete.
        s.deletable |= (local && !builtIn) || (!local && !tsy);
        s.anyModified |= r.IsLocallyModified();
    }
    return s;
}

std::vector<HolvarContentMenu::Entry> HolvarContentMenu::Build(const Summary& s)
{
    std::vector<Entry> entries;
    // The first argument decides whether the entry appears at all, the last whether it is enabled.
    // The order of the calls is the order of the menu. A "-" entry is a separator and carries a
    // null key.
    auto add = [&](bool added, const char* command, const char* key, bool enabled) {
        if (added)
            entries.push_back(Entry{command, key, enabled});
    };
    const bool any = s.anySelected;
    add(any, "edit-copy", "$holvarcontent_contentmenu_copy_details", true);
    add(true, "edit-select-all", "$holvarcontent_contentmenu_select_all", true);
    add(true, "-", nullptr, true);
    add(any, "context-get-asset-info", "$holvarcontent_contentmenu_get_info", true);
    add(any, "context-download-asset", "$holvarcontent_contentmenu_download", s.notBuiltIn);
    add(any, "context-upload-asset-to-tsy", "$holvarcontent_contentmenu_upload_to_tsy", s.ownUpload);
    add(any, "context-export-asset-to-cdp", "$holvarcontent_contentmenu_export_to_cdp", s.anyInstalled);
    add(any, "context-duplicate-asset", "$holvarcontent_contentmenu_duplicate_win", s.anyInstalled);
    add(any, "context-generate-thumbnails", "$cm_menu_mainlist_generate_thumbs", s.anyInstalled);
    add(any, "-", nullptr, true);
    // Exactly one of this pair is enabled. With one disabled and one enabled asset selected,
    // anyDisabled is true, so enabling is offered and disabling is not.
    add(any, "context-enable-asset", "$holvarcontent_contentmenu_enable", s.anyDisabled);
    add(any, "context-disable-asset", "$holvarcontent_contentmenu_disable", !s.anyDisabled);
    add(any, "context-delete-asset", "$holvarcontent_contentmenu_delete", s.deletable);
    add(any, "-", nullptr, true);
    add(any, "context-open-asset-for-editing", "$holvarcontent_contentmenu_open_for_editing", s.anyInstalled);
    add(any, "context-revert-asset-unsubmitted-edits", "$holvarcontent_contentmenu_revert_unsubmitted_edits",
        s.anyOpenForEdit);
    add(any, "context-revert-asset-if-unchanged", "$holvarcontent_contentmenu_revert_if_unchanged", s.anyOpenForEdit);
    add(any, "context-revert-asset-to-original", "$holvarcontent_contentmenu_revert_to_original",
        s.anyOpenForEdit || s.anyModified);
    add(any, "-", nullptr, true);
    add(any, "context-submit-asset-edits", "$holvarcontent_contentmenu_submit_edits", s.anyOpenForEdit);
    add(any, "-", nullptr, true);
    add(any, "context-edit-asset-in-finder", "$holvarcontent_contentmenu_edit_in_explorer", s.anyInstalled);
    add(any, "context-edit-asset-config-file", "$holvarcontent_contentmenu_edit_config_file_text", s.anyInstalled);
    add(any, "context-edit-asset-primary-script", "$holvarcontent_contentmenu_edit_primary_script", s.anyInstalled);
    add(any, "-", nullptr, true);
    add(any, "context-view-asset-errors", "$holvarcontent_contentmenu_view_errors_and_warnings", s.anyInstalled);
    add(any, "context-view-asset-dependencies", "$holvarcontent_contentmenu_view_dependencies", s.anyInstalled);
    add(any, "context-view-asset-dependencies-recursive", "$holvarcontent_contentmenu_view_dependencies_full",
        s.anyInstalled);
    add(any, "context-view-asset-dependants", "$holvarcontent_contentmenu_view_dependants", s.anyInstalled);
    add(any, "context-view-asset-versions", "$holvarcontent_contentmenu_view_asset_versions", true);
    add(any, "context-view-asset-in-new-window", "$holvarcontent_contentmenu_view_assets_in_new_window", true);
    // With a single record, anyInstalled and firstCategories both describe that same asset, so the
    // tests below cannot mix facts from different assets.
    const bool one = s.recordCount == 1 && s.anyInstalled;
    const bool routeOrSession = HasCode(s.firstCategories, "RT") || HasCode(s.firstCategories, "SS");
    // These last three depend on records having been read, not on the selection, and are left out
    // without them. A lone installed asset with "RT" or "SS" enables all three, one with just "SG"
    // the last two, and any other the last alone.
    add(s.recordsRead, "context-edit-asset-in-planner", "$holvarcontent_contentmenu_edit_asset_in_planner",
        one && routeOrSession);
    add(s.recordsRead, "context-open-asset-in-driver", "$holvarcontent_contentmenu_open_asset_in_driver",
        one && (routeOrSession || HasCode(s.firstCategories, "SG")));
    add(s.recordsRead, "context-view-asset-in-game", "$holvarcontent_contentmenu_view_asset_in_game", one);
    return entries;
}
