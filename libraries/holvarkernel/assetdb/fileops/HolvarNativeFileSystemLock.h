#pragma once

#include "text/CXString.h"

#include <cstdint>

// Exclusive use of file-system paths between the database's threads. A lock
// on a folder covers everything inside it: two paths overlap when they are
// equal or one continues the other after a '/' (bytes, case-sensitive, so
// callers pass one consistent form). Locks nest per thread.
//
// A thread that already holds a path lock never waits: when another thread
// holds an overlapping path it gets false (and a log line) instead, so two
// threads can never wait for each other. A thread that holds none waits until
// the path is free. At most 4 threads hold path locks at once; others that
// hold none wait even for unrelated paths.
bool HolvarLockNativeFileSystem(const CXString& path, const CXString& second = CXString());
// Gives one lock on exactly this path back, on the thread that took it.
void HolvarUnlockNativeFileSystem(const CXString& path);

// The lock table's state, for tests and diagnostics.
struct HolvarNativeFileSystemLockStats
{
    int32_t holdingThreads = 0;
    int32_t heldPaths = 0;
    int32_t waitingThreads = 0;
};
HolvarNativeFileSystemLockStats HolvarNativeFileSystemLockState();

// Holds one or two path locks for a scope; Locked() tells whether they were had.
class HolvarNativeFileSystemHold
{
public:
    HolvarNativeFileSystemHold(const CXString& path, const CXString& second = CXString());
    ~HolvarNativeFileSystemHold();
    HolvarNativeFileSystemHold(const HolvarNativeFileSystemHold&) = delete;
    HolvarNativeFileSystemHold& operator=(const HolvarNativeFileSystemHold&) = delete;

    bool Locked() const { return m_locked; }

private:
    CXString m_path;
    CXString m_second;
    bool m_locked = false;
};
