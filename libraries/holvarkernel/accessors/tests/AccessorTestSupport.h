/*
 * Shared helpers for the accessor tests: they put raw bytes on disk, wrap a folder in an accessor,
 * and turn what the accessor gives back into standard strings a test can compare. WriteFile and
 * ReadFile go straight to the file system, while ReadAll and List go through the accessor under
 * test.
 */
#pragma once

#include "TestSupport.h"
#include "lists/HolvarAssetFileList.h"
#include "memory/CXAutoReference.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamHolvarAsset.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace accessortest {

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline CXAutoReference<HolvarAssetAccessor> Folder(const std::string& path, const char* label = "")
{
    return CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(path.c_str()), CXString(label)));
}

inline std::string ReadAll(HolvarAssetAccessor& accessor, const char* sub)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor.OpenAssetFileForReading(stream, CXString(sub), 0))
        return "<none>";
    std::string bytes(stream->GetSize(), '\0');
    const uint64_t got = stream->ReadBytes(bytes.data(), bytes.size());
    // Cuts the zero fill left behind when the read gave less than the stated size.
    bytes.resize(got);
    return bytes;
}

// A refused listing and an empty one both give an empty vector.
inline std::vector<std::string> List(HolvarAssetAccessor& accessor, const char* sub)
{
    std::vector<std::string> paths;
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor.GetFileList(list, CXString(sub)))
        return paths;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        paths.emplace_back(path.Text());
    }
    return paths;
}

} // namespace accessortest
