#pragma once

#include "library/GSClass.h"
#include "text/ZelString.h"

#include <cstdint>
#include <memory>
#include <vector>

class GSMachine;

namespace GSRuntime {

struct GSLibraryIdentity
{
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    bool operator==(const GSLibraryIdentity& other) const { return word1 == other.word1 && word2 == other.word2; }
};

struct GSLibraryImport
{
    GSLibrary* library = nullptr; // resolved at link
    GSLibraryIdentity identity;
    const char* fileName = nullptr;
};

struct GSClassImport
{
    uint32_t libraryIndex = 0;
    const char* name = "";
    GSClass* cls = nullptr; // resolved at link
};

struct GSFunctionImport
{
    uint32_t classRef = 0;
    const char* name = "";
    uint32_t methodIndex = 0;
    GSFunction* function = nullptr; // resolved at link
};

// A loaded library: its file image (everything read points into it), string
// table and constants, import tables and classes.
class GSLibrary
{
public:
    explicit GSLibrary(GSMachine* machine) : machine(machine) {}
    ~GSLibrary() = default;
    GSLibrary(const GSLibrary&) = delete;
    GSLibrary& operator=(const GSLibrary&) = delete;

    // Reads and verifies the image, loads the imports through the machine and
    // links. 0, or -1 format error, -2 an import failed, -3 link error.
    int32_t LoadAndLink(std::vector<uint8_t> image);

    GSClass* FindClass(const char* name) const;
    const char* String(uint32_t index) const { return index < strings.size() ? strings[index] : ""; }

    GSMachine* machine;
    std::vector<uint8_t> image;
    float version = 0;
    GSLibraryIdentity identity;
    std::vector<GSLibraryImport> imports;
    std::vector<const char*> strings;
    std::vector<Zel::String> stringConstants;
    std::vector<GSClassImport> classImports;
    std::vector<GSFunctionImport> functionImports;
    std::vector<std::unique_ptr<GSClass>> classes;
    const char* name = "";
    uint32_t executedBytes = 0;

private:
    int32_t Read();
};

} // namespace GSRuntime
