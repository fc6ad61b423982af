/*
 * Spells a datum as "$", kind, ":" and payload, and reads that spelling back. One table ties each
 * kind name to a payload grammar, a kind code and a byte length; Format finds its row by code and
 * Parse by name, so a row serves both directions. Format runs Parse on its own result and, unless
 * that gives an equal datum, writes the numeric kind code and the bytes in hex instead. Parse
 * tries the numeric form before it looks at names.
 */
#include "datanode/DNTextTypedValue.h"

#include "text/CXTextBuilder.h"
#include "text/DNTextCharacters.h"
#include "text/CXValueKind.h"
#include "datanode/DNData.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace {

// How the text after the colon is written, apart from the kind itself: "Vector2" and "float[]"
// share Floats and differ in code and length.
enum class Payload
{
    Int,
    Int64,
    Float,
    Bool,
    Floats,
    Ints,
    Hex,
};

struct TypedKind
{
    const char* name;
    Payload payload;
    int32_t kind;
    uint64_t length; // 0: any multiple of the element size
};

// Looked up by name when read and by kind when written.
const std::vector<TypedKind>& Kinds()
{
    // Built on the first call and never freed, so it can still be used while static objects are
    // being destroyed, and the CXValueKind codes are not asked for during static initialization.
    static const std::vector<TypedKind>* kinds = new std::vector<TypedKind>{
        {"int", Payload::Int, DNKindInt, 4},
        {"float", Payload::Float, DNKindFloat, 4},
        {"int64", Payload::Int64, DNKindInt64, 8},
        {"boolean", Payload::Bool, DNKindBool, 1},
        {"float[]", Payload::Floats, DNKindFloats, 0},
        {"int[]", Payload::Ints, DNKindInts, 0},
        {"compressed", Payload::Hex, DNKindCompressed, 0},
        {"Vector2", Payload::Floats, CXValueKind::Vector2().Code(), 8},
        {"Vector2i", Payload::Ints, CXValueKind::Vector2i().Code(), 8},
        {"Box2i", Payload::Ints, CXValueKind::Box2i().Code(), 16},
        {"CXColor", Payload::Floats, CXValueKind::Color().Code(), 16},
    };
    return *kinds;
}

// Null means the kind has no name here, and Format then writes its code and bytes.
const TypedKind* FindKind(const std::vector<TypedKind>& kinds, int32_t kind)
{
    for (const TypedKind& k : kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Keeps the element reads of Format inside the datum and refuses parsed lists of the wrong size: 6
// bytes are no "float[]", and 12 bytes are no "Vector2", which takes exactly 8.
bool LengthFits(const TypedKind& k, uint64_t length)
{
    switch (k.payload) {
    case Payload::Floats:
    case Payload::Ints:
        return k.length ? length == k.length : length % 4 == 0;
    case Payload::Hex:
        return true;
    default:
        return length == k.length;
    }
}

void AppendHex(const DNData& datum, CXTextBuilder& out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint64_t i = 0; i < datum.Length(); ++i) {
        const uint8_t byte = uint8_t(datum.Data()[i]);
        if (i)
            out.AppendChar(' ');
        out.AppendChar(kDigits[byte >> 4]);
        out.AppendChar(kDigits[byte & 15]);
    }
}

// Spaces may separate the pairs but are not required: "0A FF" and "0AFF" give the same two bytes,
// and an odd digit at the end fails. After a failure bytes may hold the pairs read before it, so
// the result has to be checked first.
bool ParseHex(std::string_view text, std::string& bytes)
{
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            return false;
        const int high = DNHexDigitValue(text[i]);
        const int low = DNHexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(char(high << 4 | low));
        i += 2;
    }
    return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    // Both tests are needed. The error code catches text without a number and values out of range;
    // the end test catches "12x", where from_chars succeeds but stops at the x. Leading spaces are
    // not accepted either, which is why ParseList strips them.
    return r.ec == std::errc() && r.ptr == end;
}

// Elements separated by ", "; the empty payload is the empty list.
template <typename T>
bool ParseList(std::string_view text, std::string& bytes)
{
    if (text.empty())
        return true;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string_view element = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        while (!element.empty() && element.front() == ' ')
            element.remove_prefix(1);
        T value;
        // An empty element is no number, so "1,,2" and a trailing comma fail the whole list.
        if (!ParseNumber(element, value))
            return false;
        // The elements are stored in the machine's own byte order, as ElementAt reads them: "1, 2"
        // as ints gives 8 bytes.
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

} // namespace

void DNTextTypedValue::AppendFloat(float value, CXTextBuilder& out)
{
    // The shortest spelling of a float is far below 64 bytes, so the error code need not be looked
    // at.
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.AppendBytes(text, uint64_t(r.ptr - text));
}

void DNTextTypedValue::Format(const DNData& datum, CXTextBuilder& out)
{
    const std::vector<TypedKind>& kinds = Kinds();
    const TypedKind* k = FindKind(kinds, datum.Kind());
    if (k && LengthFits(*k, datum.Length())) {
        // Built apart from out, so that a spelling that fails the check below leaves nothing
        // behind.
        CXTextBuilder typed;
        typed.AppendChar('$');
        typed.AppendText(k->name);
        typed.AppendChar(':');
        switch (k->payload) {
        case Payload::Int:
            typed.AppendFormat("%d", datum.ElementAt<int32_t>(0));
            break;
        case Payload::Int64:
            typed.AppendFormat("%lld", static_cast<long long>(datum.ElementAt<int64_t>(0)));
            break;
        case Payload::Float:
            AppendFloat(datum.ElementAt<float>(0), typed);
            break;
        case Payload::Bool:
            typed.AppendText(datum.ElementAt<uint8_t>(0) ? "True" : "False");
            break;
        case Payload::Floats:
            for (uint64_t i = 0; i < datum.Length() / 4; ++i) {
                if (i)
                    typed.AppendText(", ");
                AppendFloat(datum.ElementAt<float>(i), typed);
            }
            break;
        case Payload::Ints:
            for (uint64_t i = 0; i < datum.Length() / 4; ++i)
                typed.AppendFormat(i ? ", %d" : "%d", datum.ElementAt<int32_t>(i));
            break;
        case Payload::Hex:
            AppendHex(datum, typed);
            break;
        }
        // A NaN with a payload, or a boolean byte other than 0 and 1, has no
        // such text: it falls through to the exact bytes.
        DNData check;
        if (Parse(typed.View(), check) && check.Equals(datum)) {
            out.AppendBuilder(typed);
            return;
        }
    }
    // Also the path for kinds without a name and for lengths that do not fit. A boolean byte of 2
    // is first spelled "True", which parses to 1 and is not equal, so the payload written here is
    // "02".
    out.AppendFormat("$%d:", datum.Kind());
    AppendHex(datum, out);
}

bool DNTextTypedValue::Parse(std::string_view text, DNData& datum)
{
    // The datum is assigned only when the whole text is well formed; a false result leaves it as
    // it was.
    if (text.size() < 2 || text[0] != '$')
        return false;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view name = text.substr(1, colon - 1);
    const std::string_view payload = text.substr(colon + 1);
    std::string bytes;

    int32_t code;
    // The numeric form can go first because no name in the table is a number. An empty name, as in
    // "$:1", fails here and matches no row below.
    if (ParseNumber(name, code)) {
        // Only kinds stored data holds: never a folder, and an empty datum
        // has no bytes.
        if (code == DNKindFolder || !ParseHex(payload, bytes) || (code == DNKindEmpty && !bytes.empty()))
            return false;
        datum = DNData::FromBytes(bytes.data(), bytes.size(), code);
        return true;
    }
    for (const TypedKind& k : Kinds()) {
        if (name != k.name)
            continue;
        bool ok = false;
        switch (k.payload) {
        case Payload::Int: {
            int32_t v;
            ok = ParseNumber(payload, v);
            bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        case Payload::Int64: {
            int64_t v;
            ok = ParseNumber(payload, v);
            bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        case Payload::Float: {
            float v;
            ok = ParseNumber(payload, v);
            bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        case Payload::Bool:
            ok = payload == "True" || payload == "False";
            // Exactly these two spellings count; "true" or "1" fails.
            bytes.assign(1, payload == "True" ? '\1' : '\0');
            break;
        case Payload::Floats:
            ok = ParseList<float>(payload, bytes);
            break;
        case Payload::Ints:
            ok = ParseList<int32_t>(payload, bytes);
            break;
        case Payload::Hex:
            ok = ParseHex(payload, bytes);
            break;
        }
        // The payload may be well formed and still have the wrong size: "$Vector2:1, 2, 3" parses
        // to 12 bytes and is refused, since the row asks for 8.
        if (!ok || !LengthFits(k, bytes.size()))
            return false;
        datum = DNData::FromBytes(bytes.data(), bytes.size(), k.kind);
        return true;
    }
    return false;
}
