#pragma once

#include <cstdint>
#include <string>

// Coordination of the processes that have one local asset database open: a
// lock shared by them and a 40-byte record they all map, both files in the
// "cache" folder of the database's folder itself (found by its canonical
// path, so two spellings of one folder meet, and every environment meets the
// same two files), with mode 0600. The record says which process owns the
// database (only the owner rewrites its file), which one waits for it next,
// which one keeps the record tidy (the primary), how often the owner has
// rewritten the file, and the owner's command endpoint port.
//
// The database layer calls IPCOpen when it opens the database, runs
// IPCAcquireOwnership on a thread of its own, calls IPCIdle from its idle step,
// asks IPCIsOwner before it flushes, calls IPCBumpWriteCounter after each
// rewrite and IPCClose last. IPCClose must not run while IPCAcquireOwnership or
// IPCIdle runs in the same process.

// The shared record, little-endian; process ids, 0xFFFFFFFF for none.
struct DatabaseIPCRecord
{
    uint32_t primary;
    uint32_t owner;
    uint32_t requester;
    uint32_t writeCounter;
    uint32_t format; // 3 when written here; above 128 marks a damaged record
    uint8_t attachCount;
    uint8_t reserved1[3];
    uint32_t externalHolder;
    uint8_t externalPermit;
    uint8_t reserved2[3];
    uint32_t secondPort;
    uint32_t commandPort;
};
static_assert(sizeof(DatabaseIPCRecord) == 40, "the record is 40 bytes");

inline constexpr uint32_t kIPCNoProcess = 0xFFFFFFFFu;
inline constexpr uint32_t kIPCRecordFormat = 3;

// Joins or creates the objects for the database file (a path ending in
// "assets.hdx" whose folder exists). True when they are open afterwards.
bool IPCOpen(const char* databasePath, bool allowShared);
void IPCClose();
// Housekeeping: takes over the primary role from a process that has gone;
// the primary clears owners and requesters that have gone.
void IPCIdle();
// Blocks (polling every 50 ms) until this process owns the database; true
// then. False when nothing is open or IPCCancelAcquire was called.
bool IPCAcquireOwnership();
// Makes a waiting IPCAcquireOwnership return false (from any thread).
void IPCCancelAcquire();
bool IPCIsOwner();
// Stores the port when this process owns the database; the port is kept and
// published again when this process becomes the owner later.
void IPCPublishCommandPort(int32_t port);
void IPCBumpWriteCounter();

// The owner's command port from the record, 0 when none or nothing is open.
uint32_t IPCGetCommandPort();
// A copy of the record; false when nothing is open.
bool IPCReadRecord(DatabaseIPCRecord& out);
bool IPCIsPrimary();
// The files behind the lock and the record of a database file; false when
// the path is not one IPCOpen accepts.
bool IPCObjectPaths(const char* databasePath, std::string& lockPath, std::string& recordPath);
