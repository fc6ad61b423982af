/*
 * Stores the compiler's symbols, tracks nested scopes, and works out class derivation and the slot
 * numbers that follow from it. Symbols are allocated in a pool; Declare links one into a hash and
 * into the current scope's list, and PopScopeSymbol undoes both. Parent names are only queued at
 * first: ResolveParents turns them into ancestor records with offsets, which member lookup and
 * SlotOf then read. The table is the owner of global symbols, as a class is of its members.
 */
#include "symbols/GSSymbolTable.h"

#include <cstring>

#include "driver/GSTranslationUnit.h"
#include "types/GSTypes.h"

namespace GSCompiler {

GSSymbolTable::~GSSymbolTable() = default;

void GSSymbolTable::Init(int globalBuckets)
{
    Clear();
    m_globals.Init(globalBuckets);
}

void GSSymbolTable::Clear()
{
    // Scopes unwind from the innermost out; a null may only mean that one level was left. This has
    // to finish before m_pool is emptied, because unlinking goes through the symbols' owner
    // pointers.
    while (m_depth > 0 || m_scopeHeads[0]) {
        GSSymbol* s = PopScopeSymbol();
        if (s)
            Release(s);
        else if (m_depth == 0 && !m_scopeHeads[0])
            break;
    }
    m_globals.Clear();
    m_pool.clear();
    m_texts.clear();
    m_depth = 0;
    for (GSSymbol*& head : m_scopeHeads)
        head = nullptr;
    m_currentFile = nullptr;
    currentFunction = nullptr;
    m_classReferences.clear();
    m_functionReferences.clear();
}

bool GSSymbolTable::Remove(GSSymbol* symbol)
{
    if (symbol->owner != this)
        return false;
    m_globals.Remove(symbol);
    symbol->owner = nullptr;
    return true;
}

void GSSymbolTable::Dump(std::string& out) const
{
    out += "Symbol Table\n";
    m_globals.ForEach([&](GSSymbol* s) { s->Dump(out); });
}

bool GSSymbolTable::PushScope()
{
    if (m_depth >= kMaxDepth)
        return false;
    ++m_depth;
    m_scopeHeads[m_depth] = nullptr;
    return true;
}

// Takes one symbol off the current scope per call, newest first. Null means the scope is empty
// and, above depth 0, has been left. With a and b declared at depth 2, the calls give b, a, then
// null with the depth at 1.
GSSymbol* GSSymbolTable::PopScopeSymbol()
{
    GSSymbol* s = m_scopeHeads[m_depth];
    if (!s) {
        if (m_depth > 0)
            --m_depth;
        return nullptr;
    }
    m_scopeHeads[m_depth] = s->scopeNext;
    s->scopeNext = nullptr;
    // The owning table or class unhashes the symbol and resets owner, without which Declare would
    // refuse it later.
    if (s->owner)
        s->owner->Remove(s);
    return s;
}

void GSSymbolTable::Release(GSSymbol* symbol)
{
    // Pool memory goes with the table; a released symbol is only emptied.
    if (symbol)
        symbol->Clear();
}

// False means the symbol is null, already owned, or equal in name and level to one in the same
// hash. The same name at a deeper level is accepted and hides the outer one.
bool GSSymbolTable::Declare(GSSymbol* symbol, GSClassSymbol* inClass, bool numbered)
{
    if (!symbol || symbol->owner)
        return false;
    // Set before Insert, which sorts and rejects duplicates by level.
    symbol->level = m_depth;
    if (inClass) {
        if (!inClass->members.Insert(symbol))
            return false;
        symbol->owner = inClass;
        // Numbered only after Insert succeeded, so a rejected duplicate uses up no index.
        // Variables and functions count separately; locals keep the index they came with.
        if (m_depth == 0 && numbered) {
            if (symbol->symbolKind == kVariableSymbol)
                symbol->index = inClass->variableCount++;
            else if (symbol->symbolKind == kFunctionSymbol)
                symbol->index = inClass->functionCount++;
        }
        if (m_depth > 0)
            symbol->flags |= kLocalSymbol;
    } else {
        if (!m_globals.Insert(symbol))
            return false;
        symbol->owner = this;
    }
    symbol->scopeNext = m_scopeHeads[m_depth];
    m_scopeHeads[m_depth] = symbol;
    if (symbol->symbolKind == kFunctionSymbol)
        currentFunction = static_cast<GSFunctionSymbol*>(symbol);
    return true;
}

// Symbols keep the returned pointer as their name, so m_texts must leave its strings in place as
// it grows.
const char* GSSymbolTable::CopyText(const char* text)
{
    return m_texts.emplace_back(text ? text : "").c_str();
}

template <class T>
T* GSSymbolTable::Make(const char* name)
{
    auto symbol = std::make_unique<T>();
    symbol->name = CopyText(name);
    T* raw = symbol.get();
    m_pool.push_back(std::move(symbol));
    return raw;
}

GSClassSymbol* GSSymbolTable::NewClassSymbol(const char* name)
{
    GSClassSymbol* c = Make<GSClassSymbol>(name);
    // ResolveParents may run much later and reports its errors against this file.
    c->file = m_currentFile;
    return c;
}
GSDependentSymbol* GSSymbolTable::NewDependentSymbol(const char* name)
{
    return Make<GSDependentSymbol>(name);
}
GSFunctionSymbol* GSSymbolTable::NewFunctionSymbol(const char* name)
{
    return Make<GSFunctionSymbol>(name);
}
GSVariableSymbol* GSSymbolTable::NewVariableSymbol(const char* name)
{
    return Make<GSVariableSymbol>(name);
}

GSSymbol* GSSymbolTable::FindMember(GSClassSymbol* inClass, const char* name, bool levelZeroOnly) const
{
    return inClass ? inClass->members.Find(name, levelZeroOnly ? 0 : -1) : nullptr;
}

GSSymbol* GSSymbolTable::FindGlobal(const char* name, bool levelZeroOnly) const
{
    return m_globals.Find(name, levelZeroOnly ? 0 : -1);
}

// Searches the class, then its ancestors in the order AddParent recorded them, then the globals if
// asked. Pending parents are not resolved here, so inherited members appear only once
// ResolveParents has run.
GSSymbol* GSSymbolTable::FindInClass(GSClassSymbol* inClass, const char* name, bool searchGlobals,
                                     bool levelZeroOnly) const
{
    if (inClass) {
        if (GSSymbol* s = FindMember(inClass, name, levelZeroOnly))
            return s;
        for (const GSAncestor& a : inClass->ancestors) {
            if (GSSymbol* s = FindMember(a.ancestor, name, levelZeroOnly))
                return s;
        }
    }
    return searchGlobals ? FindGlobal(name, levelZeroOnly) : nullptr;
}

// An id is the symbol's position in m_classReferences or m_functionReferences, and one already
// given is kept. A method also gives its class an id; symbols of other kinds get none.
void GSSymbolTable::GiveReferenceId(GSSymbol* s)
{
    if (!s || s->referenceId >= 0)
        return;
    if (s->symbolKind == kClassSymbol) {
        s->referenceId = int32_t(m_classReferences.size());
        m_classReferences.push_back(static_cast<GSClassSymbol*>(s));
    } else if (s->symbolKind == kFunctionSymbol) {
        s->referenceId = int32_t(m_functionReferences.size());
        m_functionReferences.push_back(static_cast<GSFunctionSymbol*>(s));
        if (s->owner && s->owner->symbolKind == kClassSymbol)
            GiveReferenceId(s->owner);
    }
}

// Unlike the Find functions, a hit here counts as a reference and receives an id.
GSSymbol* GSSymbolTable::Lookup(const char* name, GSClassSymbol* inClass, bool searchGlobals, bool levelZeroOnly)
{
    GSSymbol* s = inClass ? FindInClass(inClass, name, searchGlobals, levelZeroOnly) : FindGlobal(name, levelZeroOnly);
    GiveReferenceId(s);
    return s;
}

void GSSymbolTable::ResetReferenceIds()
{
    m_globals.ForEach([](GSSymbol* s) {
        if (s->symbolKind != kClassSymbol)
            return;
        // Ids are reset along with the lists: GiveReferenceId skips an id of 0 or more, so a stale
        // one would keep the class out of the new list.
        s->referenceId = -1;
        static_cast<GSClassSymbol*>(s)->members.ForEach([](GSSymbol* m) {
            if (m->symbolKind == kFunctionSymbol)
                m->referenceId = -1;
        });
    });
    m_classReferences.clear();
    m_functionReferences.clear();
}

// A class counts as derived from itself, with zero offsets. The record is written only when the
// result is true.
bool GSSymbolTable::IsDerivedFrom(GSClassSymbol* inClass, const char* className, GSAncestor* record)
{
    if (!inClass || !className)
        return false;
    if (!inClass->pendingParents.empty())
        ResolveParents(inClass);
    if (std::strcmp(inClass->name, className) == 0) {
        if (record)
            *record = {inClass, 0, 0, false};
        return true;
    }
    for (const GSAncestor& a : inClass->ancestors) {
        if (std::strcmp(a.ancestor->name, className) == 0) {
            if (record)
                *record = a;
            return true;
        }
    }
    return false;
}

// Collects at most capacity overloads by plain name and argument count. Ancestors are searched
// only when the class has no match of its own, and then they all contribute.
int GSSymbolTable::FindFunctions(GSClassSymbol* inClass, const char* functionName, GSFunctionSymbol** out, int capacity,
                                 int argumentCount, bool searchAncestors) const
{
    if (!inClass || !functionName)
        return 0;
    int count = 0;
    auto collect = [&](const GSClassSymbol* from) {
        from->members.ForEach([&](GSSymbol* s) {
            if (count >= capacity || s->symbolKind != kFunctionSymbol)
                return;
            auto* f = static_cast<GSFunctionSymbol*>(s);
            std::string name;
            // The symbol's name is in signature form, and its count includes the object: a call
            // with 2 arguments matches argumentCount 3.
            if (NameFromSignature(f->name, name) && name == functionName && f->argumentCount == argumentCount + 1)
                out[count++] = f;
        });
    };
    collect(inClass);
    if (count == 0 && searchAncestors) {
        for (const GSAncestor& a : inClass->ancestors)
            collect(a.ancestor);
    }
    return count;
}

// A local's index is its slot; a field's index counts from the class's variableBase, so with the
// initial base of 2, field 0 gets slot 2. Level-0 symbols outside a class give -1.
int32_t GSSymbolTable::VariableSlot(const GSSymbol* s)
{
    if (!s || !s->owner)
        return -1;
    if (s->level > 0)
        return s->index;
    if (s->owner->symbolKind != kClassSymbol)
        return -1;
    return static_cast<const GSClassSymbol*>(s->owner)->variableBase + s->index;
}

int32_t GSSymbolTable::FunctionSlot(const GSSymbol* s)
{
    if (!s || !s->owner || s->owner->symbolKind != kClassSymbol)
        return -1;
    return static_cast<const GSClassSymbol*>(s->owner)->functionBase + s->index;
}

// Finds the slot of m as seen from class k and returns the number of errors, 0 for success. A slot
// can be written even though k's parents failed to resolve, so the result has to be checked.
int GSSymbolTable::SlotOf(GSClassSymbol* k, GSSymbol* m, uint32_t& slot)
{
    if (!m)
        return 1;
    if (m->level > 0) {
        slot = uint16_t(m->index);
        return 0;
    }
    int errors = 0;
    // Resolving raises k's bases, so it comes before they are read.
    if (k && !k->pendingParents.empty() && !ResolveParents(k))
        ++errors;
    if (m->symbolKind != kVariableSymbol && m->symbolKind != kFunctionSymbol)
        return errors + 1;
    const bool variable = m->symbolKind == kVariableSymbol;
    auto* owner = m->owner && m->owner->symbolKind == kClassSymbol ? static_cast<GSClassSymbol*>(m->owner) : nullptr;
    if (!owner)
        return errors + 1;
    if (owner == k) {
        slot = uint16_t((variable ? k->variableBase : k->functionBase) + m->index);
        return errors;
    }
    if (k) {
        for (const GSAncestor& a : k->ancestors) {
            if (a.ancestor == owner) {
                // The owner's numbering is shifted by its recorded offset. If A has base 2 and 3
                // variables and B extends A, the offset is 2: A's variable 1 is slot 2 + 1 + 2 = 5
                // in B, and B's own variables start at 7.
                slot = uint16_t(variable ? owner->variableBase + m->index + a.variableOffset
                                         : owner->functionBase + m->index + a.functionOffset);
                return errors;
            }
        }
    }
    return errors + 1;
}

// Only queued here, which lets a class name a parent declared further on.
void GSSymbolTable::AddPendingParent(GSClassSymbol* inClass, const char* parentName, int32_t line)
{
    inClass->pendingParents.push_back({CopyText(parentName), line});
}

// The parent's record, then, walking down the direct records of each added
// class in order, the records of its own ancestors. A walk with its own stack
// and a name set keep a derivation chain of any length linear per class.
const char* GSSymbolTable::AddParent(GSClassSymbol* k, GSClassSymbol* p, bool accumulate, int32_t variableOffset,
                                     int32_t functionOffset)
{
    struct Pending
    {
        GSClassSymbol* cls;
        int32_t variableOffset;
        int32_t functionOffset;
        // True for a direct parent, placed at k's current bases; false for deeper ancestors, whose
        // offsets are already summed.
        bool accumulate;
    };
    std::vector<Pending> todo{{p, variableOffset, functionOffset, accumulate}};
    while (!todo.empty()) {
        const Pending x = todo.back();
        todo.pop_back();
        // A name met twice ends the walk, whether from a cycle or from a base shared by two
        // parents.
        if (k->ancestorNames.count(x.cls->name))
            return x.cls->name;
        GSAncestor record;
        record.ancestor = x.cls;
        if (x.accumulate) {
            k->directAncestors.push_back(uint32_t(k->ancestors.size()));
            record.variableOffset = k->variableBase;
            record.functionOffset = k->functionBase;
            record.direct = true;
            // The parent's base already covers its own ancestors, so base plus count reserves room
            // for its whole line and deeper records add nothing. For a parent with base 2 and 3
            // variables, k goes from 2 to 2 + 2 + 3 = 7.
            k->variableBase += x.cls->variableBase + x.cls->variableCount;
            k->functionBase += x.cls->functionBase + x.cls->functionCount;
        } else {
            record.variableOffset = x.variableOffset;
            record.functionOffset = x.functionOffset;
        }
        k->ancestors.push_back(record);
        k->ancestorNames.insert(x.cls->name);
        x.cls->members.ForEach([&](GSSymbol* s) {
            if (s->symbolKind == kFunctionSymbol)
                GiveReferenceId(s);
        });
        // Reversed, so the first direct record is taken next.
        const std::vector<GSAncestor>& own = x.cls->ancestors;
        const std::vector<uint32_t>& direct = x.cls->directAncestors;
        for (size_t i = direct.size(); i-- > 0;) {
            const GSAncestor& a = own[direct[i]];
            // Offsets add up along the path: if C holds B at offset 2 and B holds A at offset 2, C
            // holds A at offset 4.
            todo.push_back({a.ancestor, record.variableOffset + a.variableOffset,
                            record.functionOffset + a.functionOffset, false});
        }
    }
    return nullptr;
}

// Turns queued parent names into ancestor records; an empty queue is a success. Without m_unit a
// failure shows only in the result.
bool GSSymbolTable::ResolveParents(GSClassSymbol* k)
{
    if (!k || k->pendingParents.empty())
        return true;
    const char* file = k->file ? k->file->name : "";
    // A chain of classes declared before their parents is resolved one
    // inside the other: no deeper than a class may have ancestors.
    if (m_resolving >= kMaxAncestors) {
        if (m_unit)
            m_unit->ReportAt(true, false, file, k->pendingParents.front().line,
                             "Class %s derives from more than %zu classes, line %d.", k->name, kMaxAncestors,
                             k->pendingParents.front().line);
        return false;
    }
    ++m_resolving;
    // Meeting a marked class again deeper in the recursion reveals a cycle. The loop leaves by
    // break, not return, so that the mark and the depth count are undone.
    k->resolving = true;
    bool ok = true;
    bool tooMany = false;
    for (const GSPendingParent& pending : k->pendingParents) {
        GSSymbol* found = FindInClass(k, pending.name, true, false);
        if (!found || found->symbolKind != kClassSymbol) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line, "Class %s has not been declared, line %d.",
                                 pending.name, pending.line);
            ok = false;
            break;
        }
        auto* parent = static_cast<GSClassSymbol*>(found);
        if (parent->flags & GSSpecifier::Static) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line, "Cannot extend static class %s, line %d.",
                                 pending.name, pending.line);
            ok = false;
            break;
        }
        if (parent->flags & GSSpecifier::Final) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line, "Cannot extend final class %s, line %d.",
                                 pending.name, pending.line);
            ok = false;
            break;
        }
        // With A extending B and B extending A, resolving A enters B, which finds A marked and
        // reports it.
        if (parent == k || parent->resolving) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line, "Class %s and %s causes cyclic derivation, line %d.",
                                 parent->name, k->name, pending.line);
            ok = false;
            break;
        }
        // Comes before AddParent, which reads the parent's records and bases. The inner call does
        // its own reporting, so no message is added here.
        if (!ResolveParents(parent)) {
            ok = false;
            break;
        }
        if (const char* clash = AddParent(k, parent, true, 0, 0)) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line, "Class %s and %s causes cyclic derivation, line %d.",
                                 parent->name, clash, pending.line);
            ok = false;
            break;
        }
        // Checked after the parent's whole line is in, as one direct parent can bring many
        // ancestors.
        if (k->ancestors.size() > kMaxAncestors) {
            if (m_unit)
                m_unit->ReportAt(true, false, file, pending.line,
                                 "Class %s derives from more than %zu classes, line %d.", k->name, kMaxAncestors,
                                 pending.line);
            ok = false;
            tooMany = true;
            break;
        }
    }
    --m_resolving;
    k->resolving = false;
    // A class with too many ancestors is said so once: it is not resolved again.
    if (ok || tooMany)
        k->pendingParents.clear();
    return ok;
}

} // namespace GSCompiler
