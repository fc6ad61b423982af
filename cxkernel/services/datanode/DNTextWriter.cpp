/*
 * Writes a node tree as the text that DNTextReader takes. DNTextWriteFolder puts the metadata
 * block before the entries, and a folder entry leads through WriteBlock back to it, two spaces
 * deeper. Strings are quoted where their bare spelling would be misread, and for other data
 * WriteValue looks for a plain spelling that reads back equal before it turns to
 * DNTextTypedValue::Format. Writes are not checked one by one; DNTextWriteToStream asks the stream
 * once, at the end, whether it has failed.
 */
#include "datanode/DNTextWriter.h"

#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/CXValueKind.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextTypedValue.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNTranslator.h"
#include "datanode/DNValue.h"

#include <charconv>
#include <cstring>

namespace {

constexpr char kCR = '\r';

// Floats written plainly only up to this length; longer ones use the typed form.
constexpr uint64_t kLongestPlainFloat = 24;

// Blanks, quotes, braces, backquotes and semicolons are outside this set, so a token made of these
// bytes is read as one piece. The "$" is allowed because such a value has no colon and
// DNTextTypedValue::Parse refuses it; names are handled apart in WriteName.
bool IsIdentifierByte(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '#' || c == '$';
}

void Write(CXStream& stream, const char* text)
{
    stream.Write(text, std::strlen(text));
}

void WriteChar(CXStream& stream, char c)
{
    stream.Write(&c, 1);
}

// The shortest plain decimal of a float ("0.5", "3", "-2.25"), or empty when
// that is longer than a line should hold.
void AppendPlainFloat(float value, CXTextBuilder& out)
{
    char text[96];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // Fixed notation spells 1e30 with 31 digits, so nothing is appended. PlainFloatText takes the
    // empty element as a refusal of the whole datum.
    if (r.ec != std::errc() || uint64_t(r.ptr - text) > kLongestPlainFloat)
        return;
    out.AppendBytes(text, uint64_t(r.ptr - text));
}

bool HasFloatElements(int32_t kind)
{
    return kind == DNKindFloat || kind == DNKindFloats || kind == CXValueKind::Vector2().Code() ||
           kind == CXValueKind::Color().Code();
}

// A plain spelling of the float-bearing datum with all the digits it needs:
// a single float in the form the reader takes for a float (".5" rather than
// "0.5"), a list with a point in every element so that it reads as floats.
CXString PlainFloatText(const DNData& datum)
{
    CXTextBuilder text;
    const uint64_t n = datum.Length() / 4;
    if (datum.Length() % 4 != 0 || n == 0)
        return CXString();
    for (uint64_t i = 0; i < n; ++i) {
        CXTextBuilder element;
        AppendPlainFloat(datum.ElementAt<float>(i), element);
        if (element.IsEmpty())
            return CXString();
        if (datum.Kind() == DNKindFloat) {
            // "0.5" would read as text; ".5" reads as the float.
            if (element.View().substr(0, 2) == "0.")
                element.EraseRange(0, 1);
            else if (element.View().substr(0, 3) == "-0.")
                element.EraseRange(1, 2);
        } else if (element.View().find('.') == std::string_view::npos) {
            // The floats 1 and 2 become "1.0, 2.0". As "1, 2" they would read back as ints, which
            // DNTextGuessData tries first.
            element.AppendText(".0");
        }
        if (i)
            text.AppendText(", ");
        text.AppendBuilder(element);
    }
    return text.ToCXString();
}

// A bare text that the reader turns back into exactly this datum.
bool ReadsBackAs(const CXString& text, const DNData& datum)
{
    // The loose quoting rule lets spaces, commas and points through, which lists need, but refuses
    // "$". That matters because the reader would offer such text to DNTextTypedValue::Parse before
    // guessing, a step not repeated here. Empty text must be refused before its first and last
    // bytes are looked at.
    if (text.IsEmpty() || DNTextNeedsQuotes(text.Text(), text.Length(), false))
        return false;
    // The reader trims the ends of bare text.
    const char first = text.Text()[0];
    const char last = text.Text()[text.Length() - 1];
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t')
        return false;
    // Uses the reader's own function, so what is equal here is equal after reading. Both sides
    // have to change together.
    return DNTextGuessData(text).Equals(datum);
}

void WriteQuoted(CXStream& stream, const CXString& text)
{
    WriteChar(stream, '"');
    const char* p = text.Text();
    const char* end = p + text.Length();
    while (p < end) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', uint64_t(end - p)));
        // Each run is written up to and including its quote, then the quote once more: a"b becomes
        // "a""b", which ReadQuoted turns back.
        const char* stop = quote ? quote + 1 : end;
        stream.Write(p, uint64_t(stop - p));
        if (quote)
            WriteChar(stream, '"');
        p = stop;
    }
    WriteChar(stream, '"');
}

// An empty name does not match "$" and gets its quotes from DNTextWriteToken.
void WriteName(CXStream& stream, const CXString& name)
{
    // A bare name beginning with "$" would read as a directive.
    if (name.Text()[0] == '$')
        WriteQuoted(stream, name);
    else
        DNTextWriteToken(stream, name, true);
}

// A node's datum, borrowed from an in-memory data node, else copied into holder.
const DNData& DatumOf(DNValue* node, DNData& holder)
{
    // The result refers either into the node or into holder, so the caller must keep both alive
    // while using it.
    if (auto* data = dynamic_cast<DNMemoryDataValue*>(node))
        return data->Datum();
    holder = node->GetData();
    return holder;
}

bool IsPlainInteger(const DNData& text)
{
    // Reads the first byte without a length test: StringNeedsQuotes has already returned for an
    // empty string. Unlike the integer test of the reader, this one lets a leading 0 pass.
    const char* p = text.Data();
    uint64_t i = p[0] == '-' ? 1 : 0;
    if (i >= text.Length())
        return false;
    for (; i < text.Length(); ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// A string whose bare spelling would read back as something else is quoted.
// Within the identifier bytes only "-" and digits can read as a number.
bool StringNeedsQuotes(const DNData& datum)
{
    if (DNTextNeedsQuotes(datum.Data(), datum.Length(), true))
        return true;
    // The string "42" would come back as an int and is quoted. The guess is made only for text of
    // digits with an optional "-"; "abc" is written bare without it.
    return IsPlainInteger(datum) && !DNTextGuessData(datum.Bytes()).Equals(datum);
}

void WriteValue(CXStream& stream, DNValue* value)
{
    DNData holder;
    const DNData& datum = DatumOf(value, holder);
    WriteChar(stream, ' ');
    if (datum.Kind() == DNKindString) {
        if (StringNeedsQuotes(datum))
            WriteQuoted(stream, datum.Bytes());
        else
            stream.Write(datum.Data(), datum.Length());
        return;
    }
    // Skips the check for reading back that the other kinds go through. Int 0 goes on to the typed
    // form, because a bare "0" reads as a string.
    if (datum.Kind() == DNKindInt && datum.Length() == 4) {
        // Every int but 0 reads back from its decimal text.
        const int32_t number = datum.ElementAt<int32_t>(0);
        if (number != 0) {
            char text[16];
            const std::to_chars_result r = std::to_chars(text, text + sizeof text, number);
            stream.Write(text, uint64_t(r.ptr - text));
            return;
        }
    }
    // The general spelling is used only if it survives reading. An int64 of 7 translates to digits
    // that would come back as an int, so it ends in the typed form.
    DNData text;
    if (DNTranslate(datum, DNKindString, text) == CXResultOK && ReadsBackAs(text.Bytes(), datum)) {
        stream.Write(text.Data(), text.Length());
        return;
    }
    // A second attempt with the spelling made for floats: 0.5 becomes ".5" and is kept, while 3.0
    // becomes "3", would read as an int, and falls through to the typed form.
    if (HasFloatElements(datum.Kind())) {
        const CXString plain = PlainFloatText(datum);
        if (ReadsBackAs(plain, datum)) {
            stream.Write(plain.Text(), plain.Length());
            return;
        }
    }
    CXTextBuilder typed;
    DNTextTypedValue::Format(datum, typed);
    stream.Write(typed.Data(), typed.Length());
}

// The braces stand at the indentation of the entry and the body two deeper. The empty line after
// the closing brace has no meaning; the reader skips runs of line breaks.
void WriteBlock(DNValue* node, CXStream& stream, uint32_t indentation)
{
    DNTextWriteIndent(stream, indentation);
    Write(stream, "{\r");
    DNTextWriteFolder(node, stream, indentation + 2);
    DNTextWriteIndent(stream, indentation);
    Write(stream, "}\r\r");
}

void WriteEntry(DNValue* key, DNValue* value, CXStream& stream, uint32_t indentation)
{
    DNTextWriteIndent(stream, indentation);
    DNData keyHolder;
    const DNData& keyDatum = DatumOf(key, keyHolder);
    // A key of another kind is written by its string form, so it reads back as a string key.
    if (keyDatum.Kind() == DNKindString)
        WriteName(stream, keyDatum.Bytes());
    else
        WriteName(stream, key->GetString());
    const int32_t kind = value->GetKind();
    if (kind == DNKindFolder) {
        WriteChar(stream, kCR);
        WriteBlock(value, stream, indentation);
    } else if (kind == DNKindRaw) {
        DNData holder;
        const DNData& bytes = DatumOf(value, holder);
        // Up to 8 bytes stay on the line of the name. Longer data starts on the next line, where
        // the reader's ContinueOnNextLine finds the backquote; without that step the name would
        // read as an entry without a value.
        if (bytes.Length() <= 8) {
            WriteChar(stream, ' ');
        } else {
            WriteChar(stream, kCR);
            DNTextWriteIndent(stream, indentation);
        }
        WriteChar(stream, '`');
        // One more than the indentation, so that further lines stand under the first digit and not
        // under the backquote.
        DNTextWriteHex(stream, indentation + 1, bytes);
        WriteChar(stream, '`');
        WriteChar(stream, kCR);
    } else if (kind == DNKindEmpty) {
        // An entry without a value is its name alone; "" is the empty string.
        WriteChar(stream, kCR);
    } else {
        WriteValue(stream, value);
        WriteChar(stream, kCR);
    }
}

void WriteEntries(DNValue* node, CXStream& stream, uint32_t indentation)
{
    if (auto* memory = dynamic_cast<DNMemoryValue*>(node)) {
        // Borrowed nodes: nothing changes the tree while it is written.
        DNValue* null = DNValue::NullValue().Get();
        for (uint64_t i = 0; i < memory->EntryCount(); ++i) {
            DNValue* key = memory->KeyNodeAt(i);
            DNValue* value = memory->ValueNodeAt(i);
            // A missing key or value node is replaced by the null value, since WriteEntry calls
            // methods on both without a test.
            WriteEntry(key ? key : null, value ? value : null, stream, indentation);
        }
        return;
    }
    // The handles returned by GetKey and GetValue are temporaries that last until WriteEntry
    // returns, so its plain pointers stay valid during the call.
    for (DNIteratorHandle it = node->Begin(); !it->IsEnd(); it->Next())
        WriteEntry(it->GetKey().Get(), it->GetValue().Get(), stream, indentation);
}

} // namespace

bool DNTextNeedsQuotes(const char* text, uint64_t length, bool identifierRule)
{
    if (length == 0)
        return true;
    // Read as unsigned, so that bytes from 0x80 up count as above 0x7E and are quoted even where
    // char is signed.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (identifierRule) {
        for (uint64_t i = 0; i < length; ++i)
            if (!IsIdentifierByte(bytes[i]))
                return true;
        // "007" and "-0" are quoted, while a single "0" stays bare, since it reads back as the
        // same text.
        if (bytes[0] == '0' && length > 1)
            return true;
        return length > 1 && bytes[0] == '-' && bytes[1] == '0';
    }
    for (uint64_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        if (c == '"' || c == '`' || c == '{' || c == '}' || c == '$' || c < 0x20 || c > 0x7E)
            return true;
    }
    return false;
}

void DNTextWriteToken(CXStream& stream, const CXString& text, bool identifierRule)
{
    if (DNTextNeedsQuotes(text.Text(), text.Length(), identifierRule))
        WriteQuoted(stream, text);
    else
        stream.Write(text.Text(), text.Length());
}

void DNTextWriteIndent(CXStream& stream, uint32_t count)
{
    static const char kSpaces[] = "                                                                ";
    while (count) {
        // The array is written in pieces, its terminating zero left out, so an indentation longer
        // than the array takes several writes.
        const uint32_t n = count < sizeof kSpaces - 1 ? count : uint32_t(sizeof kSpaces - 1);
        stream.Write(kSpaces, n);
        count -= n;
    }
}

void DNTextWriteHex(CXStream& stream, uint32_t indentation, const DNData& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint64_t i = 0; i < bytes.Length(); ++i) {
        if (i != 0) {
            // Sixteen bytes a line: with 17, the last one stands alone on a second line. The
            // separator goes before a byte, so none trails at the end.
            if (i % 16 == 0) {
                WriteChar(stream, kCR);
                DNTextWriteIndent(stream, indentation);
            } else {
                WriteChar(stream, ' ');
            }
        }
        const uint8_t byte = uint8_t(bytes.Data()[i]);
        const char pair[2] = {kDigits[byte >> 4], kDigits[byte & 15]};
        stream.Write(pair, 2);
    }
}

void DNTextWriteFolder(DNValue* node, CXStream& stream, uint32_t indentation)
{
    if (!node)
        return;
    // When the metadata is anything but a folder, no "$meta" block is written.
    DNValueHandle meta = node->GetMetaData();
    if (meta->GetKind() == DNKindFolder) {
        DNTextWriteIndent(stream, indentation);
        Write(stream, "$meta\r");
        WriteBlock(meta.Get(), stream, indentation);
    }
    WriteEntries(node, stream, indentation);
}

bool DNTextWriteToStream(DNValue* node, CXStream& stream)
{
    if (!node)
        return false;
    DNTextWriteFolder(node, stream, 0);
    // True also for a folder without entries or metadata, which writes nothing at all.
    return !stream.HasFailed();
}
