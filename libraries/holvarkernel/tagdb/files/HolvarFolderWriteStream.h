#pragma once

#include "streams/CXStreamFile.h"
#include "text/CXString.h"

#include <memory>

// A file stream over a temporary file beside the target. Close puts the
// temporary file in the target's place through the kernel's crash-safe
// replace, so the target holds either its old bytes or all of the new ones.
// A stream that recorded a failure, or whose bytes did not all reach the
// file, leaves the target alone and removes the temporary file.
class HolvarFolderWriteStream : public CXStreamFile
{
public:
    // The stream for a native target path; null when the temporary file
    // cannot be created (the folder is missing or not writable).
    static std::unique_ptr<HolvarFolderWriteStream> Create(const CXString& target);
    // Releasing a stream that was not closed closes it, as the file stream does.
    ~HolvarFolderWriteStream() override;

    CXResult Close() override;

private:
    HolvarFolderWriteStream() = default;

    CXString m_target;
    CXString m_temporary;
    bool m_finished = false;
    CXResult m_result = CXResultOK;
};
