#pragma once
// Symbols of the GS compiler: source files a library depends on, variables,
// functions, classes, and the table that holds them. Every symbol is a node
// of an intrusive hash (GSSymbolHash) whose chains stay sorted by Compare,
// so the innermost of several same-named declarations is found first.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "parser/GSParseNode.h"

namespace GSCompiler {

class GSSymbol;

// Buckets of symbol chains; a chain is kept sorted by GSSymbol::Compare and
// refuses a second symbol that compares equal.
class GSSymbolHash
{
public:
    explicit GSSymbolHash(int buckets = 31) { Init(buckets); }
    void Init(int buckets);
    bool Insert(GSSymbol* symbol);
    // level -1: any level (the innermost first); 0: level-0 symbols only.
    GSSymbol* Find(const char* name, int32_t level) const;
    bool Remove(GSSymbol* symbol);
    void Clear();
    // Buckets ascending, each chain in its order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (GSSymbol* head : m_buckets)
            for (GSSymbol* s = head; s;) {
                GSSymbol* next = NextOf(s);
                f(s);
                s = next;
            }
    }

private:
    static GSSymbol* NextOf(GSSymbol* s);
    size_t BucketOf(const GSSymbol& s) const;
    std::vector<GSSymbol*> m_buckets;
};

enum GSSymbolKind : int32_t
{
    kDependentSymbol = 1,
    kVariableSymbol = 2,
    kFunctionSymbol = 3,
    kClassSymbol = 4,
    kTableSymbol = 5,
};

// Symbol marks beside the specifier bits.
inline constexpr uint32_t kPrototypeOnly = 0x40000000u;
inline constexpr uint32_t kLocalSymbol = 0x80000000u;

class GSSymbol
{
public:
    explicit GSSymbol(int32_t kind) : symbolKind(kind) {}
    virtual ~GSSymbol() = default;
    GSSymbol(const GSSymbol&) = delete;
    GSSymbol& operator=(const GSSymbol&) = delete;

    // h = h * 3 + byte over the name (signed bytes, 32-bit wrap-around).
    virtual int32_t Hash() const;
    virtual int Compare(const GSSymbol& other) const;
    virtual void Dump(std::string& out) const;
    virtual void Clear() {}
    virtual bool Remove(GSSymbol*) { return false; }

    GSSymbol* hashNext = nullptr;
    const char* name = "";
    int32_t index = -1;
    int32_t referenceId = -1;
    int32_t type = 12;
    int32_t level = 0;
    uint32_t flags = 0;
    GSNodeValue defineValue{};
    int32_t symbolKind;
    GSSymbol* scopeNext = nullptr;
    GSSymbol* owner = nullptr;
};

class GSDependentSymbol : public GSSymbol
{
public:
    GSDependentSymbol() : GSSymbol(kDependentSymbol) {}
    void Dump(std::string& out) const override;
    uint32_t sourceCrc = 0;
    uint32_t fileNameCrc = 0;
};

class GSVariableSymbol : public GSSymbol
{
public:
    GSVariableSymbol() : GSSymbol(kVariableSymbol) {}
    void Dump(std::string& out) const override;
    const char* className = nullptr;
};

class GSFunctionSymbol : public GSSymbol
{
public:
    GSFunctionSymbol() : GSSymbol(kFunctionSymbol) {}
    void Dump(std::string& out) const override;
    const char* signature = "";
    int32_t argumentCount = 1; // the object itself counts
    int32_t localVariableCount = 0;
    int32_t temporaryCount = 0;
    bool inheritedCalled = false;
    const char* className = nullptr;
};

class GSClassSymbol;

struct GSAncestor
{
    GSClassSymbol* ancestor = nullptr;
    int32_t variableOffset = 0;
    int32_t functionOffset = 0;
    bool direct = false;
};

struct GSPendingParent
{
    const char* name;
    int32_t line;
};

class GSClassSymbol : public GSSymbol
{
public:
    GSClassSymbol() : GSSymbol(kClassSymbol), members(31) {}
    void Dump(std::string& out) const override;
    void Clear() override;
    bool Remove(GSSymbol* symbol) override;

    std::vector<GSAncestor> ancestors;
    // Where in ancestors the direct parents' records are, in order: walks
    // over the derivation tree follow these instead of scanning every record.
    std::vector<uint32_t> directAncestors;
    std::unordered_set<std::string_view> ancestorNames; // of ancestors, so a parent is found in one step
    std::vector<GSPendingParent> pendingParents;
    GSSymbolHash members;
    GSDependentSymbol* file = nullptr;
    int32_t variableCount = 0;
    int32_t functionCount = 0;
    int32_t variableBase = 2;
    int32_t functionBase = 0;
    bool resolving = false; // its parents are being resolved right now
};

} // namespace GSCompiler
