/*
 * Turns a serialised class record into a checked and linked class, then creates and frees its
 * instances. Read parses the sections in their fixed order, with Shape checking each function
 * against its signature, and finishes with Verify, whose range checks let the later code index
 * without checking again. Link follows and needs the parent classes to have been read, since it
 * uses their slots and functions. An instance is an array of 64-bit slots split into areas, the
 * class's own at slot 0 and one per parent at its areaOffset, each beginning with two reserved
 * words.
 */
#include "library/GSClass.h"

#include "library/GSCodeVerifier.h"

#include "context/GSContext.h"
#include "context/GSLog.h"
#include "interp/GSOpcodes.h"
#include "interp/GSThread.h"
#include "interp/internal/GSFusedCode.h"
#include "library/GSLibrary.h"
#include "library/GSLibraryFormat.h"
#include "library/GSMachine.h"
#include "library/internal/GSImageReader.h"
#include "router/GSRouter.h"
#include "values/GSHeap.h"
#include "values/GSObject.h"
#include "values/GSScriptInstance.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace GSRuntime {

namespace {

constexpr uint32_t kMaxMemberSlots = 65536;
// Bounds arguments and locals together, not locals alone.
constexpr uint32_t kMaxLocals = 65536;
constexpr uint32_t kMaxFunctions = 65536;

// The result is false in every case, so a check can log and fail in one return statement.
bool Refuse(const char* className, const char* what)
{
    GSLog("GSClass::Read> class '%s': %s", className, what);
    return false;
}

} // namespace

int32_t GSFunction::LineAt(uint32_t offset) const
{
    if (lines.empty())
        return -1;
    int32_t line = int32_t(lines[0].line);
    for (const LineEntry& e : lines) {
        if (offset < e.offset)
            break;
        line = int32_t(e.line);
    }
    return line;
}

// Reads one function record and leaves the reader at the record's end. The fields have no tags, so
// the order of the reads is the format. Needs library and name to be set, as the strings, the
// class imports and the log messages depend on them.
bool GSClass::ReadFunction(GSImageReader& r, uint32_t listEnd, GSFunction& f)
{
    const uint32_t end = r.Section(GSLibraryFormat::kTagFunction, listEnd);
    if (!end)
        return false;
    f.cls = this;
    f.library = library;
    const uint32_t nameIndex = r.U32(end);
    f.returnType = r.U32(end);
    f.returnClass = r.I32(end);
    f.flags = r.U32(end);
    f.methodIndex = r.I32(end);
    f.frameAdvance = r.I32(end);
    f.localsOffset = r.I32(end);
    f.frameRecordOffset = r.I32(end);
    f.frameSize = r.I32(end);
    f.argumentCount = r.U32(end);
    const uint32_t first = r.U32(end);
    const uint32_t second = r.U32(end);
    const uint32_t refCount = r.U32(end);
    // The count is held against the section's remaining bytes before the resize, so a corrupt
    // count fails here instead of sizing a huge vector.
    if (r.error || !r.Fits(refCount, 4, end))
        return false;
    f.referenceLocals.resize(refCount);
    for (uint32_t& local : f.referenceLocals)
        local = r.U32(end);
    f.codeLength = r.U32(end);
    if (r.error || !r.Fits(f.codeLength, 1, end))
        return false;
    // The code is not copied: f.code points into the reader's buffer, which must outlive the
    // function.
    f.code = r.data + r.pos;
    r.pos += f.codeLength;
    while (r.pos % 4 != 0 && r.pos < end)
        ++r.pos;
    // Peeks at the next word without moving the reader, and gives false when fewer than 4 bytes
    // remain. This makes the line table and the call sites both optional, while their order stays
    // fixed.
    auto marker = [&](uint32_t wanted) {
        uint32_t word;
        if (r.pos + 4 > end)
            return false;
        std::memcpy(&word, r.data + r.pos, 4);
        return word == wanted;
    };
    {
        if (marker(GSLibraryFormat::kDebugMarker)) {
            r.pos += 4;
            const uint32_t lineCount = r.U32(end);
            if (r.error || !r.Fits(lineCount, 8, end))
                return false;
            f.lines.resize(lineCount);
            for (GSFunction::LineEntry& e : f.lines) {
                e.offset = r.U32(end);
                e.line = r.U32(end);
            }
        }
    }
    while (!r.error && r.pos % 4 != 0 && r.pos < end)
        ++r.pos;
    if (marker(GSLibraryFormat::kCallMarker)) {
        r.pos += 4;
        const uint32_t siteCount = r.U32(end);
        if (r.error || !r.Fits(siteCount, 8, end))
            return false;
        f.callSites.resize(siteCount);
        for (GSFunction::CallSite& site : f.callSites) {
            site.offset = r.U32(end);
            site.result = r.U32(end);
            site.valueArgs = 0;
        }
        std::sort(f.callSites.begin(), f.callSites.end(),
                  [](const GSFunction::CallSite& a, const GSFunction::CallSite& b) { return a.offset < b.offset; });
    }
    if (r.error)
        return false;
    // Bytes left over after the known parts are skipped, so the next record starts at the right
    // place.
    r.pos = end;

    if (nameIndex >= library->strings.size())
        return Refuse(name, "function name out of range");
    f.name = library->strings[nameIndex];
    if (f.returnClass < -1 || (f.returnClass >= 0 && uint32_t(f.returnClass) >= library->classImports.size()))
        return Refuse(name, "return class out of range");
    // Added in 64 bits because two 32-bit counts can wrap: 0xFFFFFFFF + 2 would come out as 1 and
    // pass the limit.
    const uint64_t localCount = uint64_t(first) + second;
    if (f.argumentCount < 1 || localCount + f.argumentCount > kMaxLocals)
        return Refuse(name, "argument or local count out of range");
    // Worked example for the check below: 3 arguments and 5 locals need frameAdvance 9,
    // localsOffset -2, frameRecordOffset 6 and a frameSize of at least 9.
    f.localCount = uint32_t(localCount);
    // The frame fields must describe the frame they claim to.
    if (f.frameAdvance != int32_t(localCount + 4) || f.localsOffset != 1 - int32_t(f.argumentCount) ||
        f.frameRecordOffset != int32_t(localCount + 1) || f.frameSize < f.frameAdvance)
        return Refuse(name, "inconsistent frame");
    // Arguments and locals share one numbering, arguments first, with self as number 0.
    for (uint32_t local : f.referenceLocals)
        if (local >= f.argumentCount + f.localCount)
            return Refuse(name, "reference local out of range");
    return Shape(f);
}

namespace {

// Reference kind of a type name in a signature: string, arrays and classes.
bool NamesReference(const char* text, size_t length)
{
    // The length has to match as well, because text runs on into the rest of the signature. It
    // also makes "int[]" a reference although it starts with "int".
    auto is = [&](const char* word) { return std::strlen(word) == length && std::memcmp(text, word, length) == 0; };
    return !(is("bool") || is("int") || is("float") || is("void"));
}

} // namespace

// What the function returns and which parameters it counts, from its record,
// checked against its signature: callers and natives rely on the signature.
bool GSClass::Shape(GSFunction& f) const
{
    const uint32_t t = f.returnType;
    if (t == GSLibraryFormat::kTypeVoid)
        f.resultKind = GSFunction::kResultNone;
    else if (t == GSLibraryFormat::kTypeBool || t == GSLibraryFormat::kTypeInt || t == GSLibraryFormat::kTypeFloat)
        f.resultKind = GSFunction::kResultValue;
    else if (t == GSLibraryFormat::kTypeString || t == GSLibraryFormat::kTypeObject ||
             (t >= GSLibraryFormat::kTypeArrayFirst && t <= GSLibraryFormat::kTypeArrayLast) ||
             t == GSLibraryFormat::kTypeNull)
        f.resultKind = GSFunction::kResultReference;
    else
        return Refuse(name, "unknown return type");

    const char* sig = f.name;
    const char* at = std::strchr(sig, '@');
    // The return type stands between '$' and '@'. For "$int@A::F(int,string)" the length is 3 and
    // the kind is a value. A name without this prefix is accepted just for functions that return
    // nothing.
    if (sig[0] == '$' && at) {
        const size_t length = size_t(at - sig - 1);
        const bool isVoid = length == 4 && std::memcmp(sig + 1, "void", 4) == 0;
        const uint8_t named = isVoid                              ? GSFunction::kResultNone
                              : NamesReference(sig + 1, length) ? GSFunction::kResultReference
                                                                : GSFunction::kResultValue;
        if (named != f.resultKind)
            return Refuse(name, "return type differs from the signature");
    } else if (f.resultKind != GSFunction::kResultNone) {
        return Refuse(name, "return type differs from the signature");
    }

    // Indexed like the arguments, so entry 0 is self and stays 0. The signature
    // "$int@A::F(int,string)" fills it with 0, 0, 1 and requires argumentCount 3.
    std::vector<uint8_t> referenceArg(f.argumentCount, 0);
    const char* open = std::strchr(sig, '(');
    const char* close = std::strrchr(sig, ')');
    if (!open || !close || close < open)
        return Refuse(name, "signature without parameters");
    uint32_t count = 0;
    for (const char* p = open + 1; p < close;) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(close - p)));
        const char* stop = comma ? comma : close;
        ++count;
        // A signature may list more parameters than the record has arguments; the extra ones are
        // counted but not stored, and the mismatch is refused after the loop.
        if (count < f.argumentCount)
            referenceArg[count] = NamesReference(p, size_t(stop - p)) ? 1 : 0;
        p = comma ? comma + 1 : close;
    }
    if (count + 1 != f.argumentCount)
        return Refuse(name, "argument count differs from the signature");
    f.referenceParams = 0;
    for (uint32_t local : f.referenceLocals) {
        // Self and the plain locals have no parameter in the signature to compare with.
        if (local == 0 || local >= f.argumentCount)
            continue;
        // A counted parameter that callers pass as a plain value would be released as an address.
        if (!referenceArg[local])
            return Refuse(name, "reference local for a value parameter");
        // Bit n stands for parameter n + 1, so local 3 sets bit 2. Locals from 64 upwards all
        // share bit 63, which then tells only that at least one of them is a reference.
        f.referenceParams |= uint64_t(1) << std::min<uint32_t>(local - 1, 63);
    }
    return true;
}

// Returns 0 on success and -1 on failure. A failure leaves the fields read so far in place, so the
// class must not be used after it. The reader is moved to the end of each list or section by hand,
// which skips trailing data that was not consumed.
int32_t GSClass::Read(GSImageReader& r, uint32_t listEnd)
{
    const uint32_t classEnd = r.Section(GSLibraryFormat::kTagClassHeader, listEnd);
    if (!classEnd)
        return -1;
    // The name comes first because the refusals further down log it. It points into the library's
    // string table and depends on that table staying alive.
    const uint32_t nameIndex = r.U32(classEnd);
    if (!r.error && nameIndex < library->strings.size())
        name = library->strings[nameIndex];
    else
        return -1;
    flags = r.U32(classEnd);
    const uint32_t parentCount = r.U32(classEnd);
    if (r.error || !r.Fits(parentCount, 12, classEnd))
        return -1;
    parents.resize(parentCount);
    for (Parent& p : parents) {
        p.classRef = r.U32(classEnd);
        p.areaOffset = r.U32(classEnd);
        p.direct = r.U32(classEnd);
        // Stays null until Link, which is why the lookups that may meet an unlinked parent test
        // it.
        p.cls = nullptr;
    }

    const uint32_t listEndF = r.Section(GSLibraryFormat::kTagFunctionList, classEnd);
    if (!listEndF)
        return -1;
    const uint32_t functionCount = r.U32(listEndF);
    if (r.error || functionCount == 0 || functionCount > kMaxFunctions || !r.Fits(functionCount, 8, listEndF))
        return -1;
    // Link stores addresses of these elements in derived classes, so the vector must keep its size
    // from then on.
    functions.resize(functionCount);
    for (GSFunction& f : functions)
        if (!ReadFunction(r, listEndF, f))
            return -1;
    r.pos = listEndF;

    const uint32_t membersEnd = r.Section(GSLibraryFormat::kTagMembers, classEnd);
    if (!membersEnd)
        return -1;
    const uint32_t memberCount = r.U32(membersEnd);
    if (r.error || !r.Fits(memberCount, 20, membersEnd))
        return -1;
    members.resize(memberCount);
    for (Member& m : members) {
        m.name = r.U32(membersEnd);
        m.type = r.U32(membersEnd);
        m.classRef = r.I32(membersEnd);
        m.isPublic = r.U32(membersEnd);
        m.slot = r.U32(membersEnd);
    }
    r.pos = membersEnd;

    const uint32_t methodsEnd = r.Section(GSLibraryFormat::kTagMethodTable, classEnd);
    if (!methodsEnd)
        return -1;
    const uint32_t rowCount = r.U32(methodsEnd);
    if (r.error || !r.Fits(rowCount, 8, methodsEnd))
        return -1;
    // Instances hold raw pointers into this table as their method rows; resizing it while one
    // exists would leave them dangling.
    methods.resize(rowCount);
    for (MethodRow& row : methods) {
        row.importIndex = r.U32(methodsEnd);
        row.selfAdjust = r.I32(methodsEnd);
        row.import = nullptr;
    }
    r.pos = methodsEnd;

    const uint32_t layoutEnd = r.Section(GSLibraryFormat::kTagInstanceLayout, classEnd);
    if (!layoutEnd)
        return -1;
    memberSlotCount = r.U32(layoutEnd);
    const uint32_t initCount = r.U32(layoutEnd);
    if (r.error || !r.Fits(initCount, 12, layoutEnd))
        return -1;
    inits.resize(initCount);
    for (InitEntry& e : inits) {
        e.kind = r.U32(layoutEnd);
        e.slot = r.U32(layoutEnd);
        e.value = r.I32(layoutEnd);
    }
    const uint32_t refCount = r.U32(layoutEnd);
    if (r.error || !r.Fits(refCount, 4, layoutEnd))
        return -1;
    referenceMembers.resize(refCount);
    for (uint32_t& slot : referenceMembers)
        slot = r.U32(layoutEnd);
    if (r.error)
        return -1;
    r.pos = classEnd;
    return Verify() ? 0 : -1;
}

// Checks the indices and slots of the record against the library's tables and the instance size,
// and builds reserved, which Link and ReleaseMembers rely on. Code is verified last, function by
// function.
bool GSClass::Verify()
{
    if (memberSlotCount < GSLibraryFormat::kAreaReservedSlots || memberSlotCount > kMaxMemberSlots)
        return Refuse(name, "member slot count out of range");
    reserved.assign(memberSlotCount, 0);
    reserved[0] = reserved[1] = 1;
    for (const Parent& p : parents) {
        if (p.classRef >= library->classImports.size())
            return Refuse(name, "parent class out of range");
        // Slots 0 and 1 belong to the class's own area, so a parent area starts at 2 or later and
        // needs two slots of its own. With 10 slots, the last possible offset is 8.
        if (p.areaOffset < 2 || uint64_t(p.areaOffset) + 2 > memberSlotCount)
            return Refuse(name, "parent area out of range");
        reserved[p.areaOffset] = reserved[p.areaOffset + 1] = 1;
    }
    for (const Member& m : members)
        if (m.slot >= memberSlotCount || m.name >= library->strings.size() ||
            (m.classRef != -1 && (m.classRef < 0 || uint32_t(m.classRef) >= library->classImports.size())))
            return Refuse(name, "member out of range");
    for (const MethodRow& row : methods) {
        if (row.importIndex >= library->functionImports.size())
            return Refuse(name, "method row out of range");
        // A call moves self by this amount, so it has to land on the start of an area: 0 or the
        // offset of a parent.
        bool area = row.selfAdjust == 0;
        for (const Parent& p : parents)
            area = area || row.selfAdjust == int32_t(p.areaOffset);
        if (!area)
            return Refuse(name, "self adjustment is not an area");
    }
    std::vector<uint8_t> referenceSlot(memberSlotCount, 0);
    for (uint32_t slot : referenceMembers) {
        // Releasing members treats the listed slots as references; a reserved word holds an offset
        // or a table pointer and must not be among them.
        if (slot >= memberSlotCount || reserved[slot])
            return Refuse(name, "reference member out of range");
        referenceSlot[slot] = 1;
    }
    for (const InitEntry& e : inits) {
        if (e.slot >= memberSlotCount)
            return Refuse(name, "initialisation slot out of range");
        bool rowSlot = e.slot == 1;
        // The first word of an area may only be initialised with minus its own slot: a parent area
        // at 12 accepts -12, and slot 0 accepts 0.
        bool wordSlot = e.slot == 0;
        for (const Parent& p : parents) {
            rowSlot = rowSlot || e.slot == p.areaOffset + 1;
            wordSlot = wordSlot || e.slot == p.areaOffset;
        }
        if (e.kind == GSLibraryFormat::kInitMethodRow) {
            // A value equal to methods.size() is allowed and yields a pointer just past the table.
            // It must not be read through; GSCallScriptFunction turns it away with its index
            // check.
            if (!rowSlot || e.value < 0 || uint32_t(e.value) > methods.size())
                return Refuse(name, "method row initialisation out of range");
        } else if (e.kind == GSLibraryFormat::kInitValue) {
            // Reserved words and reference members never take a raw value.
            if (rowSlot || (wordSlot && e.value != -int32_t(e.slot)) || (referenceSlot[e.slot] && e.value != 0))
                return Refuse(name, "value initialisation of a reserved or reference slot");
        } else {
            return Refuse(name, "unknown initialisation kind");
        }
    }
    const GSCodeLimits limits{library->strings.size(), library->classImports.size()};
    for (GSFunction& f : functions) {
        if (f.methodIndex < -1)
            return Refuse(name, "method index out of range");
        const char* why = "";
        if (!GSVerifyCode(f, limits, &why)) {
            GSLog("GSClass::Read> class '%s': function %s: %s", name, f.name, why);
            return false;
        }
        // Built only once the bytecode has passed GSVerifyCode.
        GSBuildFusedCode(f);
    }
    return true;
}

// Resolves the indices kept by Read into pointers. A missing parent or an area that does not fit
// ends the link at once, while a missing native only makes the result false, so the remaining
// functions and rows are still bound.
bool GSClass::Link()
{
    for (Parent& p : parents)
        p.cls = library->classImports[p.classRef].cls;
    bool ok = true;
    // Every ancestor's area must fit inside this class's instance.
    for (const Parent& p : parents)
        if (!p.cls || uint64_t(p.areaOffset) + p.cls->memberSlotCount > memberSlotCount) {
            GSLog("GS Link error: Unable to link '%s' (area of an ancestor does not fit)", name);
            return false;
        }
    // Flattens the reference slots of the class and its parents into one map over the whole
    // instance. Slot 3 of a parent whose area starts at 10 is marked at 13.
    referenceSlot.assign(memberSlotCount, 0);
    for (uint32_t slot : referenceMembers)
        referenceSlot[slot] = 1;
    for (const Parent& p : parents)
        for (uint32_t slot : p.cls->referenceMembers) {
            const uint64_t absolute = uint64_t(p.areaOffset) + slot;
            if (absolute < memberSlotCount && !reserved[absolute])
                referenceSlot[absolute] = 1;
        }
    for (GSFunction& f : functions) {
        if (f.IsNative()) {
            f.native = GSMachine::Get().FindNative(name, f.name);
            // A native without an implementation fails the link, except in the class named
            // "Servlet", where f.native simply stays null.
            if (!f.native && std::strcmp(name, "Servlet") != 0)
                ok = false;
            continue;
        }
        // The first parent in list order with a method of the same name and parameters wins, so
        // the order of parents decides which function counts as inherited.
        for (const Parent& p : parents) {
            const int32_t i = p.cls->FindFunctionByMethodName(f.name);
            if (i >= 0) {
                f.inherited = &p.cls->functions[size_t(i)];
                f.inheritedAreaOffset = int32_t(p.areaOffset);
                break;
            }
        }
    }
    for (MethodRow& row : methods)
        row.import = &library->functionImports[row.importIndex];
    // Has to come after the parent pointers are set, since IsA compares the parents' names through
    // them.
    isGameObjectClass = IsA("GameObject");
    return ok;
}

// Compares the whole signature, including return type and class name; -1 means no match.
int32_t GSClass::FindFunction(const char* signature) const
{
    for (size_t i = 0; i < functions.size(); ++i)
        if (std::strcmp(functions[i].name, signature) == 0)
            return int32_t(i);
    return -1;
}

// Compares from the first "::" on, which ignores return type and class name. "$void@A::F(int)"
// therefore matches "$int@B::F(int)" but not "$void@B::F(float)". A signature without "::" gives
// -1.
int32_t GSClass::FindFunctionByMethodName(const char* signature) const
{
    const char* method = std::strstr(signature, "::");
    if (!method)
        return -1;
    for (size_t i = 0; i < functions.size(); ++i) {
        const char* own = std::strstr(functions[i].name, "::");
        if (own && std::strcmp(own, method) == 0)
            return int32_t(i);
    }
    return -1;
}

int32_t GSClass::FindParentIndex(const GSClass* cls) const
{
    for (size_t i = parents.size(); i-- > 0;)
        if (parents[i].cls == cls)
            return int32_t(i);
    return -1;
}

// Searches the parents only, never this class. Either output pointer may be null, and on false
// both outputs are left as they were.
bool GSClass::FindInheritedFunction(const char* signature, GSFunction** function, int32_t* areaOffset) const
{
    for (const Parent& p : parents) {
        if (!p.cls)
            continue;
        const int32_t i = p.cls->FindFunctionByMethodName(signature);
        if (i >= 0) {
            if (function)
                *function = &p.cls->functions[size_t(i)];
            if (areaOffset)
                *areaOffset = int32_t(p.areaOffset);
            return true;
        }
    }
    return false;
}

// Returns the class that declares the signature, or null, with the offset of its area in an
// instance of this class. Since the class name is part of the match, a parent's signature finds
// the parent's function even when this class overrides it. The method index can be -1, so callers
// must test it before using it as a row number.
GSClass* GSClass::FindFunctionInHierarchy(const char* signature, int32_t* areaOffset, int32_t* methodIndex,
                                          int32_t* functionIndex)
{
    auto found = [&](GSClass* cls, int32_t area, int32_t i) {
        if (areaOffset)
            *areaOffset = area;
        if (methodIndex)
            *methodIndex = cls->functions[size_t(i)].methodIndex;
        if (functionIndex)
            *functionIndex = i;
        return cls;
    };
    const int32_t own = FindFunction(signature);
    if (own >= 0)
        return found(this, 0, own);
    for (const Parent& p : parents) {
        if (!p.cls)
            continue;
        const int32_t i = p.cls->FindFunction(signature);
        if (i >= 0)
            return found(p.cls, int32_t(p.areaOffset), i);
    }
    return nullptr;
}

// Looks at this class and its own parent list without recursing, so an ancestor missing from that
// list is not recognised.
bool GSClass::IsA(const char* text) const
{
    if (std::strcmp(name, text) == 0)
        return true;
    for (size_t i = parents.size(); i-- > 0;)
        if (parents[i].cls && std::strcmp(parents[i].cls->name, text) == 0)
            return true;
    return false;
}

// Compares pointers, so it needs a linked class; a class counts as derived from itself.
bool GSClass::DerivesFrom(const GSClass* cls) const
{
    if (cls == this)
        return true;
    for (const Parent& p : parents)
        if (p.cls == cls)
            return true;
    return false;
}

// Builds an instance, attaches it to the object and runs the initialisers. The object must not
// have an instance yet. On failure the object is detached again and the block is freed, so the
// caller has nothing to clean up.
bool GSClass::CreateInstance(GSClass* cls, GSObject* object, GSContext* context)
{
    if (!cls || !object || object->instance)
        return false;
    // One word for the block size, five for the GSScriptInstance header, then the member slots: 10
    // slots make 16 words, or 128 bytes. FreeInstance depends on the size word sitting directly
    // before the header.
    const size_t words = 1 + 5 + cls->memberSlotCount;
    uint64_t* block = static_cast<uint64_t*>(GSHeapAlloc(words * 8));
    // Slots without an init entry must read as 0, so that ReleaseMembers finds no stray references
    // if an initialiser fails halfway.
    std::memset(block, 0, words * 8);
    block[0] = words * 8;
    GSScriptInstance* header = new (block + 1) GSScriptInstance(context, object, cls);
    uint64_t* members = header->Members();
    for (const InitEntry& e : cls->inits) {
        if (e.kind == GSLibraryFormat::kInitValue)
            members[e.slot] = uint64_t(int64_t(e.value));
        else
            members[e.slot] = reinterpret_cast<uint64_t>(cls->methods.data() + e.value);
    }
    // The reference words every area needs, whatever the file wrote.
    members[0] = 0;
    // The negative offset is stored as 32 bits with the upper half zero: an area at 12 gets
    // 0x00000000FFFFFFF4. An init entry would have sign-extended it, so this has to run after the
    // loop above.
    for (const Parent& p : cls->parents)
        members[p.areaOffset] = uint64_t(uint32_t(-int32_t(p.areaOffset)));
    object->instance = header->MainReference();
    object->context = context;

    // Without a context or router there is no thread to run on, and creation succeeds only if no
    // initialiser has code.
    GSThread* sync = context && context->router ? context->router->SyncThread() : nullptr;
    auto run = [&](GSFunction* initialiser, uint64_t self) {
        if (!initialiser || initialiser->codeLength == 0)
            return true;
        if (!sync)
            return false;
        GSThread::Saved saved;
        sync->BeginNestedCall(saved);
        // The pushed self carries its own reference. If the frame cannot be pushed, that reference
        // is given back by hand below.
        GSAddReference(self);
        sync->stack.PushValue(self);
        bool ok = sync->stack.PushFrame(initialiser, 0);
        if (ok)
            ok = GSThread::Run(sync, 0) == ER_Done;
        else
            GSReleaseReference(self);
        sync->EndNestedCall(saved);
        return ok;
    };
    bool ok = true;
    // Parents run from last to first, the reverse of the lookup order, and the class's own
    // initialiser comes at the end, so it can overwrite what they set. The first failure stops the
    // rest.
    for (size_t i = cls->parents.size(); i-- > 0 && ok;)
        ok = run(cls->parents[i].cls ? cls->parents[i].cls->Initialiser() : nullptr,
                 reinterpret_cast<uint64_t>(members + cls->parents[i].areaOffset));
    if (ok)
        ok = run(cls->Initialiser(), header->MainReference());
    if (!ok) {
        // The object is detached before the members are released, so nothing that runs during the
        // release can reach the half-built instance through it. The destructor comes after,
        // because ReleaseMembers still reads the header.
        object->instance = 0;
        object->context = nullptr;
        header->owner = nullptr;
        cls->ReleaseMembers(header);
        header->~GSScriptInstance();
        GSHeapFree(block);
        return false;
    }
    return true;
}

// Drops the references held in the parents' areas and then the class's own. It refuses a header of
// another class, whose slots would be laid out differently.
bool GSClass::ReleaseMembers(GSScriptInstance* header)
{
    if (header->scriptClass != this)
        return false;
    uint64_t* members = header->Members();
    // The slot is cleared before its reference is released, so code triggered by the release sees
    // an empty slot. A slot listed by both a parent and this class is also released only once.
    auto release = [&](uint64_t* slot) {
        const uint64_t r = *slot;
        *slot = 0;
        GSReleaseReference(r);
    };
    for (size_t i = parents.size(); i-- > 0;) {
        const Parent& p = parents[i];
        if (!p.cls)
            continue;
        for (uint32_t slot : p.cls->referenceMembers)
            if (uint64_t(p.areaOffset) + slot < memberSlotCount && !IsReservedSlot(p.areaOffset + slot))
                release(members + p.areaOffset + slot);
    }
    for (uint32_t slot : referenceMembers)
        release(members + slot);
    return true;
}

// Returns false and leaves the instance alone if it belongs to another class; after true the
// header pointer is dead.
bool GSClass::FreeInstance(GSScriptInstance* header)
{
    if (!ReleaseMembers(header))
        return false;
    header->~GSScriptInstance();
    // Steps back over the size word to the address that GSHeapAlloc returned.
    GSHeapFree(reinterpret_cast<uint64_t*>(header) - 1);
    return true;
}

} // namespace GSRuntime
