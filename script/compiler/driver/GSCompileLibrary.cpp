// The compile driver's second half: code generation, the library file's
// layout and GSCompileLibrary.
#include <cctype>
#include <cstdio>
#include <mutex>

#include "codegen/GSCClass.h"
#include "codegen/GSCodeGenerator.h"
#include "driver/GSCLibrary.h"
#include "driver/GSTranslationUnit.h"
#include "library/GSLibraryFormat.h"
#include "parser/GSParser.h"
#include "pools/GSByteBuffer.h"
#include "text/ZelString.h"

using namespace GSCompiler;

namespace F = GSLibraryFormat;

namespace {

// One compile at a time: the scanner and unit the grammar reads are process-wide.
std::mutex& CompileMutex()
{
    // Built on the first call, which C++ keeps single even when several threads arrive together.
    static std::mutex m;
    return m;
}

// Writes a zero in place of the size, then the tag, and returns where the section starts. That
// value must go to EndSection once the body is written.
uint32_t BeginSection(GSByteBuffer& out, uint32_t tag)
{
    const uint32_t start = out.Position();
    out.WriteU32(0);
    out.WriteU32(tag);
    return start;
}

// The size covers the size word and the tag as well as the body: a section begun at 100 with one
// 4-byte word in it ends at 112 and gets 12. The last Seek puts the position back at the end, so
// the next write follows on instead of overwriting the body.
void EndSection(GSByteBuffer& out, uint32_t start)
{
    const uint32_t end = out.Position();
    out.Seek(start);
    out.WriteU32(end - start);
    out.Seek(end);
}

// Without a list the message is dropped; the caller still learns of the failure from the return
// value.
void Add(GSCompileMessageList* messages, const char* text, bool error)
{
    if (messages)
        messages->push_back({Zel::String(text), uint8_t(error ? 1 : 0), 0});
}

// The loader refuses such a library, so none is written.
void TooLarge(GSCompileMessageList* messages, const char* name)
{
    char text[600];
    std::snprintf(text, sizeof text, "Library of '%s' would be larger than %u bytes, more than a library may be.",
                  name ? name : "", unsigned(F::kMaxLibraryBytes));
    Add(messages, text, true);
}

} // namespace

// One trailing 'e' is dropped, so "door.gse" is compiled as "door.gs". ParseFile then tries the
// plain name and, after it, the name with the 'e' put back, in each search folder.
int GSCLibrary::CompileTranslation(const char* sourceName, GSCompileMessageList* messages)
{
    std::string name = sourceName ? sourceName : "";
    if (!name.empty() && name.back() == 'e')
        name.pop_back();
    // Must come before the primary unit is made: it empties m_units and nulls m_primary, which
    // also ends the life of everything the previous compile left here.
    Reset();
    m_primary = m_units.emplace_back(std::make_unique<GSTranslationUnit>(this, messages, true)).get();
    const int errors = CompileFile(name.c_str(), m_primary, true);
    SetCurrentUnit(nullptr);
    if (errors) {
        // Marked as neither error nor warning, so it adds context for the reader without changing
        // the counts.
        m_primary->Report(false, false, ".. while compiling '%s'", name.c_str());
        return errors;
    }
    // The order matters: code is generated only when there is a tree and the unit has no errors.
    if (!m_primary->root || m_primary->errorCount || !GenerateCode()) {
        m_primary->Report(true, false, "\nInternal Code Generation Error...");
        return 1;
    }
    return 0;
}

bool GSCLibrary::GenerateCode()
{
    // The classes are taken over even when generation failed, because the generator ends with this
    // function.
    GSCodeGenerator generator(*this, *m_primary);
    const bool ok = generator.Generate();
    m_classes = generator.TakeClasses();
    return ok;
}

// Sections are built in a different order from the one they have in the file. Class bodies come
// first, then the import tables, and both add strings as they go; only then can the string table
// be written, although it stands ahead of them. The buffer must be empty on entry, since the total
// length goes to position 0.
bool GSCLibrary::WriteLibrary(GSByteBuffer& file, GSCompileMessageList* messages, const char* name)
{
    if (!m_primary)
        return false;
    // The class sections go first: writing them names the ancestors and
    // functions their tables refer to, which the import tables then list.
    GSByteBuffer classes;
    classes.Init(512);
    const uint32_t list = BeginSection(classes, F::kTagClassList);
    classes.WriteU32(uint32_t(m_classes.size()));
    std::vector<std::string> errors;
    for (const auto& c : m_classes) {
        if (!c->WriteClass(classes, *this, errors)) {
            for (const std::string& e : errors)
                Add(messages, e.c_str(), true);
            return false;
        }
        // Stopped as soon as the library is sure to be too large to load.
        if (classes.Size() > F::kMaxLibraryBytes) {
            TooLarge(messages, name);
            return false;
        }
    }
    EndSection(classes, list);

    // Every imported function's class is an imported class.
    for (GSFunctionSymbol* f : ReferencedFunctions())
        GiveReferenceId(f->owner);
    GSByteBuffer side;
    side.Init(512);
    const uint32_t classImports = BeginSection(side, F::kTagClassImports);
    // The count precedes the entries, so each class has to be registered by now.
    side.WriteU32(uint32_t(ReferencedClasses().size()));
    for (GSClassSymbol* c : ReferencedClasses()) {
        // A class with no file is written with index 0, the number CompileFile gives the main
        // file.
        side.WriteU32(uint32_t(c->file ? c->file->index : 0));
        side.WriteU32(StringIndex(c->name));
    }
    EndSection(side, classImports);
    const uint32_t functionImports = BeginSection(side, F::kTagFunctionImports);
    side.WriteU32(uint32_t(ReferencedFunctions().size()));
    for (GSFunctionSymbol* f : ReferencedFunctions()) {
        GiveReferenceId(f->owner);
        // A function with no owner is written as -1, that is 0xFFFFFFFF.
        side.WriteU32(uint32_t(f->owner ? f->owner->referenceId : -1));
        side.WriteU32(StringIndex(f->signature));
        side.WriteU32(uint32_t(FunctionSlot(f)));
    }
    EndSection(side, functionImports);
    side.WriteBuffer(classes);

    // Dependent files by import index, then the string table.
    std::vector<GSDependentSymbol*> files;
    // Symbols arrive in table order, so each is put in the slot of its index: if index 2 comes
    // first, the list grows to three and slots 0 and 1 stay null until their files turn up.
    ForEachGlobal([&](GSSymbol* s) {
        if (s->symbolKind == kDependentSymbol && s->index >= 0) {
            if (size_t(s->index) >= files.size())
                files.resize(size_t(s->index) + 1, nullptr);
            files[size_t(s->index)] = static_cast<GSDependentSymbol*>(s);
        }
    });
    std::vector<uint32_t> fileNames;
    // These are the last strings to be added; from here on the table must not grow.
    for (GSDependentSymbol* d : files)
        fileNames.push_back(d ? StringIndex(d->name) : StringIndex(""));

    std::string lower = name ? name : "";
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Holds the place of the total length, which is filled in at the end.
    file.WriteU32(0);
    file.WriteU32(F::kMagic);
    file.WriteF32(F::kVersion);
    file.WriteU32(m_primary->identity1);
    file.WriteU32(m_primary->identity2);
    file.WriteU32(uint32_t(lower.size() + 1));
    file.WriteBytes(lower.c_str(), uint32_t(lower.size() + 1));

    const uint32_t imports = BeginSection(file, F::kTagLibraryImports);
    file.WriteU32(uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        file.WriteU32(files[i] ? files[i]->sourceCrc : 0);
        file.WriteU32(files[i] ? files[i]->fileNameCrc : 0);
        file.WriteU16(uint16_t(fileNames[i]));
    }
    EndSection(file, imports);

    const uint32_t strings = BeginSection(file, F::kTagStrings);
    file.WriteU32(uint32_t(Strings().size()));
    // Offsets count from the first string's first byte and include each NUL: "ab" and "c" get 0
    // and 3.
    uint32_t offset = 0;
    for (const std::string& s : Strings()) {
        file.WriteU32(offset);
        offset += uint32_t(s.size() + 1);
    }
    for (const std::string& s : Strings())
        file.WriteBytes(s.c_str(), uint32_t(s.size() + 1));
    // Pads before the section is closed, so its size includes the padding: position 41 gets three
    // zero bytes and becomes 44.
    while (file.Position() % 4)
        file.WriteU8(0);
    EndSection(file, strings);

    file.WriteBuffer(side);
    // The earlier test saw the class sections alone; this one covers the whole library.
    if (file.Size() > F::kMaxLibraryBytes) {
        TooLarge(messages, name);
        return false;
    }
    const uint32_t end = file.Position();
    file.Seek(0);
    file.WriteU32(end);
    file.Seek(end);
    return (file.Flags() & 1) == 0;
}

int GSCompileLibrary(const char* sourceName, const char* outputPath, GSCompileMessageList* messages)
{
    // Held until the function returns, so two compiles in this process cannot write the same
    // temporary file at once either.
    std::lock_guard<std::mutex> hold(CompileMutex());
    auto library = std::make_unique<GSCLibrary>();
    if (library->CompileTranslation(sourceName, messages) != 0)
        return 1;
    GSByteBuffer buffer;
    buffer.Init(1024);
    if (!library->WriteLibrary(buffer, messages, sourceName)) {
        char text[512];
        std::snprintf(text, sizeof text, "Internal Compiler Error on '%s'.\n", sourceName);
        Add(messages, text, true);
        return 1;
    }
    // With no output path the library is built and checked but not stored.
    if (outputPath) {
        // Written to a temporary name and renamed over, so a failed write
        // never leaves a cut-off library behind.
        const std::string temporary = std::string(outputPath) + ".tmp";
        FILE* f = std::fopen(temporary.c_str(), "wb");
        bool ok = f && std::fwrite(buffer.Data(), 1, buffer.Size(), f) == buffer.Size();
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its result counts too, since buffered bytes may reach the disk only here.
        if (f)
            ok = std::fclose(f) == 0 && ok;
        if (ok)
            ok = std::rename(temporary.c_str(), outputPath) == 0;
        if (!ok) {
            std::remove(temporary.c_str());
            char text[1200];
            std::snprintf(text, sizeof text, "Unable to open output file: '%s'.\n", outputPath);
            Add(messages, text, true);
            return 1;
        }
    }
    library->Reset();
    return 0;
}
