#pragma once

#include "index/AssetRecordLock.h"
#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

#include <cstdint>

class AssetIndexRec;
class HolvarAssetAccessor;
class ResultsLog;

// Open flags of KOBAssetHandle::Open.
inline constexpr uint32_t kKOBOpenForEdit = 0x01;
inline constexpr uint32_t kKOBOpenOnlyWithoutFiles = 0x02;
inline constexpr uint32_t kKOBOpenIgnoreEditPermission = 0x04;
inline constexpr uint32_t kKOBOpenQuiet = 0x08;
inline constexpr uint32_t kKOBOpenEmptyEditFolder = 0x10;

// Commit options of KOBCommitAssetEdits.
inline constexpr uint32_t kKOBCommitKeepEditFolder = 0x01;
inline constexpr uint32_t kKOBCommitToOriginal = 0x02;
inline constexpr uint32_t kKOBCommitSkipValidation = 0x04;
inline constexpr uint32_t kKOBCommitStrictCopy = 0x08;
inline constexpr uint32_t kKOBCommitBuiltInOriginal = 0x10;

// Revert options of KOBAssetHandle::Revert.
inline constexpr uint32_t kKOBRevertDiscardEdits = 0x01;
inline constexpr uint32_t kKOBRevertAllowDelete = 0x02;
inline constexpr uint32_t kKOBRevertToOriginal = 0x04;
inline constexpr uint32_t kKOBRevertCompareFirst = 0x08;
inline constexpr uint32_t kKOBRevertQuiet = 0x10;
inline constexpr uint32_t kKOBRevertNoTrash = 0x20;

// One asset held for reading or editing. Copies share one block that keeps
// the asset's record and its lock (exclusive when opened for editing); the
// lock goes with the last copy. A handle and its copies belong to the thread
// that opened it: the use count is a plain integer.
class KOBAssetHandle
{
public:
    KOBAssetHandle() = default;
    KOBAssetHandle(const KOBAssetHandle& other);
    KOBAssetHandle& operator=(const KOBAssetHandle& other);
    ~KOBAssetHandle() { Reset(); }

    // Opens the asset; out is valid on success and empty on failure, with
    // the failure in the log (which may be null).
    static bool Open(KOBAssetHandle& out, const KUID& kuid, uint32_t flags, ResultsLog* log);

    // Holds a record (an unknown asset still holds its lock, invalid).
    bool IsValid() const;
    bool IsOpenForEdit() const { return m_openedForEdit; }
    KUID GetKUID() const;
    // The editing folder when opened for editing; else the local copy, else
    // the original files. Null for an invalid handle.
    CXAutoReference<HolvarAssetAccessor> GetAccessor() const;
    // The held record, null for an invalid handle.
    AssetIndexRec* Record() const;
    AssetRecordLock* Holder() const;
    // Drops this copy's share.
    void Reset();

    // Throws the working copy away (or, with kKOBRevertToOriginal, the local
    // copy). Consumes the handle on every path. True when something was
    // reverted.
    bool Revert(ResultsLog* log, uint32_t options);

    // Number of handles sharing the block, 0 for an empty handle.
    int32_t UseCount() const;

private:
    friend bool KOBCommitAssetEdits(KOBAssetHandle& handle, uint32_t options, ResultsLog* log, bool* editFolderLeft);

    struct Block
    {
        int32_t useCount = 1;
        AssetRecordLock record;
    };

    Block* m_block = nullptr;
    bool m_openedForEdit = false;
};

// Makes the working copy the asset's new local copy (or its original files).
// All or nothing: the destination is replaced whole only after every check
// and the copy succeeded, the record changes only after that, and the
// editing folder is removed only once the record was written; any failure
// leaves the editing folder, the record and the handle as they were.
// editFolderLeft (may be null) is set when the editing folder could not be
// removed after a successful commit.
bool KOBCommitAssetEdits(KOBAssetHandle& handle, uint32_t options, ResultsLog* log, bool* editFolderLeft);
// Opens the asset (for editing when it has an editing folder) and reverts it.
bool KOBRevertAsset(const KUID& kuid, ResultsLog* log, uint32_t options);

// The checks a working copy must pass before a commit unless the caller
// skips them; the program installs the package-folder validation. Without
// one every folder whose configuration reads passes.
using KOBCommitFolderValidator = bool (*)(HolvarAssetAccessor* folder, ResultsLog* log);
void KOBSetCommitFolderValidator(KOBCommitFolderValidator validator);
// Makes the spec layer forget an asset's loaded spec after its files changed.
using KOBSpecForgetter = void (*)(const KUID& kuid);
void KOBSetSpecForgetter(KOBSpecForgetter forgetter);
void KOBForgetSpec(const KUID& kuid);
// Called at the commit's steps (1 after the copy, 2 after the record was
// written, 3 after the editing folder went), for tests that stop a process there.
using KOBCommitStepHook = void (*)(int32_t step);
void KOBSetCommitStepHook(KOBCommitStepHook hook);
