#pragma once
// The compile-time library: one ".gs" source file and the files it includes
// compiled into one ".gsl" library. It is itself the library's symbol table;
// it owns the translation units, the string table (indices in order of first
// use) and the compile-time classes the code generator fills.
//
// Sources are found through the calling thread's search path of {accessor,
// root folder} entries that the caller fills before compiling and empties
// after; compiles on other threads use their own.
// Sources are untrusted: includes may nest kMaxIncludeDepth deep. Each file is
// compiled once: one that includes itself, directly or through others, finds
// itself already declared, so files whose classes name each other compile.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/GSCompileMessage.h"
#include "symbols/GSSymbolTable.h"
#include "text/CXString.h"

class GSByteBuffer;
class GSTranslationUnit;
class HolvarAssetAccessor;

namespace GSCompiler {
class GSCClass;
}

struct GSSearchPathEntry
{
    HolvarAssetAccessor* accessor; // not owned
    CXString root;                 // folder inside the accessor, may be empty
};

void GSAddSearchPath(HolvarAssetAccessor* accessor, const CXString& root);
void GSClearSearchPath();

class GSCLibrary : public GSCompiler::GSSymbolTable
{
public:
    static constexpr int kMaxIncludeDepth = 32;

    GSCLibrary();
    ~GSCLibrary() override;

    // 0, or the error count (1 when code generation failed).
    int CompileTranslation(const char* sourceName, GSCompileMessageList* messages);
    int CompileFile(const char* sourceName, GSTranslationUnit* unit, bool primary);
    int ParseFile(const char* sourceName, GSTranslationUnit* unit);
    uint32_t StringIndex(const char* text);
    bool WriteLibrary(GSByteBuffer& buffer, GSCompileMessageList* messages, const char* name);
    void Reset();

    GSTranslationUnit* PrimaryUnit() const { return m_primary; }
    const std::vector<std::unique_ptr<GSCompiler::GSCClass>>& Classes() const { return m_classes; }
    const std::vector<std::string>& Strings() const { return m_strings; }

private:
    bool GenerateCode();

    GSTranslationUnit* m_primary = nullptr;
    std::vector<std::unique_ptr<GSTranslationUnit>> m_units;
    std::vector<std::unique_ptr<GSCompiler::GSCClass>> m_classes;
    std::unordered_map<std::string, uint32_t> m_stringIndex;
    std::vector<std::string> m_strings;
    int32_t m_libraryImportCount = 0;
    std::vector<std::string> m_including; // files whose includes are being compiled
};

// Compiles the source and, with an output path, writes the library file:
// 0 success, 1 failure (the reasons are in the messages).
int GSCompileLibrary(const char* sourceName, const char* outputPath, GSCompileMessageList* messages);
