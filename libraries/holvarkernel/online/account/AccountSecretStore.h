#pragma once

#include <string>

// The account's password, kept out of the asset database's settings (which
// are copied into backups and the database's own backup files): one file,
// "account-login.dat" in the user data folder, readable and writable by its
// owner only (0600), replaced whole through a temporary file of the same
// mode. It holds the user name the password belongs to and the password,
// each hex-encoded. Nothing of either ever reaches a log line.
namespace AccountSecretStore {

static constexpr const char* kFileName = "account-login.dat";

// False, with a log line naming the file, when it could not be written;
// the previous file then stays.
bool Save(const std::string& folder, const std::string& user, const std::string& password);
// False when there is no usable file (missing, not a regular file of this
// user, or damaged); user and password are then empty. A file that others
// could read is closed to them first.
bool Load(const std::string& folder, std::string& user, std::string& password);
// Removes the file; true when none is left.
bool Forget(const std::string& folder);

} // namespace AccountSecretStore
