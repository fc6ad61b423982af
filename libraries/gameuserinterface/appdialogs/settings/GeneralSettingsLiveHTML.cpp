/*
 * Keeps a working copy of the general settings and draws it as an HTML page. LoadSettings fills
 * m_values, BuildPage turns them into check box links, and OnLink flips a value and draws the page
 * again. The services see no change until SaveSettings runs. The account's name and password wait
 * in the same way, with m_accountChanged telling whether there is anything to store.
 */
#include "settings/GeneralSettingsLiveHTML.h"

#include "settings/HTMLText.h"

// A row's position is its index in m_values, and other code relies on it: BuildPage puts the
// heading before row 6, SaveSettings lists rows 0 to 10 by number, and the last row goes through
// GetDebugMode and SetDebugMode instead of its group and key. The link names the row in the page
// and may differ from the stored key, as "concurrent-downloads" does from "conc-downloads".
const std::array<GeneralSettingsLiveHTML::Row, 12> GeneralSettingsLiveHTML::kRows = {{
    {"multiplayer-names", "multiplayer-names", "general", true},
    {"concurrent-downloads", "conc-downloads", "general", true},
    {"automatic-dlc-downloads", "auto-dlc-downloads", "general", true},
    {"always-show-ss-review", "always-review", "screenshot", false},
    {"complex-ss-tags", "complex-tags", "screenshot", true},
    {"always-upload-ss", "always-upload", "screenshot", false},
    {"planner-performance-stats", "show-planner-stats", "general", false},
    {"driver-performance-stats", "show-driver-stats", "general", false},
    {"disable-undo", "disable-undo", "general", false},
    {"show-kuids", "show-kuids", "general", false},
    {"show-location", "show-location", "general", false},
    {"debug-mode", "debug_mode", "interface", false},
}};

GeneralSettingsLiveHTML::GeneralSettingsLiveHTML(SettingsServices& services) : m_services(services)
{
    // Values come first, since BuildPage picks each check box image from m_values.
    LoadSettings();
    BuildPage();
}

void GeneralSettingsLiveHTML::LoadSettings()
{
    // Stops one short of the end: rows 0 to 10 are read here and row 11, the debug mode, below.
    for (size_t i = 0; i + 1 < kRows.size(); ++i)
        m_values[i] = m_services.GetBool(kRows[i].group, kRows[i].key, kRows[i].fallback);
    m_values[kRows.size() - 1] = m_services.GetDebugMode();
    m_savedUser = m_user = m_services.GetUserName();
}

bool GeneralSettingsLiveHTML::GetValue(const std::string& link) const
{
    for (size_t i = 0; i < kRows.size(); ++i)
        if (link == kRows[i].link)
            return m_values[i];
    return false;
}

std::string GeneralSettingsLiveHTML::Caption(const std::string& key) const
{
    return HTMLEscape(m_services.GetCaption(key));
}

const std::string& GeneralSettingsLiveHTML::BuildPage()
{
    std::string html = "<HTML><BODY>";
    html += "<table width=100%><tr height=8><td></td></tr></table>";
    auto row = [&](size_t i) {
        html += "<table width=100%><tr height=22><td width=8></td><td width=16><a href=live://property/";
        html += kRows[i].link;
        html += ">";
        html += m_values[i] ? "<img kuid='<kuid:-3:10202>' " : "<img kuid='<kuid:-3:10203>' ";
        html += "width=36 height=36>";
        // Captions are looked up by link, for example "show-kuids/caption".
        html += "</a></td><td>" + Caption(std::string(kRows[i].link) + "/caption") + "</td></tr></table>";
    };
    for (size_t i = 0; i < 6; ++i)
        row(i);
    html += "<br><table width=100%><tr><td width=100%>";
    html += "<holvar-object style=static-line width=100% height=1 color=#101D25></holvar-object>";
    html += "<holvar-object style=static-line width=100% height=1 color=#223641></holvar-object></td></tr>";
    html += "<tr><td>" + Caption("heading-developer-settings") + "</td></tr></table>";
    for (size_t i = 6; i < kRows.size(); ++i)
        row(i);
    m_page = html;
    return m_page;
}

void GeneralSettingsLiveHTML::OnLink(const std::string& url)
{
    const std::string prefix = "live://property/";
    if (url.compare(0, prefix.size(), prefix) == 0)
    {
        const std::string name = url.substr(prefix.size());
        // The name must match a link exactly; an unknown one changes no value.
        for (size_t i = 0; i < kRows.size(); ++i)
            if (name == kRows[i].link)
                m_values[i] = !m_values[i];
    }
    BuildPage();
}

void GeneralSettingsLiveHTML::SaveSettings()
{
    // Rows are written in this order, changed or not; a row missing here would be toggled on the
    // page but not saved.
    static const size_t kOrder[] = {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10};
    for (size_t i : kOrder)
        m_services.SetBool(kRows[i].group, kRows[i].key, m_values[i]);
    m_services.SetDebugMode(m_values[kRows.size() - 1]);
    if (m_accountChanged)
    {
        m_services.StoreAccount(m_user, m_password);
        // The stored name becomes the one RevertAccount returns to, and the password is dropped
        // once handed over.
        m_savedUser = m_user;
        m_password.clear();
        m_accountChanged = false;
    }
}

// The name is compared with the last one typed, not the stored one. Leaving a box again with the
// same name and no password therefore keeps a password entered earlier.
void GeneralSettingsLiveHTML::ApplyAccountFields(const std::string& user, const std::string& password)
{
    // An empty password box leaves the stored credential alone.
    if (user == m_user && password.empty())
        return;
    m_user = user;
    m_password = password;
    m_accountChanged = true;
    m_services.UsageHit("settings-username-changed");
}

void GeneralSettingsLiveHTML::RevertAccount()
{
    // Nothing was stored yet: the typed account is forgotten.
    m_user = m_savedUser;
    m_password.clear();
    m_accountChanged = false;
}
