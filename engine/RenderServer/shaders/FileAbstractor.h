#pragma once

#include "streams/CXStreamFile.h"

#include <cstdint>
#include <string>

namespace E2 {

// The file access of program binaries and the shader cache: one file stream,
// closed when the abstractor goes. Not locked: one user at a time.
class FileAbstractor
{
public:
    // Open modes.
    static constexpr int32_t kRead = 0;           // reading only
    static constexpr int32_t kUpdate = 1;         // reading and writing an existing file (also 3)
    static constexpr int32_t kUpdateOrCreate = 2; // as 1, a missing file is created (also 4)

    FileAbstractor() = default;
    FileAbstractor(const FileAbstractor&) = delete;
    FileAbstractor& operator=(const FileAbstractor&) = delete;
    virtual ~FileAbstractor();

    // False for a mode outside 0..4, a stream already open, or the system's
    // refusal (the stream keeps its code).
    bool Open(const std::string& path, int32_t mode);
    bool Close();
    bool IsOpen() const { return m_stream.IsOpen(); }
    // The larger of the size on disk and the end written so far.
    uint64_t GetSize();
    // An absolute offset from the start.
    void Seek(uint64_t offset);
    uint64_t Tell() const;
    // itemSize x itemCount bytes; fewer read at the end of the file.
    uint64_t Read(void* destination, uint64_t itemSize, uint64_t itemCount);
    uint64_t Write(const void* source, uint64_t itemSize, uint64_t itemCount);

    // For the big-endian helpers of the stream.
    CXStreamFile& Stream() { return m_stream; }

    // True when the file or empty folder was removed.
    static bool DeleteFile(const std::string& path);
    // Creates the folder and any missing parents. True when the folder itself
    // was created; false when it was already there or could not be made.
    static bool CreateDirectories(const std::string& path);
    // Whether the text is a drive root ("C:/") or a share root
    // ("//server/share", with or without a final "/").
    static bool IsRootPath(const std::string& path);

private:
    CXStreamFile m_stream;
};

} // namespace E2
