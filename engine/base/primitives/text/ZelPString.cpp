/*
 * Implements the handle side of the string pool: each non-null PString owns one reference to its
 * entry, and text changes go through the pool, which supplies another entry. Members that edit the
 * text pass m_entry to a pool call and store the result without releasing anything themselves, so
 * that call is in charge of the old reference. Comparisons check for the same entry first and read
 * the characters only if the entries differ.
 */
#include "text/ZelPString.h"

#include <cstring>

#include "text/FormattedText.h"

namespace Zel {

namespace {

int32_t Sign(int r)
{
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Folds only A to Z and compares bytes as unsigned, so bytes above 127 sort after ASCII. "ABC"
// against "abd" stops at 'c' and 'd' and gives -1.
int AsciiCaseCompare(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

// The check for the global pool lets a handle be destroyed when no pool exists; its entry is then
// left alone.
void ReleaseEntry(PStringEntry* entry)
{
    if (entry && PStringPool::Global())
        PStringPool::Release(entry);
}

} // namespace

PString::PString(const char* text) : m_entry(PStringPool::CreateGlobal()->Intern(text)) {}

PString::PString(const char* text, uint32_t length) : m_entry(PStringPool::CreateGlobal()->InternChecked(text, length))
{
}

PString::PString(const PString& other) noexcept : m_entry(other.m_entry)
{
    // Relaxed order is enough, because the other handle's own reference keeps the entry alive
    // during the copy.
    if (m_entry)
        m_entry->count.fetch_add(1, std::memory_order_relaxed);
}

PString::~PString()
{
    ReleaseEntry(m_entry);
}

PString& PString::operator=(PString&& other) noexcept
{
    if (this != &other) {
        ReleaseEntry(m_entry);
        m_entry = other.m_entry;
        other.m_entry = nullptr;
    }
    return *this;
}

void PString::Assign(const PString& other)
{
    // The new reference is taken before the old one is dropped. Assigning a handle with count 1 to
    // itself goes to 2 and back to 1, not through 0.
    PStringEntry* old = m_entry;
    m_entry = other.m_entry;
    if (m_entry)
        m_entry->count.fetch_add(1, std::memory_order_relaxed);
    ReleaseEntry(old);
}

void PString::AssignText(const char* text)
{
    // Interning comes before the release because text may point into the current entry, as in s =
    // s.Text().
    PStringEntry* entry = PStringPool::CreateGlobal()->Intern(text);
    ReleaseEntry(m_entry);
    m_entry = entry;
}

void PString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void PString::FormatV(const char* format, va_list args)
{
    m_entry = PStringPool::CreateGlobal()->FormatV(m_entry, format, args);
}

int32_t PString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int32_t n = AppendFormatV(format, args);
    va_end(args);
    return n;
}

int32_t PString::AppendFormatV(const char* format, va_list args)
{
    // The output is complete before the entry is replaced, so arguments may refer to this string's
    // own text.
    const FormattedText text(format, args);
    if (text.Length() == 0)
        return 0;
    m_entry = PStringPool::CreateGlobal()->Insert(m_entry, Length(), text.Text());
    return static_cast<int32_t>(text.Length());
}

void PString::ToLower()
{
    if (m_entry)
        m_entry = PStringPool::CreateGlobal()->ToLower(m_entry);
}

void PString::ToUpper()
{
    if (m_entry)
        m_entry = PStringPool::CreateGlobal()->ToUpper(m_entry);
}

int32_t PString::Compare(const PString& other) const
{
    if (m_entry == other.m_entry)
        return 0;
    return Sign(std::strcmp(TextOrEmpty(), other.TextOrEmpty()));
}

int32_t PString::CompareText(const char* text) const
{
    // A null handle equals null or empty text and is less than other text.
    if (!m_entry)
        return (!text || !*text) ? 0 : -1;
    if (!text)
        return m_entry->length ? 1 : 0;
    return Sign(std::strcmp(m_entry->Text(), text));
}

int32_t PString::CompareNoCase(const PString& other) const
{
    if (m_entry == other.m_entry)
        return 0;
    return Sign(AsciiCaseCompare(TextOrEmpty(), other.TextOrEmpty()));
}

int32_t PString::CompareTextNoCase(const char* text) const
{
    if (!m_entry)
        return (!text || !*text) ? 0 : -1;
    if (!text)
        return m_entry->length ? 1 : 0;
    return Sign(AsciiCaseCompare(m_entry->Text(), text));
}

bool PString::EqualsNoCase(const PString& other) const
{
    // Stricter than CompareNoCase, which treats a null handle and an entry with empty text as
    // equal.
    if (!m_entry || !other.m_entry)
        return m_entry == other.m_entry;
    return m_entry == other.m_entry || AsciiCaseCompare(m_entry->Text(), other.m_entry->Text()) == 0;
}

bool PString::Less(const PString& other) const
{
    if (!m_entry)
        return other.m_entry != nullptr;
    if (!other.m_entry || m_entry == other.m_entry)
        return false;
    return std::strcmp(m_entry->Text(), other.m_entry->Text()) < 0;
}

PString PString::StringConcat(const PString& other) const
{
    // The copy adds a reference for Insert to work on, so this string keeps its own entry.
    PString result(*this);
    result.m_entry = PStringPool::CreateGlobal()->Insert(result.m_entry, result.Length(), other.Text());
    return result;
}

PString PString::StringConcatC(const char* text) const
{
    PString result(*this);
    result.m_entry = PStringPool::CreateGlobal()->Insert(result.m_entry, result.Length(), text);
    return result;
}

PString InternConcat(const char* text, const PString& string)
{
    PString result(string);
    // Position 0 puts text in front, whereas the two members above insert at the end.
    result.m_entry = PStringPool::CreateGlobal()->Insert(result.m_entry, 0, text);
    return result;
}

} // namespace Zel
