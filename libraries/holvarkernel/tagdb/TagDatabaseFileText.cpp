// The text form of a configuration container: reader and writer.

#include "libraries/holvarkernel/tagdb/TagDatabaseFile.h"

#include "cxkernel/CXStream.h"
#include "libraries/holvarkernel/tagdb/BCSConvert.h"
#include "libraries/holvarkernel/tagdb/BCSConverter_FloatText.h"
#include "libraries/holvarkernel/tagdb/BCSConverter_IntText.h"
#include "libraries/holvarkernel/tagdb/BCSRawData.h"
#include "libraries/holvarkernel/tagdb/KUID.h"
#include "libraries/holvarkernel/tagdb/TDBContainerTag.h"
#include "libraries/holvarkernel/tagdb/TDBDataTag.h"
#include "libraries/holvarkernel/tagdb/TDBLog.h"
#include "libraries/holvarkernel/tagdb/TagContainer.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kMaxNameLength = 511;
constexpr uint32_t kNumberToken = 32;     // int and float values keep 31 characters
constexpr uint32_t kFloatListToken = 256; // float lists keep 255
constexpr uint32_t kValueColumn = 40;
// Threshold of pending output, in bytes, at which the writer passes its buffer on to the stream.
constexpr size_t kWriteChunk = 1 << 20;

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

size_t CountOccurrences(std::string_view text, std::string_view pattern)
{
    size_t count = 0;
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

// Tag names repeat throughout a file; a small table keeps the interned handle
// of each recent name, so that most names skip the global pool's lock.
class NameCache
{
public:
    // Each name has exactly one possible slot, picked by the low bits of its hash; a different
    // name that lands there simply replaces the old one. A miss costs a trip to the pool but never
    // gives a wrong name, since length and bytes are compared as well as the hash.
    Zel::PString Get(const char* text, uint32_t length)
    {
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t i = 0; i < length; ++i)
            hash = (hash ^ uint8_t(text[i])) * 1099511628211ull;
        Slot& slot = m_slots[hash & (kSlots - 1)];
        if (slot.hash == hash && slot.name.Length() == length && std::memcmp(slot.name.Text(), text, length) == 0)
            return slot.name;
        slot.name = Zel::PString(text, length);
        slot.hash = hash;
        return slot.name;
    }

private:
    // Must stay a power of two, because the slot is chosen with the mask kSlots - 1.
    static constexpr size_t kSlots = 4096;
    struct Slot
    {
        uint64_t hash = 0;
        Zel::PString name;
    };
    std::unique_ptr<Slot[]> m_slots{new Slot[kSlots]};
};

// A recursive reader with a single cursor, m_p. ReadLevel alternates ReadName and ReadValue;
// ReadValue picks the kind from the look of the line, and ReadBlock goes back into ReadLevel for a
// nested container. Input is bounded by m_end and needs no terminating zero.
class TextReader
{
public:
    TextReader(const char* begin, const char* end, bool keepDuplicateBlocks)
        : m_p(begin), m_end(end), m_keepDuplicateBlocks(keepDuplicateBlocks)
    {
    }

    // Where reading stopped: at an unmatched top-level '}', which is not consumed, or at the end
    // of the data.
    const char* Position() const { return m_p; }

    void ReadTop(TDBContainerTag* container) { ReadLevel(container, 0); }

private:
    void ReadLevel(TDBContainerTag* container, uint32_t depth)
    {
        // Ends at a '}' without consuming it; ReadBlock takes the brace that belongs to its block.
        Zel::PString name;
        while (!m_stopped && ReadName(name))
            ReadValue(container, name, depth);
    }

    bool ReadName(Zel::PString& name)
    {
        while (m_p < m_end && IsWhite(*m_p))
            ++m_p;
        // Past this test at least one character belongs to the name, so a name is never empty.
        if (m_p == m_end || *m_p == '}')
            return false;
        char text[kMaxNameLength];
        uint32_t n = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (IsWhite(c) || c == '}')
                break;
            // The cursor moves even when the buffer is full, so an overlong name is cut to 511
            // characters and its tail does not turn up as a value.
            ++m_p;
            if (n < kMaxNameLength)
                text[n++] = Lower(c);
        }
        name = m_names.Get(text, n);
        return true;
    }

    static void Store(TDBContainerTag* container, const Zel::PString& name, uint32_t kind, BCSRawDataPtr data)
    {
        // The new child goes to the end, so the last value wins and the order changes: "a 1", "b
        // 2", "a 3" on three lines gives b, then a with 3.
        container->RemoveChild(name);
        container->AddChild(name, BCSChunkPtr::Adopt(new TDBDataTag(kind, std::move(data))));
    }

    // The order of the tests decides the kind. With the whole line looked at, 12 is an int, 1.5 a
    // float, 1,2 a float list and 12b a text. Quoted values branch off before the number tests, so
    // "12" in quotes stays text.
    void ReadValue(TDBContainerTag* container, const Zel::PString& name, uint32_t depth)
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t'))
            ++m_p;
        if (m_p == m_end || *m_p == '}') {
            Store(container, name, BCSKindNull, nullptr);
            return;
        }
        const char first = *m_p;
        if (first == '\r' || first == '\n') {
            // Nothing follows the name on its line. A '{' after any number of blank lines still
            // opens its block; otherwise the value is null and m_p stays here, so that what
            // follows is read as the next name.
            const char* q = m_p;
            while (q < m_end && IsWhite(*q))
                ++q;
            if (q < m_end && *q == '{') {
                m_p = q + 1;
                ReadBlock(container, name, depth);
            } else {
                Store(container, name, BCSKindNull, nullptr);
            }
            return;
        }
        if (first == '{') {
            ++m_p;
            ReadBlock(container, name, depth);
            return;
        }
        if (first == '"') {
            ReadStringValue(container, name);
            return;
        }

        const char* lineEnd = m_p;
        while (lineEnd < m_end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const char* q = m_p;
        if (*q == '-')
            ++q;
        uint32_t dots = 0;
        // Any dot makes the number a float, however many there are; strtof then stops at the
        // second, so 1.2.3 gives 1.2.
        while (q < lineEnd && (IsDigit(*q) || *q == '.')) {
            dots += *q == '.';
            ++q;
        }
        while (q < lineEnd && (*q == ' ' || *q == '\t'))
            ++q;
        if (q == lineEnd) {
            char token[kNumberToken];
            TakeToken(lineEnd, token, sizeof token);
            if (dots > 0) {
                const float value = std::strtof(token, nullptr);
                Store(container, name, BCSKindFloat, BCSRawData::CreateCopy(&value, sizeof value));
            } else {
                // "%d" keeps the low 32 bits of what it reads.
                const int32_t value = int32_t(std::strtol(token, nullptr, 10));
                Store(container, name, BCSKindInt, BCSRawData::CreateCopy(&value, sizeof value));
            }
            return;
        }
        // Reached when a plain number does not fill the line. One character outside digits, dots,
        // commas, minus signs, spaces and tabs makes the value a string.
        bool list = true;
        for (const char* r = m_p; r < lineEnd; ++r) {
            const char c = *r;
            if (!IsDigit(c) && c != '.' && c != ',' && c != '-' && c != ' ' && c != '\t') {
                list = false;
                break;
            }
        }
        if (list) {
            char token[kFloatListToken];
            const uint32_t n = TakeToken(lineEnd, token, sizeof token);
            m_floats.clear();
            if (!BCSConvert::ParseFloatList(token, n, m_floats)) {
                TDBLog::EngineWarning("TagDatabaseFile::ReadFloatArray> failed to parse float array: \"%s\"", token);
                // A list that fails to parse also removes the earlier child of that name, so no
                // old value shows through.
                container->RemoveChild(name);
                return;
            }
            // An empty list likewise leaves no new child, only the removal.
            container->RemoveChild(name);
            if (!m_floats.empty()) {
                container->AddChild(name, BCSChunkPtr::Adopt(new TDBDataTag(
                                              BCSKindFloat, BCSRawData::CreateCopy(m_floats.data(),
                                                                                   m_floats.size() * sizeof(float)))));
            }
            return;
        }
        // Also taken by a line such as "5 }": the brace fails the list test, the value becomes the
        // text "5 " with its space, and the brace remains to close the block.
        ReadStringValue(container, name);
    }

    // The rest of a number line, cut to size - 1 characters; the cursor moves
    // to the line end. Number lines hold no '}' and no escapes.
    uint32_t TakeToken(const char* lineEnd, char* token, uint32_t size)
    {
        const uint32_t n = uint32_t(std::min<size_t>(size_t(lineEnd - m_p), size - 1));
        std::memcpy(token, m_p, n);
        token[n] = '\0';
        m_p = lineEnd;
        return n;
    }

    // Leaves the text in m_text. The cursor must be before m_end, since the first character is
    // read unchecked. After a closing quote the rest of the line is not skipped; it is read as the
    // next name.
    void ReadString()
    {
        m_text.clear();
        if (*m_p == '"') {
            ++m_p;
            // Runs to the closing quote or the end of the data; each line end
            // (a CR LF or LF CR pair counting as one) becomes CR LF.
            while (m_p < m_end) {
                const char* run = m_p;
                while (m_p < m_end && *m_p != '"' && *m_p != '\r' && *m_p != '\n')
                    ++m_p;
                m_text.append(run, size_t(m_p - run));
                if (m_p == m_end)
                    break;
                const char c = *m_p++;
                if (c == '"')
                    break;
                m_text += "\r\n";
                // Only the opposite character completes a pair: CR LF gives one line end, while LF
                // LF gives two.
                const char pair = c == '\r' ? '\n' : '\r';
                if (m_p < m_end && *m_p == pair)
                    ++m_p;
            }
            return;
        }
        // Unquoted: to the line end or a '}'; a backslash and 'n' is a line end.
        while (m_p < m_end) {
            const char* run = m_p;
            while (m_p < m_end && *m_p != '\r' && *m_p != '\n' && *m_p != '}' && *m_p != '\\')
                ++m_p;
            m_text.append(run, size_t(m_p - run));
            if (m_p == m_end || *m_p != '\\')
                break;
            ++m_p;
            if (m_p < m_end && *m_p == 'n') {
                m_text += "\r\n";
                ++m_p;
            } else {
                // Any other escape is kept as written: the backslash goes in here and the
                // character after it joins the next run.
                m_text += '\\';
            }
        }
    }

    void ReadStringValue(TDBContainerTag* container, const Zel::PString& name)
    {
        ReadString();
        // An empty string is stored as text without a block, which differs from the null kind of a
        // missing value.
        if (m_text.empty()) {
            Store(container, name, BCSKindText, nullptr);
            return;
        }
        const std::string_view text(m_text);
        // The two patterns cannot match at the same place, so nothing is counted twice. A text
        // that starts with one KUID becomes a KUID value, even if it was quoted, while "<kuid:1:2>
        // <kuid:3:4>" counts 2 and stays text.
        const size_t kuids = CountOccurrences(text, "<kuid:") + CountOccurrences(text, "<kuid2:");
        if (kuids <= 1 &&
            (StartsNoCase(text, "<kuid:") || StartsNoCase(text, "<kuid2:") || StartsNoCase(text, "<null>"))) {
            uint8_t block[8];
            KUID::Parse(m_text.c_str(), false).Pack(block);
            Store(container, name, BCSKindKUID, BCSRawData::CreateCopy(block, sizeof block));
            return;
        }
        Store(container, name, BCSKindText, BCSRawData::CreateText(m_text.data(), m_text.size()));
    }

    // Called with the cursor just after the '{'. The child is filled completely before it is
    // attached to its container.
    void ReadBlock(TDBContainerTag* container, const Zel::PString& name, uint32_t depth)
    {
        if (depth + 1 > TagDatabaseFile::kMaxTextDepth) {
            TDBLog::Error("TagDatabaseFile::ReadText> blocks nested deeper than %u; the rest of the text is ignored",
                          TagDatabaseFile::kMaxTextDepth);
            // Stopping ends the loops of all enclosing levels. The blocks around this one are
            // still attached with what they hold so far; this one is not.
            m_stopped = true;
            m_p = m_end;
            return;
        }
        BCSChunkPtr child = BCSChunkPtr::Adopt(new TDBContainerTag());
        ReadLevel(static_cast<TDBContainerTag*>(child.Get()), depth + 1);
        // The block's '}', or nothing when the data ended first.
        const char* q = m_p;
        while (q < m_end && IsWhite(*q))
            ++q;
        // Without taking the brace here, the enclosing level would see it and end as well.
        if (q < m_end && *q == '}')
            m_p = q + 1;
        // Normally a later block replaces the earlier one of its name. When duplicates are kept,
        // they stand side by side in file order.
        if (!m_keepDuplicateBlocks)
            container->RemoveChild(name);
        container->AddChild(name, std::move(child));
    }

    const char* m_p;
    const char* m_end;
    bool m_keepDuplicateBlocks;
    bool m_stopped = false;
    NameCache m_names;
    // This and m_floats are scratch space reused from value to value; their content lasts only
    // until the next one is read.
    std::string m_text;
    std::vector<float> m_floats;
};

// Builds the text in m_out. With a stream, m_out is just a buffer that is emptied as it fills;
// without one it is the result itself and Flush does nothing. WriteBlock and WriteTag call each
// other to go down the containers.
class TextWriter
{
public:
    TextWriter(std::string& out, CXStream* stream) : m_out(out), m_stream(stream) {}

    void WriteRoot(BCSChunk* root)
    {
        // The UTF-8 byte order mark, which both read functions recognise and skip, then an empty
        // line.
        m_out += "\xEF\xBB\xBF\r\n";
        WriteBlock(root, 0);
        Flush();
    }

private:
    void Flush()
    {
        if (m_stream && !m_out.empty()) {
            m_stream->Write(m_out.data(), m_out.size());
            m_out.clear();
        }
    }

    void Indent(uint32_t level) { m_out.append(size_t(level) * 2, ' '); }

    void WriteBlock(BCSChunk* container, uint32_t level)
    {
        std::vector<Zel::PString> names;
        std::vector<BCSChunkPtr> chunks;
        container->GetChildren(&names, &chunks);
        for (size_t i = 0; i < chunks.size(); ++i) {
            const bool soup = chunks[i]->GetKind() == BCSKindSoup;
            // Sets a container off from the tag before it with a line that holds only the indent;
            // the first child needs none.
            if (soup && i > 0) {
                Indent(level);
                m_out += "\r\n";
            }
            WriteTag(names[i], chunks[i].Get(), soup, level);
            m_out += "\r\n";
            // Checked between tags, so the buffer can pass the limit by the length of one tag.
            if (m_stream && m_out.size() >= kWriteChunk)
                Flush();
        }
    }

    // The name as MakeTagName forms it.
    uint32_t AppendName(const Zel::PString& name)
    {
        const char* text = name.TextOrEmpty();
        const uint32_t length = std::min<uint32_t>(name.Length(), 1024);
        for (uint32_t i = 0; i < length; ++i) {
            // As signed values, bytes from 0x80 up are negative, so they turn into '_' just like
            // spaces and control characters. A two-byte UTF-8 letter becomes "__". The cast makes
            // this independent of whether plain char is signed.
            const signed char c = static_cast<signed char>(text[i]);
            m_out += c <= 32 ? '_' : Lower(char(c));
        }
        return length;
    }

    void WriteTag(const Zel::PString& name, BCSChunk* chunk, bool soup, uint32_t level)
    {
        Indent(level);
        const uint32_t nameLength = AppendName(name);
        if (soup) {
            m_out += "\r\n";
            Indent(level);
            m_out += "{\r\n";
            // A container at the limit keeps its name and an empty pair of braces, which ReadBlock
            // still accepts at that depth; only its content is left out.
            if (level + 1 >= TagDatabaseFile::kMaxTextDepth) {
                TDBLog::Error("TagDatabaseFile::WriteText> containers nested deeper than %u left out",
                              TagDatabaseFile::kMaxTextDepth);
            } else {
                WriteBlock(chunk, level + 1);
            }
            Indent(level);
            m_out += '}';
            return;
        }
        // Lines values up at column 40 whatever the indent: at level 1 a name of 4 characters gets
        // 40 - 2 - 4 = 34 spaces. A longer name still gets one space, without which the reader
        // would join name and value.
        const int64_t padding = int64_t(kValueColumn) - 2 * int64_t(level) - int64_t(nameLength);
        m_out.append(size_t(padding >= 1 ? padding : 1), ' ');
        WriteValue(name, chunk);
    }

    void WriteValue(const Zel::PString& name, BCSChunk* chunk)
    {
        const uint32_t kind = chunk->GetKind();
        const uint8_t* data = chunk->GetData();
        const uint64_t size = chunk->GetDataSize();
        m_value.clear();
        switch (kind) {
        case BCSKindNull:
            return;
        case BCSKindText:
            if (size > 0) {
                const char* text = reinterpret_cast<const char*>(data);
                // Stops at the first zero byte, so a terminator stored in the block is not written
                // out.
                m_value.assign(text, strnlen(text, size_t(size)));
            }
            break;
        case BCSKindInt:
            BCSConverter_IntText::AppendText(data, size, m_value);
            break;
        case BCSKindFloat:
            if (size == 0)
                return;
            BCSConverter_FloatText::AppendText(data, size, m_value);
            break;
        case BCSKindKUID:
            // A block of any other size gives no value at all.
            if (size == 8) {
                char text[48];
                const uint32_t n = KUID::UnpackFromBytes(data).FormatText(text, sizeof text);
                m_value.assign(text, n);
            }
            break;
        default: {
            BCSRawDataPtr converted;
            // Other kinds are written as their text conversion, and as nothing if there is none.
            BCSConvert::Convert(kind, BCSRawData::OfChunk(chunk), BCSKindText, converted, name.TextOrEmpty());
            if (converted) {
                const char* text = reinterpret_cast<const char*>(converted->GetBytes());
                m_value.assign(text, strnlen(text, size_t(converted->GetLength())));
            }
            break;
        }
        }
        // An empty value leaves only the name and its padding, the same line a null value gives.
        if (m_value.empty())
            return;
        // Text is quoted whatever it contains, so that a text of digits is read back as text and
        // not as a number. The numeric kinds and KUIDs get quotes only if white space turns up in
        // them.
        bool quote = kind != BCSKindFloat && kind != BCSKindInt && kind != BCSKindKUID;
        for (char& c : m_value) {
            // Quoted text has no escape for a quote, and one inside would end the value early; say
            // "hi" is written as say 'hi'.
            if (c == '"')
                c = '\'';
            else if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
                quote = true;
        }
        if (quote)
            m_out += '"';
        m_out += m_value;
        if (quote)
            m_out += '"';
    }

    std::string& m_out;
    CXStream* m_stream;
    std::string m_value;
};

// Everything from the stream's position to the end of its data.
void ReadRest(CXStream& stream, std::string& data)
{
    const uint32_t flags = stream.GetFlags();
    // When the remaining size can be known, one read fetches everything, and the second resize
    // cuts the string to the bytes that arrived.
    if ((flags & CXStreamHasSize) && ((flags & CXStreamSizeIsLeft) || (flags & CXStreamHasPosition))) {
        const uint64_t left = stream.GetBytesLeft();
        data.resize(size_t(left));
        data.resize(size_t(stream.ReadBytes(data.data(), left)));
        return;
    }
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        const size_t at = data.size();
        data.resize(at + kChunk);
        const uint64_t got = stream.ReadBytes(data.data() + at, kChunk);
        data.resize(at + size_t(got));
        // A read shorter than the chunk counts as the end of the data.
        if (got < kChunk)
            return;
    }
}

} // namespace

void TagDatabaseFile::ReadTextFromMemory(TagContainer& handle, const char* text, uint64_t length, bool* utf8,
                                         bool keepDuplicateBlocks)
{
    // The old content goes in any case. The flag behind utf8 is only ever set to true, so the
    // caller must clear it beforehand.
    handle.Reset();
    const char* begin = text;
    const char* end = text + length;
    if (length >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
        if (utf8)
            *utf8 = true;
    }
    handle = TagContainer::MakeNew();
    TextReader reader(begin, end, keepDuplicateBlocks);
    reader.ReadTop(static_cast<TDBContainerTag*>(handle.GetChunk()));
}

void TagDatabaseFile::ReadText(TagContainer& handle, CXStream& stream, bool* utf8, bool keepDuplicateBlocks)
{
    handle.Reset();
    if (!stream.IsOpen())
        return;
    // Taken before ReadRest moves the position, as the seek at the end is relative to it.
    const int64_t start = stream.GetPosition();
    std::string data;
    ReadRest(stream, data);
    const char* begin = data.data();
    const char* end = begin + data.size();
    if (data.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
        if (utf8)
            *utf8 = true;
    }
    handle = TagContainer::MakeNew();
    TextReader reader(begin, end, keepDuplicateBlocks);
    reader.ReadTop(static_cast<TDBContainerTag*>(handle.GetChunk()));
    // A top-level '}' ends the container; the stream is left just after the
    // text that was read, where it can be.
    const int64_t consumed = reader.Position() - data.data();
    if (consumed < int64_t(data.size()) && (stream.GetFlags() & CXStreamCanSeek) && start >= 0)
        stream.Seek(start + consumed, 0);
}

void TagDatabaseFile::WriteText(const TagContainer& handle, CXStream& stream)
{
    // Without a container nothing is written, not even the byte order mark.
    if (!handle.GetChunk())
        return;
    std::string buffer;
    TextWriter writer(buffer, &stream);
    writer.WriteRoot(handle.GetChunk());
}

void TagDatabaseFile::WriteTextToString(const TagContainer& handle, std::string& text)
{
    // Clearing first means that an empty handle gives an empty string instead of the old text.
    text.clear();
    if (!handle.GetChunk())
        return;
    TextWriter writer(text, nullptr);
    writer.WriteRoot(handle.GetChunk());
}
