/*
 * Writes a list of in-memory files below a folder, taking each through a ".partial" file that is
 * then renamed into place.
 */
#include "GeneratedFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace generatedfiles {

bool WriteGeneratedFiles(const std::string& folder, const std::vector<GeneratedFile>& files, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    for (const GeneratedFile& file : files) {
        const fs::path path = fs::path(folder) / file.path;
        fs::create_directories(path.parent_path(), code);
        if (code) {
            error = path.parent_path().string() + ": " + code.message();
            return false;
        }
        fs::path temporary = path;
        temporary += ".partial";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
            // Closing flushes the buffered bytes, so a full disk shows in the stream's state here,
            // before the rename can replace the old file.
            out.close();
            if (!out) {
                fs::remove(temporary, code);
                error = path.string() + ": cannot be written";
                return false;
            }
        }
        fs::rename(temporary, path, code);
        if (code) {
            // This call overwrites code, which is why the message below carries no system text.
            fs::remove(temporary, code);
            error = path.string() + ": cannot be replaced";
            return false;
        }
    }
    return true;
}

} // namespace generatedfiles
