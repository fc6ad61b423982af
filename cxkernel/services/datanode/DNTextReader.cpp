/*
 * Turns the data-node text form into a tree of nodes. DNTextReadFromStream loads the bytes and
 * DNTextParse runs one DNTextReader over them; its ReadFolder loop takes one item at a time and
 * calls the name, quoted, raw and hex readers for the parts. They share a cursor and a count of
 * bytes left that move together, so each helper starts where the previous one stopped. A bare
 * value beginning with "$" is offered to DNTextTypedValue::Parse first; what that refuses, and
 * other bare text, goes to DNTextGuessData, which the writer also calls to test its spellings.
 */
#include "datanode/DNTextReader.h"

#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/DNTextCharacters.h"
#include "datanode/DNTextTypedValue.h"
#include "system/VoskLog.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNTranslator.h"
#include "datanode/DNValue.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace {

// Settings and maps are small; this bounds what a damaged file can ask for.
constexpr uint64_t kMaxTextBytes = uint64_t(1) << 30;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// An optional '-', then digits only, the first not 0.
bool IsIntegerText(const char* p, uint64_t n)
{
    uint64_t i = 0;
    if (i < n && p[i] == '-')
        ++i;
    // A lone "-" leaves i equal to n and fails here. "0", "-0" and "007" fail on the leading 0, so
    // int 0 does not come from bare digits and needs the typed spelling.
    if (i >= n || p[i] == '0')
        return false;
    for (; i < n; ++i)
        if (!DNIsDigit(p[i]))
            return false;
    return true;
}

// An optional '-', digits with at most one point; the first byte is not 0, and
// the text ends neither in the point nor in a 0 after it.
bool IsDecimalText(const char* p, uint64_t n)
{
    if (n == 0 || p[0] == '0' || p[n - 1] == '.')
        return false;
    uint64_t i = p[0] == '-' ? 1 : 0;
    bool point = false;
    bool digit = false;
    for (; i < n; ++i) {
        if (p[i] == '.') {
            if (point)
                return false;
            point = true;
        } else if (DNIsDigit(p[i])) {
            digit = true;
        } else {
            return false;
        }
    }
    // The zero test applies only after a point: "1.50" is refused, but "100" would pass. The digit
    // flag refuses a lone "-", which gets through the loop without meeting a digit.
    return digit && !(point && p[n - 1] == '0');
}

} // namespace

DNData DNTextGuessData(const CXString& text)
{
    const DNData string = DNData::FromString(text);
    const char* p = text.Text();
    const uint64_t n = text.Length();
    DNData converted;
    if (IsIntegerText(p, n)) {
        // The 64-bit reading is tried only after the 32-bit one was refused, so a small int64
        // written as plain digits would come back as an int. Integer text that both refuse stays a
        // string and is not tried as a float, which could lose digits.
        if (DNTranslate(string, DNKindInt, converted) == CXResultOK)
            return converted;
        if (DNTranslate(string, DNKindInt64, converted) == CXResultOK)
            return converted;
        return string;
    }
    if (IsDecimalText(p, n))
        return DNTranslate(string, DNKindFloat, converted) == CXResultOK ? converted : string;
    // More than 4 bytes means at least two 4-byte elements, so a text that translates to a single
    // element stays a string. Ints go before floats: "1, 2" must not become a float list.
    if (DNTranslate(string, DNKindInts, converted) == CXResultOK && converted.Length() > 4)
        return converted;
    if (DNTranslate(string, DNKindFloats, converted) == CXResultOK && converted.Length() > 4)
        return converted;
    return string;
}

void DNTextReader::SkipSpaces()
{
    while (m_left && IsSpace(*m_cursor))
        Advance();
}

void DNTextReader::SkipBlank()
{
    while (m_left && (IsSpace(*m_cursor) || IsLineBreak(*m_cursor)))
        Advance();
}

void DNTextReader::SkipLineBreaks()
{
    while (m_left && IsLineBreak(*m_cursor))
        Advance();
}

// Stops on the line break, not past it; ReadFolder takes the break at the end of the item.
void DNTextReader::SkipLine()
{
    while (m_left && !IsLineBreak(*m_cursor))
        Advance();
}

void DNTextReader::ContinueOnNextLine()
{
    if (!m_left || !IsLineBreak(*m_cursor))
        return;
    // Looks ahead without moving, because a name alone on its line is an entry without a value. In
    // "a", line break, "b 1", the scan stops at b, the cursor stays on the break, and b remains a
    // name of its own.
    uint64_t ahead = 0;
    while (ahead < m_left && (IsSpace(m_cursor[ahead]) || IsLineBreak(m_cursor[ahead])))
        ++ahead;
    if (ahead < m_left && (m_cursor[ahead] == '{' || m_cursor[ahead] == '`'))
        Advance(ahead);
}

bool DNTextReader::ReadQuoted(CXTextBuilder& text)
{
    text.Clear();
    if (Peek() != '"')
        return false;
    Advance();
    while (m_left) {
        // Runs without quotes are copied whole.
        const char* start = m_cursor;
        while (m_left && *m_cursor != '"')
            Advance();
        text.AppendBytes(start, uint64_t(m_cursor - start));
        if (!m_left)
            break;
        // A doubled quote stands for one quote in the text: "a""b" gives a"b. A quote followed by
        // anything else, or by the end of the text, closes the value.
        Advance();
        if (Peek() != '"' || !m_left)
            return true;
        text.AppendChar('"');
        Advance();
    }
    return false;
}

void DNTextReader::ReadToken(CXTextBuilder& text)
{
    // The result of ReadQuoted is not looked at: an unclosed quoted name is used as far as it was
    // read. A bare token ends only at a space, tab or line break, so in "a{" the brace is part of
    // the name.
    if (Peek() == '"' && m_left) {
        ReadQuoted(text);
        return;
    }
    text.Clear();
    const char* start = m_cursor;
    while (m_left && !IsSpace(*m_cursor) && !IsLineBreak(*m_cursor))
        Advance();
    text.AppendBytes(start, uint64_t(m_cursor - start));
}

bool DNTextReader::ReadRawText(CXTextBuilder& text)
{
    text.Clear();
    if (m_left < 3 || Peek(0) != '{' || Peek(1) != '{' || Peek(2) != '{')
        return false;
    Advance(3);
    const char* start = m_cursor;
    while (m_left) {
        // There is no escape here: the first "}}}" ends the text. After "{{{a}}}}" one brace is
        // left over, which ReadFolder takes as the end of the folder.
        if (m_left >= 3 && m_cursor[0] == '}' && m_cursor[1] == '}' && m_cursor[2] == '}') {
            text.AppendBytes(start, uint64_t(m_cursor - start));
            Advance(3);
            return true;
        }
        Advance();
    }
    text.AppendBytes(start, uint64_t(m_cursor - start));
    return false;
}

bool DNTextReader::ReadHex(CXTextBuilder& bytes)
{
    bytes.Clear();
    if (Peek() != '`' || !m_left)
        return false;
    Advance();
    for (;;) {
        // Blanks, line breaks included, may stand between bytes but not inside one: "0A FF" gives
        // two bytes, while "0 A" fails at the low digit.
        SkipBlank();
        if (!m_left)
            return false;
        if (*m_cursor == '`') {
            Advance();
            return true;
        }
        const int high = DNHexDigitValue(*m_cursor);
        // On a bad digit the bytes decoded so far stay in the builder. ReadFolder stores them and
        // goes on reading from where the cursor stopped.
        if (high < 0)
            return false;
        Advance();
        const int low = m_left ? DNHexDigitValue(*m_cursor) : -1;
        if (low < 0)
            return false;
        Advance();
        bytes.AppendChar(char(high << 4 | low));
    }
}

void DNTextReader::ReadValue(CXTextBuilder& text, int32_t& form)
{
    // Cleared first, so that a bare value cannot inherit the answer of an earlier quoted or hex
    // one; ReadFolder uses it to tell a complete empty value from a missing one.
    m_closed = false;
    if (m_left && *m_cursor == '"') {
        form = kFormQuoted;
        m_closed = ReadQuoted(text);
        return;
    }
    if (m_left >= 3 && m_cursor[0] == '{' && m_cursor[1] == '{' && m_cursor[2] == '{') {
        form = kFormQuoted;
        m_closed = ReadRawText(text);
        return;
    }
    if (m_left && *m_cursor == '`') {
        form = kFormHex;
        m_closed = ReadHex(text);
        return;
    }
    // A bare value is the rest of the line with its ends trimmed. Inner spaces and semicolons
    // belong to it, so "a 1 ; x" gives the text "1 ; x", not a value and a comment.
    form = kFormBare;
    text.Clear();
    SkipSpaces();
    const char* start = m_cursor;
    SkipLine();
    const char* end = m_cursor;
    while (end > start && (IsSpace(end[-1]) || IsLineBreak(end[-1])))
        --end;
    text.AppendBytes(start, uint64_t(end - start));
}

// Nesting is kept on an explicit stack instead of by recursion; the top frame is the folder that
// receives the current items.
void DNTextReader::ReadFolder(DNValue* node)
{
    struct Frame
    {
        DNValueHandle node;
        // The node as an in-memory folder, which takes whole entries.
        DNMemoryValue* memory;
        // A folder entry gets its key once its body has been read.
        DNIteratorHandle entry;
        CXString key;
    };
    std::vector<Frame> stack;
    // The root frame has no entry, so closing it sets no key. The cast gives null for a node of
    // another class, and its items then go through the iterator interface.
    stack.push_back(Frame{DNValueHandle::Share(node), dynamic_cast<DNMemoryValue*>(node), {}, {}});
    // Levels past the limit: their items go nowhere.
    uint64_t dropped = 0;
    const DNValueHandle null = DNValue::NullValue();
    CXTextBuilder name;
    CXTextBuilder value;

    auto close = [&stack]() {
        Frame& frame = stack.back();
        if (frame.entry)
            frame.entry->SetKeyData(DNData::FromString(frame.key));
        stack.pop_back();
    };
    auto open = [&](DNValueHandle body, DNIteratorHandle entry, const CXString& key) {
        // The root counts as a level, so 255 folders fit below it. The message is logged when the
        // count leaves 0: once for a folder that is too deep, not again for those nested in it.
        if (dropped || stack.size() >= kMaxDepth) {
            if (!dropped)
                VoskLog::LogToCurrent(3, "DNTextReader::ReadFolder> folders nest deeper than 256 levels; "
                                         "the deeper ones are dropped");
            ++dropped;
            return;
        }
        // Must be taken before body is moved into the frame.
        DNMemoryValue* memory = dynamic_cast<DNMemoryValue*>(body.Get());
        stack.push_back(Frame{std::move(body), memory, std::move(entry), key});
    };

    while (m_left && !stack.empty()) {
        // Dropped levels are still parsed item by item, so that quotes and braces inside them are
        // passed correctly; only the target is replaced by the null value.
        DNValue* current = dropped ? null.Get() : stack.back().node.Get();
        DNMemoryValue* memory = dropped ? nullptr : stack.back().memory;
        SkipSpaces();
        if (!m_left)
            break;
        const char c = *m_cursor;
        // When this closes the root frame the stack is empty and the loop ends, leaving any text
        // after the brace unread.
        if (c == '}') {
            Advance();
            if (dropped)
                --dropped;
            else
                close();
        } else if (c == ';') {
            SkipLine();
        } else if (c == '$') {
            // A block under another directive name is read into the null value, which passes over
            // it with all its nesting. This is why a real name beginning with "$" has to be
            // quoted.
            ReadToken(name);
            SkipBlank();
            if (Peek() == '{' && m_left) {
                Advance();
                const bool meta = name.View() == "$meta";
                open(meta ? current->GetMetaData() : DNValue::NullValue(), {}, CXString());
            }
        } else if (!IsLineBreak(c)) {
            ReadToken(name);
            const CXString key = name.ToCXString();
            SkipSpaces();
            ContinueOnNextLine();
            // A single brace opens a folder. Two are left to ReadValue, which takes three as raw
            // text.
            if (m_left && *m_cursor == '{' && Peek(1) != '{') {
                Advance();
                if (memory && memory->IsUnobserved()) {
                    // Nobody can tell that the key comes before the body here.
                    DNValueHandle body = memory->CreateFolder();
                    memory->AppendEntry(memory->CreateKey(DNData::FromString(key)), body);
                    open(std::move(body), {}, CXString());
                } else if (DNIteratorHandle it = current->Append(); !it->IsEnd()) {
                    // The entry is appended now, its body filled next, and its key set when the
                    // frame closes. The folder has to be fetched before the iterator is moved into
                    // the frame.
                    DNValueHandle body = it->GetFolder();
                    open(std::move(body), std::move(it), key);
                } else {
                    // Append gave an end iterator, so the entry is looked up by its key instead;
                    // close then has no key to set.
                    it = current->Find(DNData::FromString(key));
                    open(it->GetFolder(), {}, CXString());
                }
            } else {
                int32_t form;
                ReadValue(value, form);
                // A complete "" is the empty string and `` the empty raw value;
                // an empty bare value leaves the entry without one.
                const bool present = value.IsNotEmpty() || (form != kFormBare && m_closed);
                DNData datum;
                if (!present) {
                } else if (form == kFormHex) {
                    datum = DNData::FromBytes(value.ToCXString(), DNKindRaw);
                } else if (form == kFormQuoted) {
                    datum = DNData::FromString(value.ToCXString());
                } else {
                    const CXString text = value.ToCXString();
                    // A bare value that is present has at least one byte, so index 0 exists. Text
                    // with a "$" that Parse refuses is guessed like any other.
                    if (!(text.Text()[0] == '$' && DNTextTypedValue::Parse(text.View(), datum)))
                        datum = DNTextGuessData(text);
                }
                if (memory) {
                    memory->AppendEntry(memory->CreateKey(DNData::FromString(key)),
                                        present ? memory->CreateData(datum) : DNValueHandle());
                } else {
                    // A plain value has no body to wait for, so its key is set at once.
                    DNIteratorHandle it = current->Append();
                    if (!it->IsEnd())
                        it->SetKeyData(DNData::FromString(key));
                    else
                        it = current->Find(DNData::FromString(key));
                    if (present)
                        it->SetValueData(datum);
                }
            }
        }
        // No branch above moves past a line break, so without this call an empty line would hold
        // the loop in place.
        SkipLineBreaks();
    }
    // Folders left open at the end of the text still get their keys.
    while (stack.size() > 1)
        close();
}

void DNTextParse(DNValue* node, const char* text, uint64_t length)
{
    if (!node || !text)
        return;
    DNTextReader reader(text, length);
    reader.ReadFolder(node);
}

DNValueHandle DNTextReadFromStream(CXStream& stream)
{
    DNValueHandle folder = DNValueHandle::Adopt(new DNMemoryValue());
    const uint64_t n = stream.GetBytesLeft();
    if (n == 0)
        return folder;
    // Checked before the allocation, which takes its size from the stream.
    if (n > kMaxTextBytes) {
        char line[160];
        std::snprintf(line, sizeof line, "DNTextReadFromStream> %llu bytes is more than a data-node text may hold",
                      static_cast<unsigned long long>(n));
        VoskLog::LogToCurrent(3, line);
        return DNValue::NullValue();
    }
    // A refused allocation gives a null pointer instead of an exception and ends, like a short
    // read, in the null value. The buffer has no terminating zero; the reader goes by the length
    // alone.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[n]);
    if (!buffer || stream.ReadBytes(buffer.get(), n) != n)
        return DNValue::NullValue();
    DNTextParse(folder.Get(), buffer.get(), n);
    return folder;
}
