#pragma once

#include "text/CXString.h"

// The engine's fixed locations: the installation's resources folder, the
// user data folder (asset database, saved work, crash dump) and the helpers
// that make folders for them. Folders are kernel paths without a trailing
// slash.
//
// The user data folder is chosen per installation: "override-data-path.txt"
// in the installation folder may name it; otherwise the redirect map
// "userdata-redirect-map.txt" in the default base folder
// (${XDG_DATA_HOME:-$HOME/.local/share}/Q8M Games/Vosk) records, by
// installation key, which folder belongs to which installation, and a new
// "build ..." folder is made and recorded for an installation without one.
namespace Zel {

// Start-up: sets the resources folder, the user data folder and the crash
// dump's path. False when the installation folder is empty or the user data
// folder cannot be found or written (both folders are then empty).
bool SetupDataPaths(const CXString& installationFolder);
// Why the last SetupDataPaths failed, naming the folder concerned; empty
// after a success.
const CXString& GetDataPathsFailure();

const CXString& GetUserDataPath();
const CXString& GetResourcesPath();
// The user data folder's "assets.hdx"; empty without a user data folder.
CXString GetAssetDatabasePath();

// The override, the mapped folder, or a newly made and recorded one; empty
// when none can be had.
CXString FindUserDataFolder();
// Records the folder as this installation's user data folder. False when an
// override is in force, the folder does not exist or the map cannot be written.
bool RegisterUserDataRedirect(const CXString& folder);

// The file that marks a user data folder as one this program made: only such
// a folder is emptied when the user data is uninstalled, so an override that
// names some other folder of the user's never has it wiped.
inline constexpr const char* kUserDataMarkerName = "vosk-user-data.marker";
bool IsMarkedUserDataFolder(const CXString& folder);
// Writes the marker into the folder; false when it cannot.
bool MarkUserDataFolder(const CXString& folder);

// The folder whose override file is read: the one SetupDataPaths was
// given, or before that CXGetInstallationFolder.
void SetInstallationFolder(const CXString& folder);

// The running executable's folder, normalised and lower-cased: what
// identifies this installation in the redirect map.
CXString GetInstallationKey();
// ${XDG_DATA_HOME:-$HOME/.local/share}/Q8M Games/Vosk, made when missing;
// empty when there is no home.
CXString GetDefaultBaseFolder();

// A name in the folder that does not exist yet: the preferred name when it is
// free, else the prefix, 8 random characters from 0-9 and a-y, a process-wide
// counter and the extension. With create, the path is made as a folder.
bool MakeUniquePath(const CXString& folder, const char* prefix, const char* extension, CXString& path,
                    const char* preferredName, bool create);
// Makes an absolute folder and its missing parents, retrying for ten
// seconds. False when it is relative, already exists or cannot be made.
bool EnsureFolder(const CXString& path);

} // namespace Zel

// Makes and removes a temporary folder in the folder; on failure the message
// says what could not be done.
bool TestWriteAccessToFolder(const CXString& folder, CXString& message);
