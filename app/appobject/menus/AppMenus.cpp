/*
 * Builds the application's File, Edit and Developer menus from tables of text key, message name
 * and accelerator, and keeps two developer switches. A menu item does nothing itself: it carries a
 * message name for the owner. Toggle uses those same names to pick a switch and to find the item
 * whose tick must match, so a name changed in a table has to change in Toggle too.
 */
#include "menus/AppMenus.h"

AppMenuList AppBuildApplicationMenus(CXMessageTarget* owner, bool developerTools,
                                     const std::function<std::string(const std::string&)>& localise)
{
    // Without a localiser the "$" key itself becomes the visible text.
    auto text = [&](const char* key) { return CXString((localise ? localise(key) : std::string(key)).c_str()); };
    struct Row
    {
        const char* key; // null: a separator
        const char* message;
        uint32_t accelerator;
    };
    // Makes one menu: rows in table order, then the title, then the menu-bar role. A row with a
    // null key turns into a "-" item with an empty message, and its other fields are not read.
    auto build = [&](const char* title, const std::vector<Row>& rows) {
        auto menu = std::make_unique<CXMenu>(owner);
        for (const Row& row : rows) {
            if (row.key)
                menu->AddItem(text(row.key), CXString(row.message), row.accelerator);
            else
                menu->AddItem(CXString("-"), CXString());
        }
        menu->SetTitle(text(title));
        menu->SetMenuBarRole();
        return menu;
    };
    const Row separator{nullptr, nullptr, 0};

    AppMenuList menus;
    menus.push_back(build("$lnch_file_menu",
                          {{"$lnch_launch_launcher", "new-launch-window", 0},
                           {"$lnch_launch_content", "new-content-window", 'N'},
                           {"$lnch_close_window", "close-window", 'W'},
                           separator,
                           {"$lnch_launch_docs_pdf", "view-pdf-documentation", 0},
                           {"$lnch_launch_docs_online", "view-online-documentation", 0},
                           {"$lnch_launch_credits", "view-credits", 0},
                           separator,
                           {"$lnch_launch_tinyholvar", "launch-game", 'R'},
                           {"$lnch_launch_testtrack", "launch-testtrack", 0},
                           {"$lnch_launch_tutorials", "launch-tutorials", 0},
                           {"$lnch_launch_import_content_file", "import-content-file", 0},
                           {"$lnch_launch_import_content_folder", "import-content", 0}}));

    menus.push_back(build("$gamemain_edit_title",
                          {{"$gamemain_edit_undo", "edit-undo", 'Z'},
                           separator,
                           {"$gamemain_edit_cut", "edit-cut", 'X'},
                           {"$gamemain_edit_copy", "edit-copy", 'C'},
                           {"$gamemain_edit_paste", "edit-paste", 'V'},
                           {"$gamemain_edit_clear", "edit-clear", 0},
                           {"$gamemain_edit_selectall", "edit-select-all", 'A'}}));

    // Filled step by step because some rows depend on developerTools: 10 rows without it, 17 with
    // it, separators included.
    std::vector<Row> dev;
    // The shift flag keeps this apart from the plain 'N' of "new-content-window" in the File menu.
    dev.push_back({"$gamemain_developer_new_content", "create-new-content", kCXMenuAccelShift | 'N'});
    dev.push_back(separator);
    if (developerTools)
        dev.push_back({"$gamemain_developer_run_holvarutil_command", "developer-run-holvarutil-command", 0});
    dev.push_back({"$gamemain_developer_rebuild_database", "rebuild-database", 0});
    dev.push_back(separator);
    dev.push_back({"$gamemain_developer_show_warnings_and_diagnostics", "toggle-view-warnings", 0});
    dev.push_back(separator);
    dev.push_back({"$gamemain_developer_show_logs", "developer-show-logs", 0});
    dev.push_back({"$gamemain_developer_clear_logs", "developer-clear-logs", 0});
    dev.push_back({"$gamemain_developer_show_profiler", "developer-show-profiler", 0});
    dev.push_back({"$gamemain_developer_clear_profiler", "developer-clear-profiler", 0});
    // Without these rows the two switches have no menu item, yet Toggle still flips them when
    // their message arrives.
    if (developerTools) {
        dev.push_back({"$gamemain_developer_show_script_debugger", "developer-show-script-debugger", 0});
        dev.push_back({"$gamemain_developer_show_render_buffers", "developer-show-render-buffers", 0});
        dev.push_back({"$gamemain_developer_show_post_processing_settings", "developer-show-post-processing-settings", 0});
        dev.push_back(separator);
        dev.push_back({"$gamemain_developer_suspend_loading", "developer-suspend-loading", 0});
        dev.push_back({"$gamemain_developer_hide_ingame_ui", "developer-hide-ingame-ui", 0});
    }
    menus.push_back(build("$gamemain_developer_title", dev));
    return menus;
}

// Both switches start off in each run; nothing here stores them.
std::atomic<bool> AppDeveloperSwitches::s_suspendLoading{false};
std::atomic<bool> AppDeveloperSwitches::s_hideInGameUI{false};

bool AppDeveloperSwitches::Toggle(const std::string& message, const AppMenuList& menus)
{
    // Stays null for no known message: an unknown one returns before any switch or tick is
    // touched.
    std::atomic<bool>* target = nullptr;
    if (message == "developer-suspend-loading")
        target = &s_suspendLoading;
    else if (message == "developer-hide-ingame-ui")
        target = &s_hideInGameUI;
    else
        return false;
    // Load and store are two separate steps, so two threads toggling at once could lose a flip.
    // This relies on the main thread being the only writer.
    const bool now = !target->load();
    target->store(now);
    const CXString name(message.c_str());
    // The tick is set from the new value rather than flipped, so it cannot drift from the switch.
    // From off, the first call stores true and ticks the item, the second stores false and clears
    // it. The search ends at the first menu that has the message; when none has it, the switch has
    // still changed and the answer is true.
    for (const auto& menu : menus) {
        if (menu->FindItemByMessage(name) >= 0) {
            menu->SetItemChecked(name, now);
            break;
        }
    }
    return true;
}

void AppDeveloperSwitches::ResetForTests()
{
    // Ticks in menus already built are left alone, so a test that checks them should build new
    // menus.
    s_suspendLoading.store(false);
    s_hideInGameUI.store(false);
}
