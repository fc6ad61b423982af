/*
 * Links compiler symbols into intrusive hash chains, sets the order within a chain and prints
 * symbols for dumps. Hash picks the bucket from the name and Compare the place in it from name and
 * level, so neither field may change while a symbol is linked. The hash only threads symbols
 * through hashNext and frees none of them. A class symbol carries such a hash for its members,
 * which its Dump walks.
 */
#include "symbols/GSSymbol.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "types/GSTypes.h"

namespace GSCompiler {

void GSSymbolHash::Init(int buckets)
{
    // At least one bucket is made, since BucketOf divides by the count.
    m_buckets.assign(size_t(buckets > 0 ? buckets : 1), nullptr);
}

GSSymbol* GSSymbolHash::NextOf(GSSymbol* s)
{
    return s->hashNext;
}

size_t GSSymbolHash::BucketOf(const GSSymbol& s) const
{
    // The unsigned cast keeps the remainder non-negative for a negative hash. "ab" hashes to 97 *
    // 3 + 98 = 389, which with 31 buckets gives bucket 17.
    return size_t(uint32_t(s.Hash())) % m_buckets.size();
}

bool GSSymbolHash::Insert(GSSymbol* symbol)
{
    GSSymbol** link = &m_buckets[BucketOf(*symbol)];
    while (*link) {
        const int c = (*link)->Compare(*symbol);
        if (c == 0)
            return false;
        // In a sorted chain the first larger entry rules out a duplicate further on and marks the
        // place to link in.
        if (c > 0)
            break;
        link = &(*link)->hashNext;
    }
    symbol->hashNext = *link;
    *link = symbol;
    return true;
}

GSSymbol* GSSymbolHash::Find(const char* name, int32_t level) const
{
    // Kind 0 makes Compare take its case-sensitive branch, whatever kind the entry has.
    GSSymbol probe(0);
    probe.name = name ? name : "";
    probe.level = level;
    for (GSSymbol* s = m_buckets[BucketOf(probe)]; s; s = s->hashNext) {
        if (s->Compare(probe) == 0)
            return s;
    }
    return nullptr;
}

bool GSSymbolHash::Remove(GSSymbol* symbol)
{
    for (GSSymbol** link = &m_buckets[BucketOf(*symbol)]; *link; link = &(*link)->hashNext) {
        // Matched by address, so a same-named symbol of another level stays linked.
        if (*link == symbol) {
            *link = symbol->hashNext;
            symbol->hashNext = nullptr;
            return true;
        }
    }
    return false;
}

void GSSymbolHash::Clear()
{
    std::fill(m_buckets.begin(), m_buckets.end(), nullptr);
}

int32_t GSSymbol::Hash() const
{
    uint32_t h = 0;
    for (const char* p = name; *p; ++p)
        h = h * 3u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return int32_t(h);
}

int GSSymbol::Compare(const GSSymbol& other) const
{
    int c;
    if (symbolKind == kDependentSymbol && other.symbolKind == kDependentSymbol)
        c = ::strcasecmp(name, other.name);
    else
        c = std::strcmp(name, other.name);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // A level of -1 on either side compares by name alone; as deeper levels sort first, Find then
    // stops at the innermost one.
    if (level == -1 || other.level == -1)
        return 0;
    // The deeper declaration sorts first.
    if (level < other.level)
        return 1;
    if (level > other.level)
        return -1;
    return 0;
}

void GSSymbol::Dump(std::string&) const {}

namespace {
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // A longer entry is cut to 1023 bytes plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}
} // namespace

void GSDependentSymbol::Dump(std::string& out) const
{
    Append(out, "\nDependent \"%s\", crc 0x%X, filename crc 0x%X\n", name, sourceCrc, fileNameCrc);
}

void GSVariableSymbol::Dump(std::string& out) const
{
    if (className)
        Append(out, "%d:%d:%s<%s> %s %s", index, level, TypeName(type), className, name, SpecifierText(flags));
    else
        Append(out, "%d:%d:%s %s %s", index, level, TypeName(type), name, SpecifierText(flags));
    out += '\n';
}

void GSFunctionSymbol::Dump(std::string& out) const
{
    if (className)
        Append(out, "%d:%d:%s<%s> %s %s", index, level, TypeName(type), className, name, SpecifierText(flags));
    else
        Append(out, "%d:%d:%s %s %s", index, level, TypeName(type), name, SpecifierText(flags));
    out += '\n';
}

void GSClassSymbol::Dump(std::string& out) const
{
    out += "========================================\n";
    Append(out, "%d:%s %s (%s)::", level, name, SpecifierText(flags), file ? file->name : "");
    for (const GSAncestor& a : ancestors)
        Append(out, "%d:%s,", a.variableOffset, a.ancestor->name);
    out += "\n========================================\n";
    members.ForEach([&](GSSymbol* s) { s->Dump(out); });
}

void GSClassSymbol::Clear()
{
    ancestors.clear();
    directAncestors.clear();
    ancestorNames.clear();
    pendingParents.clear();
    members.Clear();
}

bool GSClassSymbol::Remove(GSSymbol* symbol)
{
    if (symbol->owner != this)
        return false;
    members.Remove(symbol);
    symbol->owner = nullptr;
    return true;
}

} // namespace GSCompiler
