/*
 * Serialises one compiled class into a byte buffer as nested sections, each with a length word, a
 * tag and a payload. The class section opens first and closes last, so its length covers the
 * function list, members, method table and instance layout inside it. Names are written as string
 * indices, and classes and functions as reference ids, both obtained through the library. The
 * method table merges the class with its ancestors, so an override also stands in the rows of what
 * it overrides. A failure adds a message and returns false with sections still open, so the buffer
 * then holds a partial class.
 */
#include "codegen/GSCClass.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "driver/GSCLibrary.h"
#include "library/GSLibraryFormat.h"
#include "pools/GSByteBuffer.h"
#include "symbols/GSSymbolTable.h"
#include "types/GSTypes.h"

namespace GSCompiler {

namespace F = GSLibraryFormat;

GSCFunction::GSCFunction(GSFunctionSymbol* symbol) : functionSymbol(symbol)
{
    lines.reserve(128);
}

GSCClass::GSCClass(GSClassSymbol* symbol) : classSymbol(symbol) {}

namespace {

// A section's length word is a placeholder until the section ends.
uint32_t BeginSection(GSByteBuffer& out, uint32_t tag)
{
    const uint32_t start = out.Position();
    out.WriteU32(0);
    out.WriteU32(tag);
    return start;
}

// The length counts from the length word itself, so the length and tag words are included: a
// section begun at 100 and ended at 140 stores 40. The position is put back to the end, which lets
// sections nest and further data follow.
void EndSection(GSByteBuffer& out, uint32_t start)
{
    const uint32_t end = out.Position();
    out.Seek(start);
    out.WriteU32(end - start);
    out.Seek(end);
}

struct Row
{
    GSFunctionSymbol* function;
    int32_t selfAdjustment;
};

// Gives the text before the first '@' of a signature. Without an '@' the result is empty, so two
// such signatures compare as having the same return type.
std::string ReturnPart(const char* signature)
{
    const char* at = std::strchr(signature, '@');
    return at ? std::string(signature, size_t(at - signature)) : std::string();
}

// Rows of a class and its parents, parents first. Every function has the
// row of its own slot, so a method index is its row; an override also takes
// the rows of the functions it overrides. The derivation tree is walked with
// a stack of its own (a chain of classes may be long) and the rows are found
// by name, so a class costs time in proportion to its rows.
bool CollectRows(GSClassSymbol* written, const std::unordered_map<GSClassSymbol*, int32_t>& areas,
                 std::vector<Row>& rows, std::vector<std::string>& errors)
{
    // Each class after its direct parents, in their order.
    std::vector<GSClassSymbol*> order;
    struct Visit
    {
        GSClassSymbol* k;
        size_t next;
    };
    std::vector<Visit> stack{{written, 0}};
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.next < top.k->directAncestors.size()) {
            // The index is advanced before the push, since push_back may move the stack's storage
            // and leave top dangling; the loop starts over instead of using it again.
            GSClassSymbol* parent = top.k->ancestors[top.k->directAncestors[top.next++]].ancestor;
            stack.push_back({parent, 0});
            continue;
        }
        order.push_back(top.k);
        stack.pop_back();
    }
    // The rows of one name all lead to its latest override: an override
    // takes every row of the functions it overrides.
    struct Named
    {
        GSFunctionSymbol* function;
        int32_t adjustment;
        std::vector<size_t> rows;
    };
    // The keys are views of the symbols' own name text, which must stay in place while the map is
    // used.
    std::unordered_map<std::string_view, Named> byName;
    for (GSClassSymbol* k : order) {
        // A function of the written class gets adjustment 0, one of an ancestor the variable
        // offset of that ancestor's area.
        int32_t adjustment = 0;
        if (k != written) {
            auto area = areas.find(k);
            if (area != areas.end())
                adjustment = area->second;
        }
        std::vector<GSFunctionSymbol*> own;
        k->members.ForEach([&](GSSymbol* s) {
            if (s->symbolKind != kFunctionSymbol)
                return;
            auto* f = static_cast<GSFunctionSymbol*>(s);
            // Inserted in slot order, because rows have to follow the slots whatever order the
            // members are visited in.
            auto at = own.begin();
            while (at != own.end() && GSSymbolTable::FunctionSlot(*at) < GSSymbolTable::FunctionSlot(f))
                ++at;
            own.insert(at, f);
        });
        for (GSFunctionSymbol* f : own) {
            auto [named, added] = byName.try_emplace(std::string_view(f->name), Named{f, adjustment, {}});
            if (!added) {
                // An override is compared with the latest function of that name. As those before
                // it passed the same check, the whole line of overrides shares one return type.
                if (ReturnPart(named->second.function->signature) != ReturnPart(f->signature)) {
                    errors.push_back(std::string("Wrong return type on function: ") + f->signature);
                    return false;
                }
                named->second.function = f;
                named->second.adjustment = adjustment;
            }
            named->second.rows.push_back(rows.size());
            rows.push_back({f, adjustment});
        }
    }
    // Filled in at the end, when the last override of a name is known. If a parent's function has
    // row 0 and its override row 3, both rows end up with the override and its adjustment.
    for (const auto& [name, named] : byName)
        for (size_t i : named.rows)
            rows[i] = {named.function, named.adjustment};
    return true;
}

// Writes one function section. The frame words derive from n, the locals plus temporaries: with 2
// arguments, 3 locals, 1 temporary and a maximum depth of 5, n is 4 and the four words are 8, -1,
// 5 and 13. The argument count includes the object itself, so even the member initialiser passes
// 1.
void WriteFunction(GSByteBuffer& out, GSCLibrary& library, uint32_t signature, uint32_t returnType, int32_t returnClass,
                   uint32_t flags, int32_t methodIndex, int32_t argumentCount, int32_t localCount,
                   int32_t temporaryCount, const GSCodeBuffer& code, const std::vector<uint32_t>& referenceSlots,
                   const std::vector<GSCFunction::LineDebugInfo>* lines)
{
    (void)library;
    const uint32_t start = BeginSection(out, F::kTagFunction);
    const int32_t n = localCount + temporaryCount;
    out.WriteU32(signature);
    out.WriteU32(returnType);
    out.WriteU32(uint32_t(returnClass));
    out.WriteU32(flags);
    out.WriteU32(uint32_t(methodIndex));
    out.WriteU32(uint32_t(n + 4));
    out.WriteU32(uint32_t(1 - argumentCount));
    out.WriteU32(uint32_t(n + 1));
    out.WriteU32(uint32_t(code.maxDepth + n + 4));
    out.WriteU32(uint32_t(argumentCount));
    out.WriteU32(uint32_t(localCount));
    out.WriteU32(uint32_t(temporaryCount));
    out.WriteU32(uint32_t(referenceSlots.size()));
    for (uint32_t slot : referenceSlots)
        out.WriteU32(slot);
    out.WriteU32(code.bytes.Size());
    out.WriteBytes(code.bytes.Data(), code.bytes.Size());
    // Code can end at an odd length, so the position is aligned to 4 before the words that follow.
    out.Align(true, 0xFF, 4);
    if (lines) {
        out.WriteU32(F::kDebugMarker);
        out.WriteU32(uint32_t(lines->size()));
        for (const GSCFunction::LineDebugInfo& l : *lines) {
            out.WriteU32(uint32_t(l.offset));
            out.WriteU32(uint32_t(l.line));
        }
    }
    out.Align(true, 0, 4);
    if (!code.callSites.empty()) {
        out.WriteU32(F::kCallMarker);
        out.WriteU32(uint32_t(code.callSites.size()));
        for (auto [offset, result] : code.callSites) {
            out.WriteU32(offset);
            out.WriteU32(result);
        }
    }
    EndSection(out, start);
}

// Gives -1 both for a missing name and for a name that is not a class, so a type without a class
// is written the same way.
int32_t ClassReference(GSCLibrary& library, const char* name)
{
    if (!name)
        return -1;
    GSSymbol* c = library.Lookup(name, nullptr, true, false);
    return c && c->symbolKind == kClassSymbol ? c->referenceId : -1;
}

} // namespace

bool GSCClass::WriteClass(GSByteBuffer& out, GSCLibrary& library, std::vector<std::string>& errors) const
{
    GSClassSymbol* k = classSymbol;
    const uint32_t header = BeginSection(out, F::kTagClassHeader);
    out.WriteU32(library.StringIndex(k->name));
    out.WriteU32(k->flags & F::kClassFlagMask);
    out.WriteU32(uint32_t(k->ancestors.size()));
    for (const GSAncestor& a : k->ancestors) {
        library.GiveReferenceId(a.ancestor);
        out.WriteU32(uint32_t(a.ancestor->referenceId));
        out.WriteU32(uint32_t(a.variableOffset));
        out.WriteU32(a.direct ? 1u : 0u);
    }

    const uint32_t list = BeginSection(out, F::kTagFunctionList);
    // One more than the collected functions, for the member initialiser written after them. It is
    // written even if no member has an initial value and its code is empty.
    out.WriteU32(uint32_t(functions.size() + 1));
    for (const auto& f : functions) {
        GSFunctionSymbol* s = f->functionSymbol;
        // Each opcode adds its stack effect to the depth, so a balanced body sums to 0. Another
        // sum means that a value was pushed or popped without its counterpart, and the class is
        // refused.
        if (f->code.depth != 0) {
            errors.push_back(std::string("Function leaves values on the stack: ") + s->signature);
            return false;
        }
        // The slot passes through int16_t so that 0xFFFF is written as the method index -1.
        WriteFunction(out, library, library.StringIndex(s->signature), uint32_t(s->type),
                      ClassReference(library, s->className), s->flags & F::kFunctionFlagMask,
                      int32_t(int16_t(GSSymbolTable::FunctionSlot(s))), s->argumentCount, s->localVariableCount,
                      s->temporaryCount, f->code, f->referenceSlots, &f->lines);
    }
    // The initialiser is no method: it has method index -1, return type 0, no class and no line
    // table, and its one argument is the object being initialised.
    const std::string initName = std::string("::") + k->name + "()";
    WriteFunction(out, library, library.StringIndex(initName.c_str()), 0, -1, F::kFunctionConstructor, -1, 1, 0,
                  initTemporaryCount, initCode, {}, nullptr);
    EndSection(out, list);

    const uint32_t members = BeginSection(out, F::kTagMembers);
    const uint32_t countAt = out.Position();
    out.WriteU32(0);
    // Declaration order (by slot), which is what readers of the list take it
    // for: the runtime fills a Message's members in this order.
    std::vector<GSVariableSymbol*> variables;
    k->members.ForEach([&](GSSymbol* s) {
        if (s->symbolKind == kVariableSymbol && !(s->flags & GSSpecifier::Define) && s->level == 0)
            variables.push_back(static_cast<GSVariableSymbol*>(s));
    });
    std::stable_sort(variables.begin(), variables.end(),
                     [](const GSVariableSymbol* a, const GSVariableSymbol* b) { return a->index < b->index; });
    uint32_t count = 0;
    for (GSVariableSymbol* v : variables) {
        out.WriteU32(library.StringIndex(v->name));
        out.WriteU32(uint32_t(v->type));
        out.WriteU32(uint32_t(ClassReference(library, v->className)));
        out.WriteU32((v->flags & GSSpecifier::Public) ? 1u : 0u);
        out.WriteU32(uint32_t(int32_t(int16_t(GSSymbolTable::VariableSlot(v)))));
        ++count;
    }
    const uint32_t end = out.Position();
    out.Seek(countAt);
    out.WriteU32(count);
    out.Seek(end);
    EndSection(out, members);

    // Each ancestor's area in this class (the last record of a class counts, as a scan would find).
    std::unordered_map<GSClassSymbol*, int32_t> areas;
    for (const GSAncestor& a : k->ancestors)
        areas[a.ancestor] = a.variableOffset;
    std::vector<Row> rows;
    if (!CollectRows(k, areas, rows, errors))
        return false;
    const uint32_t table = BeginSection(out, F::kTagMethodTable);
    out.WriteU32(uint32_t(rows.size()));
    for (const Row& row : rows) {
        library.GiveReferenceId(row.function);
        out.WriteU32(uint32_t(row.function->referenceId));
        out.WriteU32(uint32_t(row.selfAdjustment));
    }
    EndSection(out, table);

    const uint32_t layout = BeginSection(out, F::kTagInstanceLayout);
    out.WriteU32(uint32_t(k->variableCount + k->variableBase + 3));
    // Two entries for each ancestor and one for the class itself, so 2 ancestors make 5. An
    // ancestor with variable offset 5 and function offset 4 gets the value -5 at slot 5, which
    // leads back to the start of the object, and method row 4 at slot 6.
    out.WriteU32(uint32_t(2 * k->ancestors.size() + 1));
    for (const GSAncestor& a : k->ancestors) {
        out.WriteU32(F::kInitValue);
        out.WriteU32(uint32_t(a.variableOffset));
        out.WriteU32(uint32_t(-a.variableOffset));
        out.WriteU32(F::kInitMethodRow);
        out.WriteU32(uint32_t(a.variableOffset + 1));
        out.WriteU32(uint32_t(a.functionOffset));
    }
    out.WriteU32(F::kInitMethodRow);
    out.WriteU32(1);
    out.WriteU32(0);
    out.WriteU32(uint32_t(referenceMembers.size()));
    for (uint32_t slot : referenceMembers)
        out.WriteU32(slot);
    EndSection(out, layout);
    EndSection(out, header);
    return true;
}

} // namespace GSCompiler
