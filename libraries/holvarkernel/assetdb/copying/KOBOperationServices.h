#pragma once

#include "text/CXString.h"

#include <cstdint>

class KOBResultsSink;

// What the database's copies and package updates need of the operations
// layer, which sits above the database and installs its implementation at
// start-up: the texture tools (each works on a plain folder on disk, the
// copy's temporary folder) and the installation of a downloaded package.
class KOBOperationServices
{
public:
    // CompileTextures results.
    static constexpr int32_t kSomeNotCompiled = 0;
    static constexpr int32_t kCompressionError = 1;
    static constexpr int32_t kAllCompiled = 2;

    virtual ~KOBOperationServices() = default;

    // Runs the ".texture.txt" processing over every such file below the
    // folder. The defaults leave the files as they are.
    virtual void ProcessTextureSources(const CXString& folder);
    // Compiles the folder's textures from their ".texture.txt" sources. The
    // default compiles nothing: all compiled when there is no source, else
    // some not compiled.
    virtual int32_t CompileTextures(const CXString& folder);
    // Deletes the source images of the compiled textures.
    virtual void DeleteTextureSources(const CXString& folder);
    // Installs a downloaded prebuilt package file as an update of the
    // installed package. The default refuses (with a log line).
    virtual bool ApplyPackageUpdate(const CXString& downloadedFile, KOBResultsSink* results);

    // The installed services, or the defaults.
    static KOBOperationServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBOperationServices* Install(KOBOperationServices* services);
};
