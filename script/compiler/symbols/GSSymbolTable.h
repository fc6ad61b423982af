#pragma once
// The symbol table of one compiled library: its dependent source files and
// classes (the globals), the members of each class, and the parameters and
// locals of the function being checked in nested scope levels (0-63). It
// resolves class ancestry (multiple inheritance, no class reached twice),
// computes member and function slots, finds the candidates of a call, and
// numbers the classes and functions the library refers to in the order they
// are first looked up.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "symbols/GSSymbol.h"

class GSTranslationUnit;

namespace GSCompiler {

class GSSymbolTable : public GSSymbol
{
public:
    static constexpr int kMaxDepth = 63;
    // A class may have this many ancestors at most. A library's size and its
    // compile time grow with the square of a derivation chain (every class
    // lists all of its ancestors twice over); real derivations are a few
    // classes deep, and at this bound a chain still compiles in a moment.
    static constexpr size_t kMaxAncestors = 512;

    GSSymbolTable() : GSSymbol(kTableSymbol), m_globals(61) {}
    ~GSSymbolTable() override;

    void Init(int globalBuckets = 61);
    void Clear() override;
    bool Remove(GSSymbol* symbol) override;
    void Dump(std::string& out) const override;

    bool PushScope();
    GSSymbol* PopScopeSymbol();
    void Release(GSSymbol* symbol);
    bool Declare(GSSymbol* symbol, GSClassSymbol* inClass, bool numbered);
    int Depth() const { return m_depth; }

    GSClassSymbol* NewClassSymbol(const char* name);
    GSDependentSymbol* NewDependentSymbol(const char* name);
    GSFunctionSymbol* NewFunctionSymbol(const char* name);
    GSVariableSymbol* NewVariableSymbol(const char* name);
    const char* CopyText(const char* text);

    void SetCurrentFile(GSDependentSymbol* file) { m_currentFile = file; }
    GSDependentSymbol* CurrentFile() const { return m_currentFile; }
    GSFunctionSymbol* currentFunction = nullptr;

    GSSymbol* FindMember(GSClassSymbol* inClass, const char* name, bool levelZeroOnly) const;
    GSSymbol* FindInClass(GSClassSymbol* inClass, const char* name, bool searchGlobals, bool levelZeroOnly) const;
    GSSymbol* FindGlobal(const char* name, bool levelZeroOnly) const;
    // As FindInClass (or the globals without a class), handing out reference ids.
    GSSymbol* Lookup(const char* name, GSClassSymbol* inClass, bool searchGlobals, bool levelZeroOnly);
    void ResetReferenceIds();
    void GiveReferenceId(GSSymbol* symbol);

    bool IsDerivedFrom(GSClassSymbol* inClass, const char* className, GSAncestor* record);
    int FindFunctions(GSClassSymbol* inClass, const char* functionName, GSFunctionSymbol** out, int capacity,
                      int argumentCount, bool searchAncestors) const;
    // Error count (no messages); the slot as the 16 bits it is stored in.
    int SlotOf(GSClassSymbol* inClass, GSSymbol* member, uint32_t& slot);
    static int32_t VariableSlot(const GSSymbol* symbol);
    static int32_t FunctionSlot(const GSSymbol* symbol);

    void AddPendingParent(GSClassSymbol* inClass, const char* parentName, int32_t line);
    bool ResolveParents(GSClassSymbol* inClass);

    void SetUnit(GSTranslationUnit* unit) { m_unit = unit; }
    GSTranslationUnit* Unit() const { return m_unit; }

    // The globals in iteration order, and what the library refers to.
    template <class F>
    void ForEachGlobal(F&& f) const
    {
        m_globals.ForEach(f);
    }
    const std::vector<GSClassSymbol*>& ReferencedClasses() const { return m_classReferences; }
    const std::vector<GSFunctionSymbol*>& ReferencedFunctions() const { return m_functionReferences; }

private:
    // The conflicting class's name, or null when the parent was added.
    const char* AddParent(GSClassSymbol* k, GSClassSymbol* parent, bool accumulate, int32_t variableOffset,
                          int32_t functionOffset);
    template <class T>
    T* Make(const char* name);

    std::deque<std::unique_ptr<GSSymbol>> m_pool;
    std::deque<std::string> m_texts;
    int m_depth = 0;
    // Classes whose parents are being resolved, one inside the other.
    size_t m_resolving = 0;
    GSDependentSymbol* m_currentFile = nullptr;
    GSSymbol* m_scopeHeads[kMaxDepth + 1] = {};
    GSSymbolHash m_globals;
    GSTranslationUnit* m_unit = nullptr;
    std::vector<GSClassSymbol*> m_classReferences;
    std::vector<GSFunctionSymbol*> m_functionReferences;
};

} // namespace GSCompiler
