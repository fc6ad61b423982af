/*
 * Brings the account values from the settings section and the protected file to the login and the
 * download manager. Apply is the path by which they arrive there; StoreCredentials writes both
 * stores and then runs Apply. Each holds the same lock across its whole read, change and
 * write-back, so two callers cannot overwrite each other's section.
 */
#include "settings/OnlineAccountSettings.h"

#include "account/AccountSecretStore.h"
#include "account/ZorviaLogin.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "index/AssetIndex.h"
#include "system/VoskLog.h"

#include <mutex>

namespace {

constexpr const char* kSection = "internet";

std::string TextOf(const TagContainer& section, const char* tag)
{
    const Zel::PString value = section.GetString(TagContainer::MakeTagName(tag));
    return value.Text() ? value.Text() : "";
}

// One taker at a time: the section is read, rewritten and read again.
std::recursive_mutex& ApplyLock()
{
    // Recursive because StoreCredentials calls Apply while it holds the lock; a plain mutex would
    // deadlock there.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

namespace OnlineAccountSettings {

bool Apply(const std::string& secretFolder, DownloadManager* manager)
{
    std::lock_guard<std::recursive_mutex> hold(ApplyLock());
    TagContainer section = KOBGetSettingsSection(kSection);
    if (section.IsNull())
        section = TagContainer::MakeNew();
    const std::string user = TextOf(section, "username");
    const Zel::PString passwordTag = TagContainer::MakeTagName("password");
    if (section.HasTag(passwordTag)) {
        // An empty password is only removed, which leaves the protected file untouched. If saving
        // fails the tag stays, and the next Apply tries again.
        const std::string clear = TextOf(section, "password");
        // Out of the section only once it is safe in the file.
        if (clear.empty() || AccountSecretStore::Save(secretFolder, user, clear)) {
            // The tag is removed from a copy, so the section in use changes only after the
            // settings have taken the write.
            TagContainer rest = TagContainer::MakeNew();
            rest.CopyFrom(section);
            rest.RemoveTag(passwordTag);
            if (KOBSetSettingsSection(kSection, rest)) {
                if (!clear.empty())
                    VoskLog::LogToCurrent(1, "OnlineAccountSettings::Apply> the account password moved from the "
                                             "settings into the protected login file");
                section = rest;
            }
        }
    }
    std::string storedUser, password;
    AccountSecretStore::Load(secretFolder, storedUser, password);
    // If the file holds a password for "a" and the settings name "b", the login gets "b" with no
    // password.
    if (storedUser != user)
        password.clear();
    ZorviaLogin::SetCredentials(user, password);
    if (manager)
        manager->ApplyProxySettings(section);
    return section.GetInt(TagContainer::MakeTagName("usage_statistics"), 1) != 0;
}

bool StoreCredentials(const std::string& secretFolder, const std::string& user, const std::string& password,
                      DownloadManager* manager)
{
    std::lock_guard<std::recursive_mutex> hold(ApplyLock());
    // The file is written first: if that fails, the section still names the previous user.
    if (!AccountSecretStore::Save(secretFolder, user, password))
        return false;
    TagContainer section = KOBGetSettingsSection(kSection);
    TagContainer changed = TagContainer::MakeNew();
    if (!section.IsNull())
        changed.CopyFrom(section);
    changed.SetString(TagContainer::MakeTagName("username"), Zel::PString(user.c_str()));
    changed.RemoveTag(TagContainer::MakeTagName("password"));
    if (!KOBSetSettingsSection(kSection, changed))
        return false;
    Apply(secretFolder, manager);
    return true;
}

} // namespace OnlineAccountSettings
