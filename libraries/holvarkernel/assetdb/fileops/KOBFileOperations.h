#pragma once

#include "text/CXString.h"

#include <cstdint>

class KOBResultsSink;

// Every file the database creates, copies, renames or deletes goes through
// these: they hold the path locks of what they touch, retry for files another
// program holds open for a moment (on the kernel clock), refuse to delete
// outside the database's folders, report to a results log when given one,
// and keep deleted items in dated backup folders (U/backups/YY-MM-DD).

// Copy options.
inline constexpr uint32_t kKOBCopyIntoExisting = 1; // a tree copy's destination may hold entries
inline constexpr uint32_t kKOBCopyOverwrite = 2;    // existing destination files are replaced
inline constexpr uint32_t kKOBCopySkipDotFiles = 4; // a tree copy skips files named ".*"

// Retry schedule: renames 10 retries, deletions 10 attempts, 1000 ms apart.
inline constexpr int32_t kKOBRenameRetries = 10;
inline constexpr int32_t kKOBPruneAttempts = 10;
inline constexpr int64_t kKOBRetryMillis = 1000;
inline constexpr int32_t kKOBDefaultBackupFolders = 7;

// True when it exists; a path that is not absolute counts as existing.
bool KOBPathExists(const CXString& path);
bool KOBIsFolder(const CXString& path);
// Listable and holding no entry.
bool KOBIsFolderEmpty(const CXString& path);

bool KOBCopyFile(CXString source, CXString destination, uint32_t options, KOBResultsSink* log);
bool KOBCopyFileTree(CXString source, CXString destination, uint32_t options, KOBResultsSink* log);
// Moves with retries; never replaces an existing destination.
bool KOBInternalRename(CXString source, CXString destination, KOBResultsSink* log);
// Both paths must be absolute.
bool KOBRename(CXString source, CXString destination, KOBResultsSink* log);
// Deletes a file or a folder tree inside the database's folders. A missing
// path counts as deleted.
bool KOBPrune(CXString path);
// Moves into today's backup folder under a free name (keeping what is there);
// count 0 deletes instead. Keeps at most count day folders.
bool KOBMoveToTrash(CXString path, int32_t count);
// KOBMoveToTrash with the "developer"/"max_backup_folders" setting.
bool KOBMoveToTrashUsingSettings(CXString path);

// Starts the thread "ThinBackupDir" that deletes the oldest day folders
// beyond count; once per process run.
void StartThinBackups(int32_t count);
// The thread's body: keeps the count newest "YY-MM-DD" folders of U/backups.
void ThinBackupsFolder(int32_t count);
// Whether the thinning thread has been started in this run.
bool ThinBackupsStarted();
// Waits for the thinning thread, if one runs (shutdown and tests).
void WaitForThinBackups();

// The process-wide switch of the command endpoint that lets KOBPrune delete
// outside the database's folders.
void KOBSetPruneAnywhere(bool allowed);

// Reads the "max_backup_folders" setting; the settings store installs it
// (until then the default, 7).
using KOBBackupCountReader = int32_t (*)();
void KOBSetBackupCountReader(KOBBackupCountReader reader);
