#pragma once

#include <string>

class DownloadManager;

// The account and connection values of the user settings' "internet"
// section, as the online services take them: the user name, the proxy and
// whether usage statistics are sent. The password is not kept in the
// section: one found there (an older database, or a writer that put it
// there) is moved into the account's protected file (AccountSecretStore)
// and the section is written back without it.
namespace OnlineAccountSettings {

// Takes the section in: moves a password out of it, hands the login the
// user name with the stored password for that user (none for another
// user), and the manager (when given) the proxy. The settings must have
// been loaded. Returns whether usage statistics may be sent (the
// section's "usage_statistics", 1 unless set to 0).
bool Apply(const std::string& secretFolder, DownloadManager* manager);

// The user name into the section, the password into the protected file,
// then Apply. False when either could not be written.
bool StoreCredentials(const std::string& secretFolder, const std::string& user, const std::string& password,
                      DownloadManager* manager);

} // namespace OnlineAccountSettings
