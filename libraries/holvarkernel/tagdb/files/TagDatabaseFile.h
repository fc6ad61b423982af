#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CXStream;
class TagContainer;

// The two file forms of a configuration container: the text form authors
// edit ("config.txt") and the binary form with the magic "BCS$".
class TagDatabaseFile
{
public:
    // Deepest nesting of blocks the text reader follows.
    static constexpr uint32_t kMaxTextDepth = 256;

    // Resets the handle, then reads the container from the stream's position to
    // the end of its data. A leading UTF-8 byte-order mark is consumed and sets
    // *utf8. Repeated blocks of one name replace each other unless kept. A
    // stream that is not open leaves the handle null. Never fails: malformed
    // text becomes null tags, text tags or dropped float lists.
    static void ReadText(TagContainer& handle, CXStream& stream, bool* utf8, bool keepDuplicateBlocks);
    static void ReadTextFromMemory(TagContainer& handle, const char* text, uint64_t length, bool* utf8,
                                   bool keepDuplicateBlocks);
    // Writes the text layout at the stream's position; a null handle writes nothing.
    static void WriteText(const TagContainer& handle, CXStream& stream);
    static void WriteTextToString(const TagContainer& handle, std::string& text);

    // Loads a binary file; the handle gets its root, or null when the read
    // failed or the file holds no root. Returns the read's result.
    static bool ReadBinary(TagContainer& handle, CXStream& stream);
    // Writes the container as a whole binary file at the stream's position.
    static void WriteBinary(const TagContainer& handle, CXStream& stream);
    static void WriteBinaryToBuffer(const TagContainer& handle, std::vector<uint8_t>& bytes);
};
