#include "menus/AppMenus.h"

namespace {

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

std::string AppMenuDisplayText(const std::string& text, uint32_t accelerator)
{
    std::string shown;
    shown.reserve(text.size() + 16);
    for (const char c : text)
        shown.push_back(static_cast<unsigned char>(c) < 32 ? ' ' : c);
    if (accelerator != 0 && (accelerator & kAccelHidden) == 0) {
        shown += "\tCtrl+";
        if (accelerator & kAccelShift)
            shown += "Shift+";
        if (accelerator & kAccelAlt)
            shown += "Alt+";
        AppendUtf8(shown, accelerator & 0xFFFF);
    }
    return shown;
}

bool AppMenuIsSeparator(const AppMenuItem& item)
{
    return AppMenuDisplayText(item.text, item.accelerator) == "-";
}

AppMenu* AppMenuBar::FindMenu(const std::string& title)
{
    for (AppMenu& menu : m_menus)
        if (menu.title == title)
            return &menu;
    return nullptr;
}

void AppMenuBar::SetItemChecked(const std::string& message, bool checked)
{
    for (AppMenu& menu : m_menus)
        for (AppMenuItem& item : menu.items)
            if (item.message == message) {
                item.checked = checked;
                return;
            }
}

bool AppMenuBar::SelectItem(const AppMenu& menu, uint32_t position) const
{
    if (!m_handler)
        return false;
    // Position 0 wraps to an index out of range, as a menu command would.
    const uint32_t index = position - 1;
    if (index < menu.items.size() && !menu.items[index].message.empty())
        return m_handler(menu.items[index].message, static_cast<int32_t>(index));
    return m_handler("menu-select", static_cast<int32_t>(index));
}

bool AppMenuBar::TranslateAccelerator(const AppKeyPress& key, bool frontWindowHidesMenuBar) const
{
    if (!key.keyDown || !key.ctrl || frontWindowHidesMenuBar)
        return false;
    const uint32_t word = key.keyCode | (key.shift ? kAccelShift : 0u) | (key.alt ? kAccelAlt : 0u);
    for (const AppMenu& menu : m_menus) {
        for (size_t i = 0; i < menu.items.size(); ++i) {
            const AppMenuItem& item = menu.items[i];
            // A hidden accelerator carries bit 18, so it never equals a key word.
            if (item.accelerator == word && item.enabled)
                return SelectItem(menu, static_cast<uint32_t>(i + 1));
        }
    }
    return false;
}

std::vector<AppMenu> AppBuildApplicationMenus(bool developerTools,
                                              const std::function<std::string(const std::string&)>& localise)
{
    auto text = [&](const char* key) { return localise ? localise(key) : std::string(key); };
    auto item = [&](const char* key, const char* message, uint32_t accelerator = 0) {
        AppMenuItem made;
        made.text = text(key);
        made.message = message;
        made.accelerator = accelerator;
        return made;
    };
    auto separator = [] {
        AppMenuItem made;
        made.text = "-";
        return made;
    };

    std::vector<AppMenu> menus(3);
    AppMenu& file = menus[0];
    file.title = text("$lnch_file_menu");
    file.items = {item("$lnch_launch_launcher", "new-launch-window"),
                  item("$lnch_launch_content", "new-content-window", 'N'),
                  item("$lnch_close_window", "close-window", 'W'),
                  separator(),
                  item("$lnch_launch_docs_pdf", "view-pdf-documentation"),
                  item("$lnch_launch_docs_online", "view-online-documentation"),
                  item("$lnch_launch_credits", "view-credits"),
                  separator(),
                  item("$lnch_launch_tinyholvar", "launch-game", 'R'),
                  item("$lnch_launch_testtrack", "launch-testtrack"),
                  item("$lnch_launch_tutorials", "launch-tutorials"),
                  item("$lnch_launch_import_content_file", "import-content-file"),
                  item("$lnch_launch_import_content_folder", "import-content")};

    AppMenu& edit = menus[1];
    edit.title = text("$gamemain_edit_title");
    edit.items = {item("$gamemain_edit_undo", "edit-undo", 'Z'),
                  separator(),
                  item("$gamemain_edit_cut", "edit-cut", 'X'),
                  item("$gamemain_edit_copy", "edit-copy", 'C'),
                  item("$gamemain_edit_paste", "edit-paste", 'V'),
                  item("$gamemain_edit_clear", "edit-clear"),
                  item("$gamemain_edit_selectall", "edit-select-all", 'A')};

    AppMenu& developer = menus[2];
    developer.title = text("$gamemain_developer_title");
    auto& dev = developer.items;
    dev.push_back(item("$gamemain_developer_new_content", "create-new-content", kAccelShift | 'N'));
    dev.push_back(separator());
    if (developerTools)
        dev.push_back(item("$gamemain_developer_run_holvarutil_command", "developer-run-holvarutil-command"));
    dev.push_back(item("$gamemain_developer_rebuild_database", "rebuild-database"));
    dev.push_back(separator());
    dev.push_back(item("$gamemain_developer_show_warnings_and_diagnostics", "toggle-view-warnings"));
    dev.push_back(separator());
    dev.push_back(item("$gamemain_developer_show_logs", "developer-show-logs"));
    dev.push_back(item("$gamemain_developer_clear_logs", "developer-clear-logs"));
    dev.push_back(item("$gamemain_developer_show_profiler", "developer-show-profiler"));
    dev.push_back(item("$gamemain_developer_clear_profiler", "developer-clear-profiler"));
    if (developerTools) {
        dev.push_back(item("$gamemain_developer_show_script_debugger", "developer-show-script-debugger"));
        dev.push_back(item("$gamemain_developer_show_render_buffers", "developer-show-render-buffers"));
        dev.push_back(item("$gamemain_developer_show_post_processing_settings", "developer-show-post-processing-settings"));
        dev.push_back(separator());
        dev.push_back(item("$gamemain_developer_suspend_loading", "developer-suspend-loading"));
        dev.push_back(item("$gamemain_developer_hide_ingame_ui", "developer-hide-ingame-ui"));
    }
    return menus;
}

std::atomic<bool> AppDeveloperSwitches::s_suspendLoading{false};
std::atomic<bool> AppDeveloperSwitches::s_hideInGameUI{false};

bool AppDeveloperSwitches::Toggle(const std::string& message, AppMenuBar& menus)
{
    std::atomic<bool>* target = nullptr;
    if (message == "developer-suspend-loading")
        target = &s_suspendLoading;
    else if (message == "developer-hide-ingame-ui")
        target = &s_hideInGameUI;
    else
        return false;
    const bool now = !target->load();
    target->store(now);
    menus.SetItemChecked(message, now);
    return true;
}

void AppDeveloperSwitches::ResetForTests()
{
    s_suspendLoading.store(false);
    s_hideInGameUI.store(false);
}
