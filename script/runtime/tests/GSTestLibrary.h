/*
 * Turns descriptions of classes and functions into the bytes of a library file. Asm collects the
 * code of one function, Func, Member and Class hold plain descriptions, and Lib owns the tables
 * they refer to by index. Lib::Method and Lib::ClassRef fill those tables while a test describes
 * its classes, and Lib::Write then emits everything as nested sections. Labels have to be bound
 * before Asm::Finish. Adding a Class to Lib::classes by value copies it, so its methods must be
 * complete by then.
 */
#pragma once
// A small bytecode assembler and ".gsl" writer for the runtime's tests and
// benchmarks: libraries are described field by field and written in the
// compiled library layout.

#include "interp/GSOpcodes.h"
#include "library/GSLibraryFormat.h"
#include "source/GSTextUtils.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace gstest {

using namespace GSRuntime;

// Appends instructions to one byte vector, each an opcode byte followed by its operands without
// padding. Calls can be chained because the emitters return the assembler itself. Jump targets are
// byte offsets from the start of the code.
class Asm
{
public:
    Asm& Op(uint8_t op)
    {
        code.push_back(op);
        return *this;
    }
    Asm& U16(uint16_t v) { return Raw(&v, 2); }
    Asm& I16(int16_t v) { return Raw(&v, 2); }
    Asm& U32(uint32_t v) { return Raw(&v, 4); }
    Asm& Op16(uint8_t op, uint16_t v) { return Op(op).U16(v); }
    Asm& PushInt(int32_t v) { return Op(OP_PushInt).U32(uint32_t(v)); }
    // A float travels as its bit pattern in the integer push: 1.0f is emitted as OP_PushInt with
    // 0x3F800000.
    Asm& PushFloat(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Op(OP_PushInt).U32(bits);
    }
    // The self operand locates the object relative to the stack top: 0 when the call has no
    // arguments, -1 when one argument lies above the object. It is signed for that reason.
    Asm& Call(uint8_t op, int16_t self, uint16_t method) { return Op(op).I16(self).U16(method); }

    // Reserves a label that may be jumped to before its place is known; -1 marks it as not yet
    // bound.
    int Label()
    {
        labels.push_back(-1);
        return int(labels.size() - 1);
    }
    // Binds the label to the next instruction to be emitted. Several labels may share one place.
    Asm& Bind(int label)
    {
        labels[size_t(label)] = int64_t(code.size());
        return *this;
    }
    Asm& Jump(uint8_t op, int label)
    {
        Op(op);
        Target(label);
        return *this;
    }
    // A 32-bit target filled in by Finish.
    Asm& Target(int label)
    {
        // Remembers where the operand lies and writes a zero in its place, so later offsets are
        // already right when Finish fills it in.
        fixups.push_back({code.size(), label});
        return U32(0);
    }
    // Lays out the count, all case values, all targets and last the default target. Both vectors
    // must have the same length, since only the number of cases is written. Two cases take 3 + 8 +
    // 8 + 4 = 23 bytes.
    Asm& Switch(const std::vector<int32_t>& cases, const std::vector<int>& targets, int otherwise)
    {
        Op(OP_Switch).I16(int16_t(cases.size()));
        for (int32_t c : cases)
            U32(uint32_t(c));
        for (int t : targets)
            Target(t);
        return Target(otherwise);
    }
    // Like Switch, but with a pair of 16-bit name indices per entry and no default target. One
    // entry takes 3 + 4 + 4 = 11 bytes; names and targets must be equally many.
    Asm& Wait(const std::vector<std::pair<uint16_t, uint16_t>>& names, const std::vector<int>& targets)
    {
        Op(OP_Wait).I16(int16_t(names.size()));
        for (auto [major, minor] : names)
            U16(major).U16(minor);
        for (int t : targets)
            Target(t);
        return *this;
    }
    // Overwrites the placeholders with the bound offsets and returns a copy of the code. Each
    // label used must be bound by now, as a remaining -1 would be written as the target
    // 0xFFFFFFFF.
    std::vector<uint8_t> Finish()
    {
        for (auto [at, label] : fixups) {
            const uint32_t target = uint32_t(labels[size_t(label)]);
            std::memcpy(code.data() + at, &target, 4);
        }
        return code;
    }

    std::vector<uint8_t> code;

private:
    // Copies the value as it lies in memory, so operands take the byte order of the machine
    // running the tests.
    Asm& Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        code.insert(code.end(), b, b + n);
        return *this;
    }
    std::vector<int64_t> labels;
    std::vector<std::pair<size_t, int>> fixups;
};

// Describes one function and its frame. Locals are numbered from the object itself at 0, through
// the parameters, to the function's own locals: with argc 2 and locals 1, slot 1 is the parameter
// and slot 2 the local.
struct Func
{
    std::string sig;
    uint32_t ret = 0;
    int32_t retClass = -1;
    uint32_t flags = GSLibraryFormat::kFunctionPublic;
    int32_t method = -1;
    // Counts the object too, so a method without parameters has 1 and Sleep(float) has 2.
    uint32_t argc = 1;
    uint32_t locals = 0;
    uint32_t depth = 16;
    // Slots from the numbering above that hold counted references; parameters have to be listed as
    // well as locals.
    std::vector<uint32_t> refLocals;
    std::vector<uint8_t> code;
    // Pairs of code offset and source line, which the runtime's error messages draw on.
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    // Call sites {code offset, result: 0 none, 1 value, 2 reference}. Left
    // empty, every call of the code is written as leaving nothing.
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    bool writeCalls = true; // false: no call-site record at all
};

// The call sites of code whose calls all leave nothing.
inline std::vector<std::pair<uint32_t, uint32_t>> VoidCallSites(const std::vector<uint8_t>& code)
{
    std::vector<std::pair<uint32_t, uint32_t>> sites;
    // Steps by whole instructions, because an operand byte may have the same value as a call
    // opcode.
    for (uint32_t at = 0; at < code.size();) {
        const uint32_t length = GSInstructionLength(code.data() + at, uint32_t(code.size() - at));
        // Length 0 means an unknown or cut-off instruction. Without the break the loop would stay
        // at this offset forever.
        if (length == 0)
            break;
        const GSOperands shape = kGSInstructions[code[at]].operands;
        if (shape == GSOperands::Call || shape == GSOperands::Self)
            sites.push_back({at, 0});
        at += length;
    }
    return sites;
}

struct Member
{
    std::string name;
    uint32_t type;
    int32_t classRef;
    uint32_t slot;
};

struct Class
{
    std::string name;
    uint32_t flags = 0;
    std::vector<std::array<uint32_t, 3>> parents; // class ref, area slot, direct
    std::vector<Func> funcs;
    Func init; // the initialiser, written last
    std::vector<Member> members;
    // The position in this list is the method number that call instructions use. The adjustment is
    // 0 for the class's own functions and the slot of the parent's area for inherited ones.
    std::vector<std::pair<uint32_t, int32_t>> methods; // function import, self adjustment
    uint32_t slots = 2;
    std::vector<std::array<int32_t, 3>> inits{{1, 1, 0}};
    std::vector<uint32_t> refMembers;
};

// Holds a whole library. References between its parts are indices into these vectors, so entries
// may be appended but not reordered once an index has been handed out.
struct Lib
{
    std::string name;
    uint32_t id1 = 0;
    uint32_t id2 = 0;
    // Selects the import section that has another tag and carries no file names.
    bool oldImports = false;
    struct Import
    {
        uint32_t id1, id2;
        std::string file;
    };
    // Because entry 0 is implied, imports[0] is addressed as library 1 in ClassRef.
    std::vector<Import> imports; // after entry 0, the library itself
    std::vector<std::string> strings;
    std::vector<std::pair<uint32_t, std::string>> classImports; // library import, class name
    std::vector<std::array<uint32_t, 3>> funcImports;           // class ref, signature string, method
    std::vector<Class> classes;

    // Source and file name the identity words stand for.
    explicit Lib(const std::string& fileName, const std::string& source = "")
    {
        // The stored name is lower case. The cast to unsigned char is needed because tolower is
        // undefined for negative character values.
        name = fileName;
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::string text = source.empty() ? fileName + " source" : source;
        id1 = GSCrc32(text.data(), text.size());
        id2 = GSCrc32NoCase(fileName.c_str());
    }

    // Returns the index of the text and adds it only if it is new, so equal texts share one index.
    // The index has 16 bits, which limits the table to 65536 strings.
    uint16_t Str(const std::string& text)
    {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == text)
                return uint16_t(i);
        strings.push_back(text);
        return uint16_t(strings.size() - 1);
    }
    // Gives one index per pair of library and class name. The same name from two libraries yields
    // two entries but one string.
    uint32_t ClassRef(uint32_t library, const std::string& cls)
    {
        for (size_t i = 0; i < classImports.size(); ++i)
            if (classImports[i].first == library && classImports[i].second == cls)
                return uint32_t(i);
        Str(cls);
        classImports.push_back({library, cls});
        return uint32_t(classImports.size() - 1);
    }
    // Adds a row each time, even for a signature already imported; only the string is shared.
    uint32_t FuncImport(uint32_t classRef, const std::string& sig, uint32_t method)
    {
        funcImports.push_back({classRef, Str(sig), method});
        return uint32_t(funcImports.size() - 1);
    }
    // Adds a function of cls with the next method row of its own area.
    Func& Method(Class& cls, const std::string& sig, const std::vector<uint8_t>& code, uint32_t argc = 1,
                 uint32_t locals = 0, uint32_t ret = 0)
    {
        // The row number is the current size of the table, so inherited rows must be added first:
        // after seven of them the first own method gets number 7. The returned reference points
        // into cls.funcs and may dangle after the next Method call on the same class.
        Func f;
        f.sig = sig;
        f.code = code;
        f.argc = argc;
        f.locals = locals;
        f.ret = ret;
        f.method = int32_t(cls.methods.size());
        const uint32_t ref = ClassRef(0, cls.name);
        cls.methods.push_back({FuncImport(ref, sig, uint32_t(f.method)), 0});
        cls.funcs.push_back(f);
        return cls.funcs.back();
    }

    // Changes the library while writing: it adds strings and fills in each initialiser's signature
    // and flags. A second call finds these in place and gives the same bytes.
    std::vector<uint8_t> Write()
    {
        // Every name first, so the string table is complete before it is written.
        Str(name);
        for (Import& i : imports)
            Str(i.file);
        for (Class& c : classes) {
            Str(c.name);
            for (Func& f : c.funcs)
                Str(f.sig);
            c.init.sig = "::" + c.name + "()";
            Str(c.init.sig);
            for (Member& m : c.members)
                Str(m.name);
        }
        std::vector<uint8_t> out;
        auto u8 = [&](uint8_t v) { out.push_back(v); };
        auto u16 = [&](uint16_t v) {
            out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
        };
        auto u32 = [&](uint32_t v) {
            out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
        };
        auto patch = [&](size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
        // Starts a section with a size word, still 0, and its tag. It returns an offset and not a
        // pointer, since the vector may move as it grows.
        auto open = [&](uint32_t tag) {
            const size_t at = out.size();
            u32(0);
            u32(tag);
            return at;
        };
        // The size counts the two head words as well: a section with a single word of content has
        // size 12. Nested sections are closed before the one around them, so the outer size covers
        // them.
        auto close = [&](size_t at) { patch(at, uint32_t(out.size() - at)); };
        // Pads to a multiple of four counted from the start of the file, not of the section. The
        // library name is not padded, so the two can differ.
        auto align = [&](uint8_t fill) {
            while (out.size() % 4)
                u8(fill);
        };

        // Place of the total file size, filled in at the very end.
        u32(0);
        u32(GSLibraryFormat::kMagic);
        float version = GSLibraryFormat::kVersion;
        uint32_t vbits;
        std::memcpy(&vbits, &version, 4);
        u32(vbits);
        u32(id1);
        u32(id2);
        // The length includes the closing zero byte.
        u32(uint32_t(name.size() + 1));
        out.insert(out.end(), name.begin(), name.end());
        u8(0);

        size_t s = open(oldImports ? GSLibraryFormat::kTagLibraryImportsOld : GSLibraryFormat::kTagLibraryImports);
        u32(uint32_t(imports.size() + 1));
        u32(id1);
        u32(id2);
        if (!oldImports)
            u16(Str(name));
        for (Import& i : imports) {
            u32(i.id1);
            u32(i.id2);
            if (!oldImports)
                u16(Str(i.file));
        }
        close(s);

        s = open(GSLibraryFormat::kTagStrings);
        u32(uint32_t(strings.size()));
        // Offsets count from the first character of the text block, with the zero bytes: "ab" and
        // "c" lie at 0 and 3.
        uint32_t offset = 0;
        for (const std::string& t : strings) {
            u32(offset);
            offset += uint32_t(t.size() + 1);
        }
        for (const std::string& t : strings) {
            out.insert(out.end(), t.begin(), t.end());
            u8(0);
        }
        align(0);
        close(s);

        s = open(GSLibraryFormat::kTagClassImports);
        u32(uint32_t(classImports.size()));
        for (auto& [library, cls] : classImports) {
            u32(library);
            u32(Str(cls));
        }
        close(s);

        s = open(GSLibraryFormat::kTagFunctionImports);
        u32(uint32_t(funcImports.size()));
        for (auto& f : funcImports) {
            u32(f[0]);
            u32(f[1]);
            u32(f[2]);
        }
        close(s);

        const size_t list = open(GSLibraryFormat::kTagClassList);
        u32(uint32_t(classes.size()));
        for (Class& c : classes) {
            const size_t header = open(GSLibraryFormat::kTagClassHeader);
            u32(Str(c.name));
            u32(c.flags);
            u32(uint32_t(c.parents.size()));
            for (auto& p : c.parents) {
                u32(p[0]);
                u32(p[1]);
                u32(p[2]);
            }
            const size_t fl = open(GSLibraryFormat::kTagFunctionList);
            // One more than the described functions, for the initialiser that follows them.
            u32(uint32_t(c.funcs.size() + 1));
            std::vector<Func*> all;
            for (Func& f : c.funcs)
                all.push_back(&f);
            c.init.flags = GSLibraryFormat::kFunctionConstructor;
            all.push_back(&c.init);
            for (Func* f : all) {
                const bool isInit = f == &c.init;
                const size_t fs = open(GSLibraryFormat::kTagFunction);
                u32(Str(f->sig));
                u32(f->ret);
                u32(uint32_t(f->retClass));
                u32(f->flags);
                u32(uint32_t(f->method));
                // The frame words are derived from argc, locals and depth. With argc 2, locals 1
                // and depth 16 the next four are 5, -1, 2 and 21.
                u32(f->locals + 4);
                u32(uint32_t(1 - int32_t(f->argc)));
                u32(f->locals + 1);
                u32(f->locals + 4 + f->depth);
                u32(f->argc);
                u32(f->locals);
                u32(0);
                u32(uint32_t(f->refLocals.size()));
                for (uint32_t r : f->refLocals)
                    u32(r);
                // The size is that of the bare code, so the 0xFF padding after it is not part of
                // the function.
                u32(uint32_t(f->code.size()));
                out.insert(out.end(), f->code.begin(), f->code.end());
                align(0xFF);
                if (!isInit) {
                    u32(GSLibraryFormat::kDebugMarker);
                    u32(uint32_t(f->lines.size()));
                    for (auto [o, l] : f->lines) {
                        u32(o);
                        u32(l);
                    }
                }
                align(0);
                // An empty list means that the sites are derived from the code, so a test that
                // wants the record left out has to clear writeCalls.
                const auto calls = f->calls.empty() ? VoidCallSites(f->code) : f->calls;
                if (f->writeCalls && !calls.empty()) {
                    u32(GSLibraryFormat::kCallMarker);
                    u32(uint32_t(calls.size()));
                    for (auto [o, r] : calls) {
                        u32(o);
                        u32(r);
                    }
                }
                close(fs);
            }
            close(fl);
            s = open(GSLibraryFormat::kTagMembers);
            u32(uint32_t(c.members.size()));
            for (Member& m : c.members) {
                u32(Str(m.name));
                u32(m.type);
                u32(uint32_t(m.classRef));
                u32(1);
                u32(m.slot);
            }
            close(s);
            s = open(GSLibraryFormat::kTagMethodTable);
            u32(uint32_t(c.methods.size()));
            for (auto& [import, adjust] : c.methods) {
                u32(import);
                u32(uint32_t(adjust));
            }
            close(s);
            s = open(GSLibraryFormat::kTagInstanceLayout);
            u32(c.slots);
            u32(uint32_t(c.inits.size()));
            for (auto& e : c.inits) {
                u32(uint32_t(e[0]));
                u32(uint32_t(e[1]));
                u32(uint32_t(e[2]));
            }
            u32(uint32_t(c.refMembers.size()));
            for (uint32_t r : c.refMembers)
                u32(r);
            close(s);
            close(header);
        }
        close(list);
        patch(0, uint32_t(out.size()));
        return out;
    }

    // The stream is a temporary and closes with the statement, so a loader can read the complete
    // file as soon as this returns.
    void WriteTo(const std::string& path)
    {
        const std::vector<uint8_t> bytes = Write();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

} // namespace gstest
