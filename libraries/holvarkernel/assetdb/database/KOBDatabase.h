#pragma once

#include "text/CXString.h"

#include <cstdint>

// The asset database on disk: opening it (the inter-process lock, the load
// thread, recovery), keeping it written in the background, reporting changes
// and closing it. The index it fills is AssetIndex::Global().
//
// Three files take part:
//   live       U/assets.hdx      exists only while no record change is unsaved
//   temporary  U/cache/assets.hdx   each write goes here first
//   backup     U/cache/assets.bku   the previous live file
// The first record change moves the live file to the backup name and the
// next complete write puts a new live file in place, so a start without a
// live file knows the last run ended with unsaved changes and recovers.

struct KOBDatabaseOpenParams
{
    // Called on a worker thread with the change bits gathered since the last
    // call.
    void (*onChange)(uint32_t changes) = nullptr;
    uint8_t allowRecovery = 1;
    uint8_t runContentService = 1;
    uint8_t reserved[2] = {0, 0};
};

// Change bits reported through KOBNotifyDatabaseChange beyond the index's own.
inline constexpr uint32_t kKOBNoticeFreshIndexWord = 8;

// Quiet periods before a background write, seconds of the kernel clock.
inline constexpr double kKOBRecordWriteDelay = 15.0;
inline constexpr double kKOBOtherWriteDelay = 120.0;
inline constexpr double kKOBNoticeInterval = 5.0;
// Pending bits that start a write: 1, 2, 8, 16, 64.
inline constexpr uint32_t kKOBWriteMask = 0x5B;
// Below this much free space a failed write tells the main thread.
inline constexpr uint64_t kKOBLowDiskSpace = 52428800;

// Opens the database; returns at once, loading continues on the thread
// "KOBThread_LockDatabaseNow". True when already open; false (with a log
// line) when the inter-process lock is refused.
bool KOBOpenDatabase(const KOBDatabaseOpenParams& parameters);
// Final write and shutdown.
void KOBCloseDatabase();
// Writes pending changes now and waits for them. True when there was nothing
// to write (or the database is not open here or not owned by this process).
// With closing, no backup or database file is created or moved from now on.
bool KOBFlushDatabase(bool closing);
// The periodic step: schedules background writes, reports changes.
void KOBDatabaseIdle();
// Starts "KOBThread_WriteDatabaseLocal" when open with pending changes.
void KOBStartDatabaseWrite();
bool KOBIsDatabaseBusy();
// Whatever needs the loaded index calls this first: unless called on the
// load thread, waits while the load thread runs. True when the database is
// open.
bool KOBWaitForDatabaseLoad();
// Waits until the writer and the load thread have ended and deletes them.
void KOBReapDatabaseThreads();
// The write protocol, on the calling thread.
void KOBInternalWriteDatabase();
// Moves the live file to the backup name (the first unsaved record change).
void KOBBackupDatabaseFile();
// The backup step of a change made under the index lock runs on a worker,
// so that a rename that retries never stalls the index; this waits for it.
void KOBWaitForDatabaseBackup();
void KOBNotifyDatabaseChange(uint32_t bits);

// The load thread's steps.
void KOBLoadDatabase();
bool KOBRecoverDatabase();
void KOBRestoreFromPrebuiltDatabase();

bool KOBIsDatabaseOpen();
bool KOBIsDatabaseClosing();
// Hands the process back as it was before any database was opened: the
// closed and closing marks a close leaves (no file of the database layout is
// made while they stand) are cleared. For a process that goes on working on
// the index without a database after closing one, as test programs do; does
// nothing while a database is open.
void KOBForgetClosedDatabase();
// True while the load thread recovers or restores.
bool KOBIsDatabaseRecovering();

CXString KOBGetLiveDatabasePath();
CXString KOBGetTemporaryDatabasePath();
CXString KOBGetBackupDatabasePath();
