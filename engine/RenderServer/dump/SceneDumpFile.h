#pragma once

#include "scene/CullContext.h"

#include <cstddef>
#include <memory>
#include <string>

namespace E2 {

// Where the scene dumps a client asks for by tag go: one text file per dump,
// named from the tag reduced to a safe leaf and kept inside the dump folder,
// so a tag can neither name nor remove anything outside it. Without a folder
// (the default) no file is written; the render server takes the folder from
// its engine setting "SceneDumpDir" when it starts and forgets it when it
// shuts down.
//
// Locks: the folder setting has its own leaf lock; a sink belongs to one cull
// job, so one thread.
class SceneDumpFile
{
public:
    static constexpr size_t kMaxLeaf = 64;
    static constexpr size_t kMaxBytes = size_t(16) << 20;

    // The tag's last path part, every character but letters, digits, '-',
    // '_' and '.' made '_', leading dots dropped, at most kMaxLeaf long; ""
    // when nothing is left.
    static std::string LeafName(const char* tag);

    static void SetFolder(const std::string& folder);
    static std::string GetFolder();

    // Collects the dump's lines and writes them to the folder's file of the
    // tag once the last holder lets the sink go, through a temporary file
    // renamed over the old dump (a failed write leaves the previous one).
    // Null without a folder or a usable name. Past kMaxBytes lines are
    // dropped and the file says so at its end.
    static std::shared_ptr<CullDumpSink> Open(const char* tag);
    static std::shared_ptr<CullDumpSink> Open(const std::string& folder, const char* tag);
};

} // namespace E2
