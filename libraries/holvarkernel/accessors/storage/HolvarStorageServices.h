#pragma once

#include "text/CXString.h"

// The asset database's file services as the accessors use them: rename with
// retries, the guarded delete, the dated trash, the per-path locks and the
// named data folders. The defaults are the database's own functions; a test
// or tool may install others.
class HolvarStorageServices
{
public:
    virtual ~HolvarStorageServices() = default;

    // One move, tried up to 10 times; never replaces an existing destination.
    virtual bool Rename(const CXString& source, const CXString& destination);
    // Swaps two existing paths in one step; false (nothing changed) where the
    // file system cannot.
    virtual bool Exchange(const CXString& first, const CXString& second);
    // Deletes a file or tree inside the user data folder; true when it is gone.
    virtual bool Prune(const CXString& path);
    virtual bool MoveToTrash(const CXString& path);
    virtual bool LockPath(const CXString& path);
    virtual void UnlockPath(const CXString& path);
    // A path inside a named folder: the folder's name and the rest below it.
    virtual bool SplitNamedFolderPath(const CXString& path, CXString& name, CXString& rest);
    // The native path of a named folder ("local", "editing", "builtin" ...);
    // empty when unknown.
    virtual CXString GetNamedFolder(const char* name);

    // The path equals or lies below the named folder (ASCII case-insensitive).
    bool IsInNamedFolder(const CXString& path, const char* name);

    static HolvarStorageServices& Get();
    // Null puts the defaults back; returns the previous services.
    static HolvarStorageServices* Install(HolvarStorageServices* services);
};
