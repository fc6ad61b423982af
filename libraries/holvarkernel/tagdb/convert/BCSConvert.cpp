/*
 * Turns a value of one kind into another by walking the converter registry, first for a direct
 * match and then for two converters that meet at a shared kind. It also holds the number syntax: a
 * float list is split at commas, and each piece is trimmed, checked by IsNumberText and only then
 * scanned by ScanFloat.
 */
#include "convert/BCSConvert.h"

#include "containers/BCSChunk.h"
#include "convert/BCSConverter.h"
#include "files/TDBLog.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Line breaks count here, whereas IsNumberText drops only trailing spaces and tabs.
bool IsTrim(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

void BCSConvert::Convert(uint32_t from, const BCSRawDataPtr& input, uint32_t to, BCSRawDataPtr& out,
                         const char* tagName)
{
    // This test comes before the null-kind test, so null to null hands back the input pointer too.
    if (from == to) {
        out = input;
        return;
    }
    if (from == BCSKindNull || to == BCSKindNull) {
        out = nullptr;
        return;
    }
    BCSConverter::EnsureStandardConverters();
    for (const BCSConverter* c = BCSConverter::First(); c; c = c->Next()) {
        if (c->GetFrom() == from && c->GetTo() == to) {
            c->Convert(input, out);
            return;
        }
    }
    // Among the standard converters, int to float has no direct match and goes through text:
    // IntText, then TextFloat. The first pair found is final, even if it yields null, and chains
    // longer than two steps are not tried.
    for (const BCSConverter* s = BCSConverter::First(); s; s = s->Next()) {
        if (s->GetFrom() != from)
            continue;
        for (const BCSConverter* t = BCSConverter::First(); t; t = t->Next()) {
            if (t->GetFrom() == s->GetTo() && t->GetTo() == to) {
                // A failed first step hands the second an empty input.
                BCSRawDataPtr step;
                s->Convert(input, step);
                t->Convert(step, out);
                return;
            }
        }
    }
    out = nullptr;
    TDBLog::Error("BCSConvert::Convert> Unable to find a conversion from %d (%s) to %d (%s) (from '%s')", int(from),
                  BCSChunk::KindName(from), int(to), BCSChunk::KindName(to), tagName ? tagName : "");
}

bool BCSConvert::IsNumberText(const char* text)
{
    return text != nullptr && IsNumberText(text, std::strlen(text));
}

bool BCSConvert::IsNumberText(const char* text, uint64_t length)
{
    const char* p = text;
    const char* end = text + length;
    if (p < end && *p == '-')
        ++p;
    // Refuses empty text and a lone '-'.
    if (p == end)
        return false;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    bool dot = false;
    bool exponent = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (IsDigit(c))
            continue;
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        // The exponent needs a sign and at least one character after it: "1e+5" passes, while
        // "1e5" and "1e+" fail. The extra step skips the sign, which the digit test would refuse.
        if (c == 'e' && !exponent && end - p >= 3 && (p[1] == '+' || p[1] == '-')) {
            exponent = true;
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

bool BCSConvert::ParseFloatList(const char* text, std::vector<float>& floats)
{
    floats.clear();
    // Null text counts as an empty list and succeeds.
    return text == nullptr || ParseFloatList(text, std::strlen(text), floats);
}

bool BCSConvert::ParseFloatList(const char* text, uint64_t length, std::vector<float>& floats)
{
    floats.clear();
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        const char* stop = comma ? comma : end;
        const char* a = p;
        const char* b = stop;
        while (a < b && IsTrim(*a))
            ++a;
        while (b > a && IsTrim(b[-1]))
            --b;
        // An empty piece between commas fails here, so "1,,2" is refused, while "1,2," gives two
        // floats. Pieces already read are dropped, so a caller never sees part of a list.
        if (!IsNumberText(a, uint64_t(b - a))) {
            floats.clear();
            return false;
        }
        floats.push_back(ScanFloat(a, uint64_t(b - a)));
        // A comma at the very end adds no piece.
        p = comma ? comma + 1 : end;
    }
    return true;
}

float BCSConvert::ScanFloat(const char* text, uint64_t length)
{
    // Correctly rounded like strtof, without its locale and terminator.
    float value = 0.0f;
    // Scanning stops at the first character that does not fit, so trailing blanks accepted by
    // IsNumberText do no harm.
    const auto result = std::from_chars(text, text + length, value);
    // from_chars leaves value unchanged in this case, so the start value 0 would hide an overflow;
    // "1e+99" must come out as infinity. The copy supplies the terminator strtof needs.
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range is infinity or zero, as the scan gives it.
        const std::string copy(text, size_t(length));
        return std::strtof(copy.c_str(), nullptr);
    }
    return result.ec == std::errc() ? value : 0.0f;
}
