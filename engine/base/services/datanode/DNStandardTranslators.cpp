// The 24 standard translators between data kinds, in registry (search) order.

#include "text/CXNumberText.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/CXValueKind.h"
#include "datanode/DNTranslator.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace {

// Converts datums between kinds through small translator objects, each handling one source and
// target pair. A Translate call first checks the source, by byte length for binary kinds and by
// scanning for text, and assigns the destination only once the conversion has succeeded. A source
// of the wrong length gives CXResultBadFormat; text that does not parse, or a number that does not
// fit, gives CXResultWrongKind. The templates take their target kind from To(), so the SetKinds
// calls in DNStandardTranslators must run before they translate. DNSetTranslatorKinds builds the
// whole set once.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Needs NUL-terminated text: the NUL is not a blank, so the loop stops there. A newline is not a
// blank either, so "5\n" is refused by ParseNumber.
void SkipBlanks(const char*& p)
{
    while (IsBlank(*p))
        ++p;
}

// A plain range test, which unlike the C library's isdigit is well defined for a negative char and
// ignores the locale.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Keeps the bytes as they are and changes only the kind, so the caller must have checked that
// their length suits the new kind.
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
    // Works on a copy of the cursor, so a failed scan leaves the caller's position where it was.
    const char* p = cursor;
    const char* start = p;
    if (*p == '-')
        ++p;
    bool digits = false;
    // Tells overflow from underflow later: a number with a non-zero digit before the point is at
    // least 1 and cannot underflow, while one without is below 1 and cannot overflow.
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
    // Refuses "", "-", "." and "-."; "5." and "-.5" each have a digit and pass.
    if (!digits)
        return false;
    // The range ends at p, so an exponent is never read: for "1e5" only "1" is converted, and the
    // caller then meets the 'e' and refuses the text.
    const std::from_chars_result r = std::from_chars(start, p, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Read as the C library does: overflow gives infinity, underflow zero.
        const float magnitude = wholeNonZero ? std::numeric_limits<float>::infinity() : 0.0f;
        // from_chars leaves the value unset when out of range, so it is filled in here. A 1
        // followed by 40 zeros gives infinity, "-0." followed by 60 zeros and a 1 gives minus
        // zero.
        value = *start == '-' ? -magnitude : magnitude;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return false;
    }
    cursor = p;
    return true;
}

// The overloads let ParseList and ParseNumber choose the scanner by the type of the value.
bool ScanElement(const char*& cursor, int32_t& value)
{
    return CXScanInt32(cursor, value);
}

bool ScanElement(const char*& cursor, int64_t& value)
{
    return CXScanInt64(cursor, value);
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
    for (;;) {
        // Also runs after each comma. A further element must follow, so the float text "1,2,"
        // fails at the scan after its last comma.
        SkipBlanks(p);
        T value;
        if (!ScanElement(p, value))
            return CXResultWrongKind;
        // Makes room in steps of 128 elements, so push_back itself never has to reallocate: the
        // first element reserves 128, the 129th asks for 256.
        if (values.size() == values.capacity())
            values.reserve(values.size() + 128);
        values.push_back(value);
        // An element must be followed by the end, a blank or a comma: "12abc" stops here at the
        // 'a'.
        if (*p != '\0' && !IsBlank(*p) && *p != ',')
            return CXResultWrongKind;
        SkipBlanks(p);
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == '\0')
            break;
        // Blanks alone do not separate elements: "1 2" gets here with the cursor on the 2.
        return CXResultWrongKind;
    }
    // The length is in bytes: three int32 values make a datum of 12.
    destination = DNData::FromBytes(values.data(), values.size() * sizeof(T), kind);
    return CXResultOK;
}

// One element with spaces and tabs around it.
template <typename T>
CXResult ParseNumber(const DNData& source, int32_t kind, DNData& destination)
{
    const char* p = source.Data();
    SkipBlanks(p);
    T value;
    if (!ScanElement(p, value))
        return CXResultWrongKind;
    SkipBlanks(p);
    // Anything left after the trailing blanks refuses the whole text, so "5 6" and "5," are not
    // read as 5.
    if (*p != '\0')
        return CXResultWrongKind;
    destination = DNData::FromBytes(&value, sizeof value, kind);
    return CXResultOK;
}

// A lone number reads "%d", "%lld", or "%g" for a float.
CXString NumberText(int32_t value)
{
    return CXString::Format("%d", value);
}

CXString NumberText(int64_t value)
{
    // The cast makes the argument match "%lld" on platforms where int64_t is a long.
    return CXString::Format("%lld", static_cast<long long>(value));
}

CXString NumberText(float value)
{
    // "%g" keeps six significant digits and drops trailing zeros: 0.5 reads "0.5" and 1234567
    // reads "1.23457e+06".
    return CXString::Format("%g", double(value));
}

// A list element reads "%d", or "%f" for a float.
void AppendElementText(CXTextBuilder& text, int32_t value)
{
    text.AppendFormat("%d", value);
}

void AppendElementText(CXTextBuilder& text, float value)
{
    // "%f" writes six decimals, so 0.5 in a list reads "0.500000" where the lone number reads
    // "0.5".
    text.AppendFormat("%f", double(value));
}

// Only the text is lowered, so the word must be given in lower case.
bool EqualsNoCase(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    // Both must end together: "tru" and "trues" do not equal "true".
    return *text == '\0' && *word == '\0';
}

// Same bytes under another kind, for a source of one exact length.
template <uint64_t Length>
class DNRelabelTranslator final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // Counts bytes, not elements: with Length 16 a list of four ints passes and one of three
        // (12 bytes) does not.
        if (source.Length() != Length)
            return CXResultBadFormat;
        destination = Relabel(source, To());
        return CXResultOK;
    }
};

// One number of type T to its text.
template <typename T>
class DNNumberToTextTranslator final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != sizeof(T))
            return CXResultBadFormat;
        destination = DNData::FromString(NumberText(source.ElementAt<T>(0)));
        return CXResultOK;
    }
};

// Text to one number of type T.
template <typename T>
class DNTextToNumberTranslator final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseNumber<T>(source, To(), destination);
    }
};

// A list of T to text, the elements separated by ", ".
template <typename T>
class DNListToTextTranslator final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // Refuses a partial last element: 10 bytes leave 2 over after two 4-byte elements. An
        // empty source passes and gives an empty text.
        if (source.Length() % sizeof(T) != 0)
            return CXResultBadFormat;
        CXTextBuilder text;
        for (uint64_t i = 0; i < source.Length() / sizeof(T); ++i) {
            // The separator goes before every element but the first, so 1, 2, 3 becomes "1, 2, 3"
            // with nothing trailing.
            if (i != 0)
                text.AppendText(", ");
            AppendElementText(text, source.ElementAt<T>(i));
        }
        destination = TextDatum(text);
        return CXResultOK;
    }
};

// Text to a list of T.
template <typename T>
class DNTextToListTranslator final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        return ParseList<T>(source, To(), destination);
    }
};

} // namespace

using DNTranslator_Box2i_INTS = DNRelabelTranslator<16>;
using DNTranslator_INTS_Box2i = DNRelabelTranslator<16>;
using DNTranslator_Vector2i_INTS = DNRelabelTranslator<8>;
using DNTranslator_INTS_Vector2i = DNRelabelTranslator<8>;
using DNTranslator_Vector2_FLOATS = DNRelabelTranslator<8>;
using DNTranslator_FLOATS_Vector2 = DNRelabelTranslator<8>;
using DNTranslator_CXColor_FLOATS = DNRelabelTranslator<16>;
using DNTranslator_INT_STRING = DNNumberToTextTranslator<int32_t>;
using DNTranslator_STRING_INT = DNTextToNumberTranslator<int32_t>;
using DNTranslator_FLOAT_STRING = DNNumberToTextTranslator<float>;
using DNTranslator_STRING_FLOAT = DNTextToNumberTranslator<float>;
using DNTranslator_FLOATS_STRING = DNListToTextTranslator<float>;
using DNTranslator_STRING_FLOATS = DNTextToListTranslator<float>;
using DNTranslator_INTS_STRING = DNListToTextTranslator<int32_t>;
using DNTranslator_STRING_INTS = DNTextToListTranslator<int32_t>;
using DNTranslator_INT64_STRING = DNNumberToTextTranslator<int64_t>;
using DNTranslator_STRING_INT64 = DNTextToNumberTranslator<int64_t>;

// Three floats keep alpha 1.
class DNTranslator_FLOATS_CXColor final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // Also bounds the copy below, which must not exceed the 16 bytes of the array.
        if (source.Length() != 12 && source.Length() != 16)
            return CXResultBadFormat;
        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Twelve bytes overwrite the first three floats only, leaving the preset 1 in the fourth.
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
        // A float holds whole numbers exactly up to 16777216; beyond that the value may be
        // rounded, as 16777217 becomes 16777216.
        destination = DNData::FromFloat(float(source.ElementAt<int32_t>(0)));
        return CXResultOK;
    }
};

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
            values[i] = float(source.ElementAt<int32_t>(i));
        destination = DNData::FromFloats(values.data(), n);
        return CXResultOK;
    }
};

class DNTranslator_BOOL_STRING final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 1)
            return CXResultBadFormat;
        // Any non-zero byte counts as true. STRING_BOOL ignores case, so it reads both words back.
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
        // The whole text must match: blanks are not skipped as they are for numbers, so " true" is
        // refused, and so is "2".
        if (EqualsNoCase(text, "true") || EqualsNoCase(text, "1"))
            destination = DNData::FromBool(true);
        else if (EqualsNoCase(text, "false") || EqualsNoCase(text, "0"))
            destination = DNData::FromBool(false);
        else
            return CXResultWrongKind;
        return CXResultOK;
    }
};

class DNTranslator_INT_INT64 final : public DNTranslator
{
public:
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        if (source.Length() != 4)
            return CXResultBadFormat;
        // Every int32 fits in an int64, so unlike the opposite direction no range check is needed.
        destination = DNData::FromInt64(source.ElementAt<int32_t>(0));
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
        const int64_t value = source.ElementAt<int64_t>(0);
        // Checked before narrowing, which would otherwise change the value: 2147483647 passes and
        // 2147483648 is refused.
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
    // Members are constructed in the order they are declared, whatever the order of the SetKinds
    // calls, so moving a declaration changes the search order.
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

    DNStandardTranslators()
    {
        // These four kinds get their codes from CXValueKind at run time; the others are DNKind
        // constants.
        const int32_t box = CXValueKind::Box2i().Code();
        const int32_t vector2i = CXValueKind::Vector2i().Code();
        const int32_t vector2 = CXValueKind::Vector2().Code();
        const int32_t colour = CXValueKind::Color().Code();
        // The source kind comes first, then the target. Aliases such as Box2i_INTS and INTS_Box2i
        // name the same class, so only these calls tell the two directions apart.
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

void DNSetTranslatorKinds()
{
    // The first call builds the set and later calls do nothing. The language makes this
    // initialisation thread-safe: threads that arrive during the first call wait for it to finish.
    static DNStandardTranslators* const translators = new DNStandardTranslators();
    (void)translators;
}
