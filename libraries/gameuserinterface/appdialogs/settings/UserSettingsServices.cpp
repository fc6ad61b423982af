/*
 * Answers the settings dialog from the wired content source, the stored settings and the interface
 * string database. Without a content source the content calls give an empty result or null, and
 * unset callbacks are skipped, so a partly filled wiring still works. GetBool records the value it
 * hands out in m_read, and SetBool compares with that record before it looks at the settings, so
 * the order of reading and writing a key matters. The debug switch uses the same pair and adds a
 * notification when its value changes.
 */
#include "settings/UserSettingsServices.h"

#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "settings/OnlineAccountSettings.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

std::vector<KUID> UserSettingsServices::FindSettingsLibraries() const
{
    return m_wiring.content ? m_wiring.content->FindSettingsLibraries() : std::vector<KUID>{};
}

std::string UserSettingsServices::GetAssetName(const KUID& kuid) const
{
    return m_wiring.content ? m_wiring.content->GetAssetName(kuid) : std::string();
}

std::string UserSettingsServices::GetAssetDescription(const KUID& kuid) const
{
    return m_wiring.content ? m_wiring.content->GetAssetDescription(kuid) : std::string();
}

SettingsLibrary* UserSettingsServices::GetScriptLibrary(const KUID& kuid)
{
    return m_wiring.content ? m_wiring.content->GetScriptLibrary(kuid) : nullptr;
}

std::unique_ptr<PropertyPageDialogs> UserSettingsServices::MakePageDialogs(UIWindowSystem* system)
{
    return m_wiring.content ? m_wiring.content->MakePageDialogs(system) : nullptr;
}

std::string UserSettingsServices::Localise(const std::string& key) const
{
    return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
}

std::string UserSettingsServices::GetCaption(const std::string& key) const
{
    return m_wiring.content ? m_wiring.content->GetCaption(key) : std::string();
}

bool UserSettingsServices::GetBool(const std::string& group, const std::string& key, bool fallback) const
{
    const bool value = KOBGetSettingBool(group.c_str(), key.c_str(), fallback);
    m_read[group + "/" + key] = value;
    return value;
}

void UserSettingsServices::SetBool(const std::string& group, const std::string& key, bool value)
{
    // A value equal to the one handed out is dropped even when its key was never stored: GetBool
    // with fallback true on an unset key returns true, and a later SetBool with true leaves the
    // key absent.
    auto read = m_read.find(group + "/" + key);
    if (read != m_read.end() && read->second == value)
        return;
    const TagContainer section = KOBGetSettingsSection(group.c_str());
    const bool stored = !section.IsNull() && section.HasTag(TagContainer::MakeTagName(key.c_str()));
    // The fallback is the opposite of the new value, so a lookup that falls back cannot pass for a
    // match and hold up the write.
    if (stored && KOBGetSettingBool(group.c_str(), key.c_str(), !value) == value)
        return;
    m_read[group + "/" + key] = value;
    if (!KOBSetSettingBool(group.c_str(), key.c_str(), value))
        VoskLog::LogToCurrent(2,
                              ("UserSettingsServices::SetBool> could not write '" + group + "/" + key + "'").c_str());
}

bool UserSettingsServices::GetDebugMode() const
{
    return GetBool("interface", "debug_mode", false);
}

void UserSettingsServices::SetDebugMode(bool on)
{
    // Read before SetBool, which may overwrite it, and directly rather than through GetBool, which
    // would change the record SetBool compares with.
    const bool before = KOBGetSettingBool("interface", "debug_mode", false);
    SetBool("interface", "debug_mode", on);
    if (before != on && m_wiring.debugModeChanged)
        m_wiring.debugModeChanged(on);
}

std::string UserSettingsServices::GetUserName() const
{
    const Zel::PString user = KOBGetSettingString("internet", "username");
    return user.TextOrEmpty();
}

void UserSettingsServices::StoreAccount(const std::string& user, const std::string& password)
{
    // The caller gets no result; a failure shows only in the log.
    if (!OnlineAccountSettings::StoreCredentials(m_wiring.secretFolder, user, password, m_wiring.manager))
        VoskLog::LogToCurrent(2, "UserSettingsServices::StoreAccount> the account could not be stored");
}

void UserSettingsServices::UsageHit(const std::string& name)
{
    if (m_wiring.usageHit)
        m_wiring.usageHit(name);
}

void UserSettingsServices::CloseWindow()
{
    if (m_wiring.closeWindow)
        m_wiring.closeWindow();
}
