// The 24 standard translators between data kinds, in registry (search) order.

#include "cxkernel/CXNumberText.h"
#include "cxkernel/CXString.h"
#include "cxkernel/CXTextBuilder.h"
#include "cxkernel/CXValueKind.h"
#include "engine/base/DNTranslator.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace {

// Converts data between kinds: it relabels bytes whose layout already fits, converts numbers, and
// prints or parses text. Each Translate checks its source first and leaves the destination
// untouched when it fails. A wrong byte length gives CXResultBadFormat, while text that does not
// parse or a number out of range gives CXResultWrongKind. The translators get their source and
// target kinds from the DNStandardTranslators constructor, so DNSetTranslatorKinds must run before
// they are of use. The text helpers work on a cursor into zero-terminated text and move it past
// what they have read.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Stops at the first other character, the terminating zero included, so it cannot run past the end
// of zero-terminated text. Line breaks are not blanks and make a parse fail.
void SkipBlanks(const char*& p)
{
    while (IsBlank(*p))
        ++p;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Index counts elements, not bytes: with a 4-byte T, index 2 reads bytes 8 to 11. There is no
// bounds check, so callers test the length first.
template <typename T>
T ElementAt(const DNData& datum, uint64_t index)
{
    T value;
    // Copied rather than read through a cast pointer, which would need the bytes to be aligned for
    // T and would break the aliasing rules.
    std::memcpy(&value, datum.Data() + index * sizeof(T), sizeof(T));
    return value;
}

// No value is converted; this is right only where both kinds lay out their bytes alike.
DNData Relabel(const DNData& source, int32_t kind)
{
    return DNData(source.Bytes(), kind);
}

DNData TextDatum(const CXTextBuilder& text)
{
    return DNData::FromString(text.ToCXString());
}

// A float element: an optional '-', digits, optionally '.' and digits, with at
// least one digit in all. Moves the cursor past it.
bool ScanFloat(const char*& cursor, float& value)
{
    const char* p = cursor;
    const char* start = p;
    if (*p == '-')
        ++p;
    // Tracks digits on either side of the point, so "5." and ".5" pass while "-" and "." fail.
    bool digits = false;
    // Remembers whether the whole part has a digit other than 0, which later tells overflow from
    // underflow.
    bool wholeNonZero = false;
    for (; IsDigit(*p); ++p) {
        digits = true;
        wholeNonZero = wholeNonZero || *p != '0';
    }
    if (*p == '.') {
        ++p;
        for (; IsDigit(*p); ++p)
            digits = true;
    }
    // The cursor has not moved yet, so a failed scan leaves it at the start of the element.
    if (!digits)
        return false;
    // Conversion is limited to the span scanned above and does not depend on the locale. An
    // exponent is outside that span: in "1e5" the scan ends after the 1, and the caller then
    // rejects the "e".
    const std::from_chars_result r = std::from_chars(start, p, value);
    // On this error from_chars leaves value unset, so it is filled in by hand. With no exponent, a
    // non-zero whole part means a magnitude of at least 1, which can only be too large; "0."
    // followed by very many zeros and a 1 can only be too small.
    if (r.ec == std::errc::result_out_of_range) {
        // Read as the C library does: overflow gives infinity, underflow zero.
        const float magnitude = wholeNonZero ? std::numeric_limits<float>::infinity() : 0.0f;
        // The sign is kept even for zero, so a tiny negative number becomes -0.0.
        value = *start == '-' ? -magnitude : magnitude;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return false;
    }
    cursor = p;
    return true;
}

// This overload and the float one let ParseList pick its scanner from the element type.
bool ScanElement(const char*& cursor, int32_t& value)
{
    return CXScanInt32(cursor, value);
}

bool ScanElement(const char*& cursor, float& value)
{
    return ScanFloat(cursor, value);
}

// Spaces and tabs, then elements separated by commas (spaces and tabs around
// them), then the end of the text.
template <typename T>
CXResult ParseList(const DNData& source, int32_t kind, DNData& destination)
{
    std::vector<T> values;
    const char* p = source.Data();
    // Each pass must read one element, so empty text, "1,,2" and a trailing comma as in "1," fail
    // at the scan. "1 , 2" gives two elements; "1 2" fails because no comma follows the blank.
    for (;;) {
        SkipBlanks(p);
        T value;
        if (!ScanElement(p, value))
            return CXResultWrongKind;
        // Room grows in steps of 128 elements: the first element reserves 128 and the 129th asks
        // for 256.
        if (values.size() == values.capacity())
            values.reserve(values.size() + 128);
        values.push_back(value);
        if (*p != '\0' && !IsBlank(*p) && *p != ',')
            return CXResultWrongKind;
        SkipBlanks(p);
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\0')
            break;
        return CXResultWrongKind;
    }
    // Reached with at least one element, and only after the whole text was accepted, so a list is
    // never partly delivered.
    destination = DNData::FromBytes(values.data(), values.size() * sizeof(T), kind);
    return CXResultOK;
}

// One number with optional blanks around it and nothing else: " 12 " is accepted, "12 3" is not.
// The scanner is passed in, so the same checks serve int32, int64 and float.
template <typename T>
CXResult ParseNumber(const DNData& source, int32_t kind, bool (*scan)(const char*&, T&), DNData& destination)
{
    const char* p = source.Data();
    SkipBlanks(p);
    T value;
    if (!scan(p, value))
        return CXResultWrongKind;
    SkipBlanks(p);
    if (*p != '\0')
        return CXResultWrongKind;
    destination = DNData::FromBytes(&value, sizeof value, kind);
    return CXResultOK;
}

// Folds ASCII capitals in text only, so word must be given in lower case.
bool EqualsNoCase(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    // Both must end together; otherwise "tru" would match "true".
    return *text == '\0' && *word == '\0';
}

// Same bytes under another kind, for a source of one exact length.
class DNRelabelTranslator : public DNTranslator
{
public:
    // The length is in bytes. Elements are 4 bytes, so 16 stands for four numbers and 8 for two.
    explicit DNRelabelTranslator(uint64_t length) : m_length(length) {}
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // A list can hold any number of elements, so its size is what decides whether it fits:
        // three ints are 12 bytes and cannot become a Box2i.
        if (source.Length() != m_length)
            return CXResultBadFormat;
        destination = Relabel(source, To());
        return CXResultOK;
    }

private:
    // The one source length accepted, in bytes.
    uint64_t m_length;
};

} // namespace

class DNTranslator_Box2i_INTS final : public DNRelabelTranslator
{
public:
    DNTranslator_Box2i_INTS() : DNRelabelTranslator(16) {}
};

class DNTranslator_INTS_Box2i final : public DNRelabelTranslator
{
public:
    DNTranslator_INTS_Box2i() : DNRelabelTranslator(16) {}
};

class DNTranslator_Vector2i_INTS final : public DNRelabelTranslator
{
public:
    DNTranslator_Vector2i_INTS() : DNRelabelTranslator(8) {}
};

class DNTranslator_INTS_Vector2i final : public DNRelabelTranslator
{
public:
    DNTranslator_INTS_Vector2i() : DNRelabelTranslator(8) {}
};

class DNTranslator_Vector2_FLOATS final : public DNRelabelTranslator
{
public:
    DNTranslator_Vector2_FLOATS() : DNRelabelTranslator(8) {}
};

class DNTranslator_FLOATS_Vector2 final : public DNRelabelTranslator
{
public:
    DNTranslator_FLOATS_Vector2() : DNRelabelTranslator(8) {}
};

// Always yields four floats, alpha included, even for a colour that came from three.
class DNTranslator_CXColor_FLOATS final : public DNRelabelTranslator
{
public:
    DNTranslator_CXColor_FLOATS() : DNRelabelTranslator(16) {}
};

// Three floats keep alpha 1.
class DNTranslator_FLOATS_CXColor final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // These two lengths also keep the copy below within the 16 bytes of the array.
        if (source.Length() != 12 && source.Length() != 16)
            return CXResultBadFormat;
        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // With 12 bytes the copy stops before the fourth element: 0.2, 0.4, 0.6 becomes 0.2, 0.4,
        // 0.6, 1.
        std::memcpy(colour, source.Data(), source.Length());
        destination = DNData::FromBytes(colour, sizeof colour, To());
        return CXResultOK;
    }
};

class DNTranslator_INT_FLOAT final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 4)
            return CXResultBadFormat;
        // A float has 24 bits of precision, so large ints are rounded: 16777217 becomes 16777216.
        destination = DNData::FromFloat(float(ElementAt<int32_t>(source, 0)));
        return CXResultOK;
    }
};

// Converts element by element with the same rounding as a single int. An empty list is accepted
// and gives an empty list.
class DNTranslator_INTS_FLOATS final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() % 4 != 0)
            return CXResultBadFormat;
        const uint64_t n = source.Length() / 4;
        std::vector<float> values(n);
        for (uint64_t i = 0; i < n; ++i)
            values[i] = float(ElementAt<int32_t>(source, i));
        destination = DNData::FromFloats(values.data(), n);
        return CXResultOK;
    }
};

class DNTranslator_INT_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 4)
            return CXResultBadFormat;
        destination = DNData::FromString(CXString::Format("%d", ElementAt<int32_t>(source, 0)));
        return CXResultOK;
    }
};

class DNTranslator_STRING_INT final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // Digits after a point are not dropped: "1.5" leaves ".5" unread or fails in the scan, and
        // is refused either way.
        return ParseNumber<int32_t>(source, To(), &CXScanInt32, destination);
    }
};

class DNTranslator_FLOAT_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 4)
            return CXResultBadFormat;
        // The %g form is short: 0.5 prints as "0.5", where the list translator's %f prints
        // "0.500000".
        destination = DNData::FromString(CXString::Format("%g", double(ElementAt<float>(source, 0))));
        return CXResultOK;
    }
};

class DNTranslator_STRING_FLOAT final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseNumber<float>(source, To(), &ScanFloat, destination);
    }
};

class DNTranslator_FLOATS_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() % 4 != 0)
            return CXResultBadFormat;
        CXTextBuilder text;
        // The separator is part of the format from the second element on, so 1 and 2 print as
        // "1.000000, 2.000000", which ParseList reads back. An empty list prints as empty text.
        for (uint64_t i = 0; i < source.Length() / 4; ++i)
            text.AppendFormat(i == 0 ? "%f" : ", %f", double(ElementAt<float>(source, i)));
        destination = TextDatum(text);
        return CXResultOK;
    }
};

class DNTranslator_STRING_FLOATS final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseList<float>(source, To(), destination);
    }
};

class DNTranslator_BOOL_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 1)
            return CXResultBadFormat;
        // Any non-zero byte counts as true.
        destination = DNData::FromText(source.Data()[0] != 0 ? "True" : "False");
        return CXResultOK;
    }
};

class DNTranslator_STRING_BOOL final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        const char* text = source.Data();
        // The words match in any case, which reads back the "True" and "False" of the opposite
        // translator. Blanks are not skipped here, so " true" is refused.
        if (EqualsNoCase(text, "true") || EqualsNoCase(text, "1"))
            destination = DNData::FromBool(true);
        else if (EqualsNoCase(text, "false") || EqualsNoCase(text, "0"))
            destination = DNData::FromBool(false);
        else
            return CXResultWrongKind;
        return CXResultOK;
    }
};

class DNTranslator_INTS_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() % 4 != 0)
            return CXResultBadFormat;
        CXTextBuilder text;
        // Same separator scheme as the float list: 3, 4 and 5 print as "3, 4, 5".
        for (uint64_t i = 0; i < source.Length() / 4; ++i)
            text.AppendFormat(i == 0 ? "%d" : ", %d", ElementAt<int32_t>(source, i));
        destination = TextDatum(text);
        return CXResultOK;
    }
};

class DNTranslator_STRING_INTS final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseList<int32_t>(source, To(), destination);
    }
};

class DNTranslator_INT64_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 8)
            return CXResultBadFormat;
        // The cast matches %lld on platforms where int64_t is long rather than long long.
        destination = DNData::FromString(CXString::Format("%lld", static_cast<long long>(ElementAt<int64_t>(source, 0))));
        return CXResultOK;
    }
};

class DNTranslator_STRING_INT64 final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseNumber<int64_t>(source, To(), &CXScanInt64, destination);
    }
};

// Widening holds every int32 exactly, so the length is the only thing that can fail.
class DNTranslator_INT_INT64 final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 4)
            return CXResultBadFormat;
        destination = DNData::FromInt64(ElementAt<int32_t>(source, 0));
        return CXResultOK;
    }
};

class DNTranslator_INT64_INT final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 8)
            return CXResultBadFormat;
        const int64_t value = ElementAt<int64_t>(source, 0);
        // Tested at 64 bits, before the narrowing cast could lose the upper half: 2147483647
        // passes, 2147483648 is refused rather than wrapped.
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return CXResultWrongKind;
        destination = DNData::FromInt(int32_t(value));
        return CXResultOK;
    }
};

namespace {

// Constructed together on first use, so the registry order is this order
// whatever the order of static initialisation; never destroyed, so data
// still convert during static destruction.
struct DNStandardTranslators
{
    // Members are constructed in the order declared here, and that sets the search order; moving a
    // line changes which translator is found first.
    DNTranslator_Box2i_INTS box2iInts;
    DNTranslator_INTS_Box2i intsBox2i;
    DNTranslator_Vector2i_INTS vector2iInts;
    DNTranslator_INTS_Vector2i intsVector2i;
    DNTranslator_Vector2_FLOATS vector2Floats;
    DNTranslator_FLOATS_Vector2 floatsVector2;
    DNTranslator_CXColor_FLOATS colorFloats;
    DNTranslator_FLOATS_CXColor floatsColor;
    DNTranslator_INT_FLOAT intFloat;
    DNTranslator_INTS_FLOATS intsFloats;
    DNTranslator_INT_STRING intString;
    DNTranslator_STRING_INT stringInt;
    DNTranslator_FLOAT_STRING floatString;
    DNTranslator_STRING_FLOAT stringFloat;
    DNTranslator_FLOATS_STRING floatsString;
    DNTranslator_STRING_FLOATS stringFloats;
    DNTranslator_BOOL_STRING boolString;
    DNTranslator_STRING_BOOL stringBool;
    DNTranslator_INTS_STRING intsString;
    DNTranslator_STRING_INTS stringInts;
    DNTranslator_INT64_STRING int64String;
    DNTranslator_STRING_INT64 stringInt64;
    DNTranslator_INT_INT64 intInt64;
    DNTranslator_INT64_INT int64Int;

    // Runs after all the members exist, and gives each its source kind first and its target kind
    // second. Swapping the two would make To() stamp results with the kind of their source. A new
    // translator needs both a member above and a line here.
    DNStandardTranslators()
    {
        // These four codes are asked for at run time, while the DNKind values are named directly.
        const int32_t box = CXValueKind::Box2i().Code();
        const int32_t vector2i = CXValueKind::Vector2i().Code();
        const int32_t vector2 = CXValueKind::Vector2().Code();
        const int32_t colour = CXValueKind::Color().Code();
        box2iInts.SetKinds(box, DNKindInts);
        intsBox2i.SetKinds(DNKindInts, box);
        vector2iInts.SetKinds(vector2i, DNKindInts);
        intsVector2i.SetKinds(DNKindInts, vector2i);
        vector2Floats.SetKinds(vector2, DNKindFloats);
        floatsVector2.SetKinds(DNKindFloats, vector2);
        colorFloats.SetKinds(colour, DNKindFloats);
        floatsColor.SetKinds(DNKindFloats, colour);
        intFloat.SetKinds(DNKindInt, DNKindFloat);
        intsFloats.SetKinds(DNKindInts, DNKindFloats);
        intString.SetKinds(DNKindInt, DNKindString);
        stringInt.SetKinds(DNKindString, DNKindInt);
        floatString.SetKinds(DNKindFloat, DNKindString);
        stringFloat.SetKinds(DNKindString, DNKindFloat);
        floatsString.SetKinds(DNKindFloats, DNKindString);
        stringFloats.SetKinds(DNKindString, DNKindFloats);
        boolString.SetKinds(DNKindBool, DNKindString);
        stringBool.SetKinds(DNKindString, DNKindBool);
        intsString.SetKinds(DNKindInts, DNKindString);
        stringInts.SetKinds(DNKindString, DNKindInts);
        int64String.SetKinds(DNKindInt64, DNKindString);
        stringInt64.SetKinds(DNKindString, DNKindInt64);
        intInt64.SetKinds(DNKindInt, DNKindInt64);
        int64Int.SetKinds(DNKindInt64, DNKindInt);
    }
};

} // namespace

// The first call builds the set; later calls find the static already initialised and do nothing.
// The language makes concurrent first calls wait for a single construction.
void DNSetTranslatorKinds()
{
    // Held through a pointer so that no destructor runs at exit; a plain static object would be
    // destroyed then.
    static DNStandardTranslators* const translators = new DNStandardTranslators();
    (void)translators;
}
