/*
 * Loads a regular file whole and lets the base class serve it from m_bytes, which must therefore
 * stay in place as long as the stream is used.
 */
#include "libraries/holvarkernel/tagdb/HolvarFolderReadStream.h"

#include <cstdio>
#include <new>
#include <sys/stat.h>

std::unique_ptr<HolvarFolderReadStream> HolvarFolderReadStream::Open(const CXString& nativePath)
{
    std::FILE* file = std::fopen(nativePath.Text(), "rb");
    if (file == nullptr)
        return nullptr;
    struct stat info;
    // Checks the opened handle, so the test and the read concern the same file; directories are
    // turned away here.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    const uint64_t size = uint64_t(info.st_size);
    std::unique_ptr<HolvarFolderReadStream> stream(new HolvarFolderReadStream());
    if (size > 0) {
        stream->m_bytes.reset(new (std::nothrow) uint8_t[size]);
        if (!stream->m_bytes || std::fread(stream->m_bytes.get(), 1, size, file) != size) {
            std::fclose(file);
            return nullptr;
        }
    }
    std::fclose(file);
    stream->Attach(stream->m_bytes.get(), size, size);
    return stream;
}
