#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The files a generator of installation data makes (the sample content, the
// interface skins) and their one writer. Each file is written under a
// temporary name beside it and renamed over the old one only once whole, so
// an interrupted run leaves every file either as it was or as generated,
// never cut short.
namespace generatedfiles {

// One generated file: its path below the folder written to, and its bytes.
struct GeneratedFile
{
    std::string path;
    std::vector<uint8_t> bytes;
};

// Writes each file below folder, making the folders it needs. Stops at the
// first failure, with error naming the path and what went wrong; that file's
// temporary copy is removed and the files before it stay written.
bool WriteGeneratedFiles(const std::string& folder, const std::vector<GeneratedFile>& files, std::string& error);

} // namespace generatedfiles
