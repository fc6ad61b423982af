#pragma once

#include "settings/SettingsServices.h"

#include <array>
#include <string>

// The general settings page: check boxes bound to user settings and the
// account's user name and password fields. Toggles stay in the page until OK.
class GeneralSettingsLiveHTML
{
public:
    struct Row
    {
        const char* link;
        const char* key;
        const char* group;
        bool fallback;
    };
    // Page order: six rows on top, six developer rows (the last is the debug mode).
    static const std::array<Row, 12> kRows;

    explicit GeneralSettingsLiveHTML(SettingsServices& services);

    void LoadSettings();
    const std::string& BuildPage();
    const std::string& GetPage() const { return m_page; }
    // "live://property/<row>" inverts that row; the page is rebuilt either way.
    void OnLink(const std::string& url);
    void SaveSettings();
    // The account fields of the page, taken when an edit box lets go and
    // stored with OK (the credential store keeps the password).
    void ApplyAccountFields(const std::string& user, const std::string& password);
    void RevertAccount();
    bool GetValue(const std::string& link) const;

private:
    std::string Caption(const std::string& key) const;

    SettingsServices& m_services;
    std::array<bool, 12> m_values{};
    std::string m_savedUser, m_user;
    // Held only until OK stores it; never written to the settings.
    std::string m_password;
    bool m_accountChanged = false;
    std::string m_page;
};
