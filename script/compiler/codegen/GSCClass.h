#pragma once
// Compile-time classes and functions: what the code generator collects for
// each class of the library's main file, and the writer of a class's section
// of the library file (header, functions with code and line tables, the
// member initialiser, members, method table and instance layout).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/GSCodeBuffer.h"

class GSByteBuffer;
class GSCLibrary;

namespace GSCompiler {

class GSClassSymbol;
class GSFunctionSymbol;

class GSCFunction
{
public:
    struct LineDebugInfo
    {
        int32_t offset;
        int32_t line;
    };

    explicit GSCFunction(GSFunctionSymbol* symbol);

    GSFunctionSymbol* functionSymbol;
    GSCodeBuffer code;
    std::vector<uint32_t> referenceSlots;
    std::vector<LineDebugInfo> lines;
    int32_t currentLine = 0;
};

class GSCClass
{
public:
    explicit GSCClass(GSClassSymbol* symbol);

    // False when a function would leave values on the stack or an override
    // changes the return type (messages go to the list).
    bool WriteClass(GSByteBuffer& out, GSCLibrary& library, std::vector<std::string>& errors) const;

    GSClassSymbol* classSymbol;
    std::vector<std::unique_ptr<GSCFunction>> functions;
    GSCodeBuffer initCode;
    int32_t initTemporaryCount = 0;
    std::vector<uint32_t> referenceMembers;
};

} // namespace GSCompiler
