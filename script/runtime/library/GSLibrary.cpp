/*
 * Turns a library's file image into tables and links them to other libraries. Read takes the
 * sections in file order, and since later ones refer to earlier ones by index, each index is
 * checked against a table that is already complete. LoadAndLink stores the bytes, reads them, then
 * resolves libraries, classes, functions and finally the library's own classes, each step relying
 * on the one before. Function code points into the image, so the image must stay in place and
 * unchanged while the library is in use.
 */
#include "library/GSLibrary.h"

#include "context/GSLog.h"
#include "library/GSLibraryFormat.h"
#include "library/GSMachine.h"
#include "library/internal/GSImageReader.h"

#include <cstring>

namespace GSRuntime {

namespace {
// Also keeps size arithmetic within 32 bits: 1048576 entries of 12 bytes are 12582912 bytes.
constexpr uint32_t kMaxTableEntries = 1u << 20;
}

// Searches from the back, so of several classes with the same name the last one wins. Null when
// there is none.
GSClass* GSLibrary::FindClass(const char* text) const
{
    for (size_t i = classes.size(); i-- > 0;)
        if (std::strcmp(classes[i]->name, text) == 0)
            return classes[i].get();
    return nullptr;
}

// Fills the tables from the image and returns 0, or -1 at the first malformed part, with the
// tables read so far left as they are. Nothing is resolved outside this library yet.
int32_t GSLibrary::Read()
{
    using namespace GSLibraryFormat;
    // The fixed header must be present in full, and every offset has to fit the reader's 32 bits.
    if (image.size() < kOffsetName || image.size() > 0xFFFFFFFFu)
        return -1;
    GSImageReader r(image.data(), uint32_t(image.size()));
    const uint32_t fileEnd = r.size;
    const uint32_t fileLength = r.U32(fileEnd);
    const uint32_t magic = r.U32(fileEnd);
    if (magic != kMagic)
        return -1;
    // A file shorter than its header says is truncated; trailing bytes are ignored.
    if (fileLength > fileEnd || fileLength < kOffsetName)
        return -1;
    const uint32_t end = fileLength;
    std::memcpy(&version, image.data() + kOffsetVersion, 4);
    r.pos = kOffsetIdentity1;
    identity.word1 = r.U32(end);
    identity.word2 = r.U32(end);
    const uint32_t nameLength = r.U32(end);
    // The length includes the terminator: a name of three letters has length 4 and its zero at pos
    // + 3. The Fits test must come before the byte is read.
    if (r.error || nameLength == 0 || !r.Fits(nameLength, 1, end) || image[r.pos + nameLength - 1] != 0)
        return -1;
    name = reinterpret_cast<const char*>(image.data() + r.pos);
    r.pos += nameLength;

    uint32_t importTag = 0;
    // Tag 0 leaves the choice open, because two import layouts are accepted and the tag found
    // decides the entry size.
    const uint32_t importsEnd = r.Section(0, end, &importTag);
    if (!importsEnd || (importTag != kTagLibraryImports && importTag != kTagLibraryImportsOld))
        return -1;
    const uint32_t importCount = r.U32(importsEnd);
    // Two 32-bit identity words, followed in the newer layout by a 16-bit string index for the
    // file name.
    const uint32_t entrySize = importTag == kTagLibraryImports ? 10 : 8;
    if (r.error || importCount > kMaxTableEntries || !r.Fits(importCount, entrySize, importsEnd))
        return -1;
    imports.resize(importCount);
    // The indices are kept aside because the string table comes later in the file; they are
    // checked and resolved once it is read.
    std::vector<uint16_t> importNames(importCount, 0);
    for (uint32_t i = 0; i < importCount; ++i) {
        imports[i].identity.word1 = r.U32(importsEnd);
        imports[i].identity.word2 = r.U32(importsEnd);
        if (importTag == kTagLibraryImports)
            importNames[i] = r.U16(importsEnd);
    }
    // Jumps to the section's end, whatever is left unread in it; the other tables do the same.
    r.pos = importsEnd;

    const uint32_t stringsEnd = r.Section(kTagStrings, end);
    if (!stringsEnd)
        return -1;
    const uint32_t stringCount = r.U32(stringsEnd);
    if (r.error || stringCount > kMaxTableEntries || !r.Fits(stringCount, 4, stringsEnd))
        return -1;
    const uint32_t tableAt = r.pos;
    // The text follows the offset table directly, and string offsets count from here. With 3
    // strings it begins 12 bytes after tableAt.
    const uint32_t textAt = tableAt + stringCount * 4;
    strings.resize(stringCount);
    stringConstants.resize(stringCount);
    for (uint32_t i = 0; i < stringCount; ++i) {
        uint32_t offset;
        std::memcpy(&offset, image.data() + tableAt + i * 4, 4);
        if (offset >= stringsEnd - textAt)
            return -1;
        const char* text = reinterpret_cast<const char*>(image.data() + textAt + offset);
        // Every string must end inside the section.
        if (!std::memchr(text, 0, stringsEnd - textAt - offset))
            return -1;
        strings[i] = text;
        stringConstants[i] = Zel::String(text);
    }
    r.pos = stringsEnd;
    if (importTag == kTagLibraryImports)
        for (uint32_t i = 0; i < importCount; ++i) {
            if (importNames[i] >= stringCount)
                return -1;
            imports[i].fileName = strings[importNames[i]];
        }

    const uint32_t classImportsEnd = r.Section(kTagClassImports, end);
    if (!classImportsEnd)
        return -1;
    const uint32_t classImportCount = r.U32(classImportsEnd);
    if (r.error || classImportCount > kMaxTableEntries || !r.Fits(classImportCount, 8, classImportsEnd))
        return -1;
    classImports.resize(classImportCount);
    for (GSClassImport& c : classImports) {
        c.libraryIndex = r.U32(classImportsEnd);
        const uint32_t nameIndex = r.U32(classImportsEnd);
        // Checking both indices here is what lets LoadAndLink use libraryIndex without a test;
        // classRef below is covered in the same way.
        if (c.libraryIndex >= importCount || nameIndex >= stringCount)
            return -1;
        c.name = strings[nameIndex];
    }
    r.pos = classImportsEnd;

    const uint32_t functionImportsEnd = r.Section(kTagFunctionImports, end);
    if (!functionImportsEnd)
        return -1;
    const uint32_t functionImportCount = r.U32(functionImportsEnd);
    if (r.error || functionImportCount > kMaxTableEntries || !r.Fits(functionImportCount, 12, functionImportsEnd))
        return -1;
    functionImports.resize(functionImportCount);
    for (GSFunctionImport& f : functionImports) {
        f.classRef = r.U32(functionImportsEnd);
        const uint32_t nameIndex = r.U32(functionImportsEnd);
        f.methodIndex = r.U32(functionImportsEnd);
        if (f.classRef >= classImportCount || nameIndex >= stringCount)
            return -1;
        f.name = strings[nameIndex];
    }
    r.pos = functionImportsEnd;

    const uint32_t classListEnd = r.Section(kTagClassList, end);
    if (!classListEnd)
        return -1;
    const uint32_t classCount = r.U32(classListEnd);
    if (r.error || classCount > kMaxTableEntries || !r.Fits(classCount, 8, classListEnd))
        return -1;
    classes.reserve(classCount);
    for (uint32_t i = 0; i < classCount; ++i) {
        // The class joins the list before it is read, so that the message below can name it; a
        // failure before its name is read logs the default empty name.
        classes.push_back(std::make_unique<GSClass>(this, i));
        if (classes.back()->Read(r, classListEnd) != 0) {
            GSLog("GS Link error: Unable to initialise class '%s'", classes.back()->name);
            return -1;
        }
    }
    return r.error ? -1 : 0;
}

// Returns 0 on success, -1 for a malformed image, -2 when an imported library is not available,
// and -3 when a class or function cannot be linked.
int32_t GSLibrary::LoadAndLink(std::vector<uint8_t> bytes)
{
    // Must come first, as Read works on the member and the results point into it.
    image = std::move(bytes);
    const int32_t read = Read();
    if (read != 0)
        return read;
    for (GSLibraryImport& import : imports) {
        import.library = machine ? machine->GetLibrary(import.identity) : nullptr;
        if (!import.library)
            return -2;
    }
    int32_t result = 0;
    // Goes on after a failure so that every missing class is logged in one load, then gives up
    // before the functions, which need all classes resolved.
    for (GSClassImport& c : classImports) {
        GSLibrary* from = imports[c.libraryIndex].library;
        c.cls = from ? from->FindClass(c.name) : nullptr;
        if (c.cls)
            continue;
        if (from)
            GSLog("GS Link error: Unable to find class '%s'", c.name);
        else
            GSLog("GS Link error: Unable to find library for class '%s' (lib id: %x.%x)", c.name,
                  imports[c.libraryIndex].identity.word1, imports[c.libraryIndex].identity.word2);
        result = -3;
    }
    if (result)
        return result;
    for (GSFunctionImport& f : functionImports) {
        GSClass* cls = classImports[f.classRef].cls;
        const int32_t i = cls->FindFunction(f.name);
        if (i < 0) {
            GSLog("GS Link error: Unable to link function '%s'", f.name);
            return -3;
        }
        // Points into the class's function vector, which therefore must not grow or be reordered
        // from here on.
        f.function = &cls->functions[size_t(i)];
    }
    // Comes last because linking a class binds its method rows to the function imports resolved
    // above.
    for (auto& cls : classes) {
        if (!cls->Link()) {
            GSLog("GS Link error: Unable to link '%s'", cls->name);
            return -3;
        }
    }
    return 0;
}

} // namespace GSRuntime
