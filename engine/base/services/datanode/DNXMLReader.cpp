/*
 * Parses XML from a seekable stream straight into a tree of nodes, by recursive descent. Each
 * grammar rule is a method that returns true after consuming its text, or false after putting the
 * stream back where it began, so callers can try alternatives in turn at one position. DNXMLRead
 * starts the reader, ReadDocument handles the parts around the document element, and Element and
 * Content call each other for nested elements. An element becomes a folder entry keyed by its
 * name, and text becomes an entry without a key.
 */
#include "datanode/DNXMLReader.h"

#include "streams/CXStream.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "text/CXUTF8.h"
#include "system/VoskLog.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

#include <cstdio>
#include <string_view>

namespace {

bool IsSpaceChar(uint32_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStartChar(uint32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(uint32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsLetter(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(uint32_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StartsWithXmlNoCase(std::string_view name)
{
    // The size test keeps the three reads in range. Setting bit 0x20 lowers ASCII letters, so
    // "XML", "xml" and "Xmlns" match alike.
    if (name.size() < 3)
        return false;
    return (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' && (name[2] | 0x20) == 'l';
}

bool AnyButQuote(uint32_t c, uint32_t quote)
{
    return c != quote;
}

bool AttributeChar(uint32_t c, uint32_t quote)
{
    return c != quote && c != '<' && c != '&';
}

bool PubidChar(uint32_t c, uint32_t quote)
{
    // The apostrophe is legal only between double quotes. The double quote is missing from the
    // list below, so it is refused as content.
    if (c == '\'')
        return quote != '\'';
    if (c == ' ' || c == '\r' || c == '\n' || IsLetter(c) || IsDigit(c))
        return true;
    for (const char* p = "-()+,./:=?;!*#@$_%"; *p; ++p)
        if (c == uint32_t(*p))
            return true;
    return false;
}

bool VersionChar(uint32_t c, uint32_t quote)
{
    return c != quote && (IsDigit(c) || c == '.');
}

bool IsCharDataChar(uint32_t c)
{
    return c != '<' && c != '&';
}

bool EncodingChar(uint32_t c, uint32_t quote)
{
    return c != quote && (IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-');
}

} // namespace

int64_t DNXMLReader::Tell() const
{
    return m_stream.GetPosition();
}

void DNXMLReader::Restore(int64_t position)
{
    // Expects a position obtained from Tell.
    m_stream.Seek(position, 0);
}

bool DNXMLReader::ReadChar(uint32_t& codePoint)
{
    if (m_stream.GetError() != CXResultOK)
        return false;
    const int64_t start = Tell();
    uint8_t bytes[8];
    if (m_stream.ReadBytes(bytes, 1) != 1) {
        Restore(start);
        return false;
    }
    uint32_t length = 1;
    CXUTF8LeadLength(bytes[0], length);
    // The bound is tested before the read, so at most 5 more bytes follow the first into the
    // 8-byte buffer. A character cut short by the end of the stream counts as unread.
    if (length > 6 || (length > 1 && m_stream.ReadBytes(bytes + 1, length - 1) != length - 1)) {
        Restore(start);
        return false;
    }
    uint32_t used = 0;
    // The decoder must use exactly as many bytes as were read for the character; otherwise it is
    // refused and the stream goes back.
    if (!CXDecodeUTF8Char(bytes, length, codePoint, used) || used != length) {
        Restore(start);
        return false;
    }
    return true;
}

bool DNXMLReader::ReadCharIf(bool (*accepted)(uint32_t), uint32_t& codePoint)
{
    const int64_t start = Tell();
    if (!ReadChar(codePoint))
        return false;
    // A refused character is put back but stays in codePoint, so callers may use that value only
    // after true.
    if (!accepted(codePoint)) {
        Restore(start);
        return false;
    }
    return true;
}

bool DNXMLReader::Literal(const char* text)
{
    const int64_t start = Tell();
    for (const char* p = text; *p; ++p) {
        uint32_t c;
        // Compares a whole code point with one byte of the text, so the text must be ASCII.
        if (!ReadChar(c) || c != uint8_t(*p)) {
            Restore(start);
            return false;
        }
    }
    return true;
}

bool DNXMLReader::Space()
{
    bool any = false;
    uint32_t c;
    while (ReadCharIf(&IsSpaceChar, c))
        any = true;
    return any;
}

bool DNXMLReader::Eq()
{
    const int64_t start = Tell();
    Space();
    if (!Literal("=")) {
        Restore(start);
        return false;
    }
    Space();
    return true;
}

bool DNXMLReader::Name(CXTextBuilder& name)
{
    name.Clear();
    uint32_t c;
    // On failure the name is empty and the stream hasn't moved.
    if (!ReadCharIf(&IsNameStartChar, c))
        return false;
    name.AppendUTF8(c);
    while (ReadCharIf(&IsNameChar, c))
        name.AppendUTF8(c);
    return true;
}

bool DNXMLReader::Quoted(CXTextBuilder& text, bool (*allowed)(uint32_t, uint32_t))
{
    text.Clear();
    const int64_t start = Tell();
    uint32_t quote;
    if (!ReadChar(quote) || (quote != '"' && quote != '\'')) {
        Restore(start);
        return false;
    }
    for (;;) {
        uint32_t c;
        if (!ReadChar(c)) {
            Restore(start);
            return false;
        }
        // The closing quote is looked for before the filter runs, because the filters refuse it as
        // content. After a failure the builder may hold part of the text.
        if (c == quote)
            return true;
        if (!allowed(c, quote)) {
            Restore(start);
            return false;
        }
        text.AppendUTF8(c);
    }
}

bool DNXMLReader::XMLDecl()
{
    const int64_t start = Tell();
    CXTextBuilder text;
    if (!Literal("<?xml") || !Space() || !Literal("version") || !Eq() || !Quoted(text, &VersionChar)) {
        Restore(start);
        return false;
    }
    // "1." and one or more digits.
    const std::string_view version = text.View();
    // The view points into the builder that the encoding step reuses, so the version has to be
    // judged first. "1.0" passes; "1." and "2.0" don't.
    bool versionOK = version.size() > 2 && version.substr(0, 2) == "1.";
    for (size_t i = 2; versionOK && i < version.size(); ++i)
        versionOK = IsDigit(uint8_t(version[i]));
    if (!versionOK) {
        Restore(start);
        return false;
    }
    // The encoding is optional: if any part of it fails, the stream returns to before its leading
    // space and the declaration must close there.
    const int64_t beforeEncoding = Tell();
    if (!(Space() && Literal("encoding") && Eq() && Quoted(text, &EncodingChar) && !text.IsEmpty() &&
          IsLetter(uint8_t(text.Data()[0]))))
        Restore(beforeEncoding);
    Space();
    if (!Literal("?>")) {
        Restore(start);
        return false;
    }
    return true;
}

bool DNXMLReader::Comment()
{
    const int64_t start = Tell();
    if (!Literal("<!--"))
        return false;
    for (;;) {
        uint32_t c;
        if (!ReadChar(c))
            break;
        // A single "-" is ordinary content: in "a-b" the second match fails and consumes nothing.
        if (c != '-' || !Literal("-"))
            continue;
        // "--" ends the comment and must be followed by ">".
        if (Literal(">"))
            return true;
        break;
    }
    Restore(start);
    return false;
}

bool DNXMLReader::ProcessingInstruction()
{
    const int64_t start = Tell();
    CXTextBuilder target;
    if (!Literal("<?") || !Name(target)) {
        Restore(start);
        return false;
    }
    const std::string_view t = target.View();
    // Only the exact target "xml", in any case, is refused; "xml-stylesheet" is accepted.
    if (t.size() == 3 && StartsWithXmlNoCase(t)) {
        Restore(start);
        return false;
    }
    if (Literal("?>"))
        return true;
    if (Space()) {
        for (;;) {
            uint32_t c;
            if (!ReadChar(c))
                break;
            if (c == '?' && Literal(">"))
                return true;
        }
    }
    Restore(start);
    return false;
}

bool DNXMLReader::Misc()
{
    // Each success consumes at least one character, since Space fails when it finds none. The
    // loops in ReadDocument rely on this to end.
    return Comment() || ProcessingInstruction() || Space();
}

bool DNXMLReader::ExternalId()
{
    const int64_t start = Tell();
    CXTextBuilder literal;
    if (Literal("SYSTEM")) {
        if (Space() && Quoted(literal, &AnyButQuote))
            return true;
    } else if (Literal("PUBLIC")) {
        // The public form needs both literals, with space between them. They are checked and then
        // dropped.
        if (Space() && Quoted(literal, &PubidChar) && Space() && Quoted(literal, &AnyButQuote))
            return true;
    }
    Restore(start);
    return false;
}

bool DNXMLReader::DoctypeDecl()
{
    const int64_t start = Tell();
    CXTextBuilder name;
    if (!Literal("<!DOCTYPE") || !Space() || !Name(name)) {
        Restore(start);
        return false;
    }
    const int64_t beforeId = Tell();
    // The identifier is optional: "<!DOCTYPE a>" gets back to just after the name and goes on to
    // the ">".
    if (!(Space() && ExternalId()))
        Restore(beforeId);
    Space();
    // An internal subset ("[") is not read, so the declaration fails.
    if (!Literal(">")) {
        Restore(start);
        return false;
    }
    return true;
}

void DNXMLReader::FlushText(DNValue* folder, CXTextBuilder& text)
{
    if (text.IsEmpty())
        return;
    // No key is set here, and Element relies on that to tell text from child elements.
    folder->Append()->SetValueData(DNData::FromString(text.ToCXString()));
    text.Clear();
}

bool DNXMLReader::Attribute(DNValue* element)
{
    const int64_t start = Tell();
    CXTextBuilder name;
    CXTextBuilder value;
    if (!Name(name) || !Eq() || !Quoted(value, &AttributeChar)) {
        Restore(start);
        return false;
    }
    // Attributes share one folder under this key, made by the first of them. The element isn't
    // attached to its parent yet, so a tag that fails later leaves no trace in the parent.
    DNValueHandle attributes = element->FindOrAppend(DNData::FromText("xml.attributes"))->GetFolder();
    attributes->SetChild(DNData::FromString(name.ToCXString()), DNData::FromString(value.ToCXString()));
    return true;
}

bool DNXMLReader::CharData(CXTextBuilder& text, bool& fatal)
{
    bool any = false;
    uint32_t c;
    while (ReadCharIf(&IsCharDataChar, c)) {
        // A "]" that doesn't start "]]>" is plain text: when the match fails, Literal puts back
        // what it read and the "]" is appended below.
        if (c == ']' && Literal("]>")) {
            // "]]>" may only end a CDATA section; the stream goes back to it.
            Restore(Tell() - 3);
            fatal = true;
            return any;
        }
        text.AppendUTF8(c);
        any = true;
    }
    return any;
}

bool DNXMLReader::EntityReference(CXTextBuilder& text)
{
    const int64_t start = Tell();
    CXTextBuilder name;
    // "&#65;" fails here because "#" can't start a name, which leaves it for CharacterReference.
    if (!Literal("&") || !Name(name) || !Literal(";")) {
        Restore(start);
        return false;
    }
    const std::string_view n = name.View();
    if (n == "lt")
        text.AppendChar('<');
    else if (n == "gt")
        text.AppendChar('>');
    else if (n == "amp")
        text.AppendChar('&');
    else if (n == "apos")
        text.AppendChar('\'');
    else if (n == "quot")
        text.AppendChar('"');
    // Any other entity is consumed and adds nothing.
    return true;
}

bool DNXMLReader::CharacterReference(CXTextBuilder& text)
{
    const int64_t start = Tell();
    if (!Literal("&#"))
        return false;
    const bool hex = Literal("x");
    CXTextBuilder digits;
    uint64_t value = 0;
    uint32_t c;
    while (ReadCharIf(hex ? &IsHexDigit : &IsDigit, c)) {
        // Hex digits are lowered to match the output of "%llx" below: "4A" is kept as "4a", and
        // its value 74 prints as "4a".
        digits.AppendChar(char(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
        const uint64_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // Accumulation stops once the value passes the last code point, so a long run of digits
        // can't overflow it, and the value stays too large to be accepted.
        if (value <= 0x10FFFF)
            value = value * (hex ? 16 : 10) + digit;
    }
    // Canonical digits only: the value printed back gives the same text.
    char canonical[24];
    std::snprintf(canonical, sizeof canonical, hex ? "%llx" : "%llu", static_cast<unsigned long long>(value));
    // "65" prints back as "65" and passes; "065" also prints as "65" and is refused. Surrogates
    // D800 to DFFF are refused too.
    const bool valid =
        !digits.IsEmpty() && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) && digits.View() == canonical;
    if (!valid || !Literal(";")) {
        Restore(start);
        return false;
    }
    text.AppendUTF8(uint32_t(value));
    return true;
}

bool DNXMLReader::CDataSection(CXTextBuilder& text)
{
    const int64_t start = Tell();
    if (!Literal("<![CDATA["))
        return false;
    // Collected apart from the caller's text, so a section that is never closed adds nothing to
    // it.
    CXTextBuilder section;
    for (;;) {
        uint32_t c;
        if (!ReadChar(c)) {
            Restore(start);
            return false;
        }
        // In "]]]>" the first "]" becomes content and the remaining three characters close the
        // section.
        if (c == ']' && Literal("]>")) {
            text.AppendBuilder(section);
            return true;
        }
        section.AppendUTF8(c);
    }
}

bool DNXMLReader::Content(DNValue* element, uint32_t depth)
{
    // Gathers text across references, CDATA sections, comments and instructions, so "a&lt;b"
    // becomes one entry "a<b". A child element splits it, and white space between children counts
    // as text.
    CXTextBuilder text;
    for (;;) {
        bool fatal = false;
        CharData(text, fatal);
        if (fatal)
            return false;
        if (Element(element, text, depth) || EntityReference(text) || CharacterReference(text) || CDataSection(text) ||
            ProcessingInstruction() || Comment())
            continue;
        // Reached at an end tag, but also at anything unreadable. Both return true, and the
        // calling Element tells them apart by asking for "</".
        break;
    }
    FlushText(element, text);
    return true;
}

bool DNXMLReader::Element(DNValue* parent, CXTextBuilder& pendingText, uint32_t depth)
{
    const int64_t start = Tell();
    CXTextBuilder name;
    if (!Literal("<") || !Name(name)) {
        Restore(start);
        return false;
    }
    // Limits the recursion through Content, and so the use of the stack. The flag outlives the
    // failure so that DNXMLRead can name the cause.
    if (depth >= kMaxDepth) {
        m_tooDeep = true;
        Restore(start);
        return false;
    }
    DNValueHandle element = parent->CreateFolder();
    for (;;) {
        const int64_t before = Tell();
        // An attribute needs space before it. When none follows, that space is given back and the
        // Space call after the loop takes it.
        if (Space() && Attribute(element.Get()))
            continue;
        Restore(before);
        break;
    }
    Space();
    bool read = false;
    if (Literal("/>")) {
        read = true;
    } else if (Literal(">") && Content(element.Get(), depth + 1) && Literal("</")) {
        CXTextBuilder endName;
        // The end tag must repeat the start tag's name exactly, including case.
        read = Name(endName) && endName.View() == name.View();
        if (read) {
            Space();
            read = Literal(">");
        }
    }
    if (!read || StartsWithXmlNoCase(name.View())) {
        Restore(start);
        return false;
    }
    // The parent's text before this element goes in first, which keeps document order. Waiting
    // until the element has been read leaves that text with the parent's Content if it fails.
    FlushText(parent, pendingText);
    // An element with nothing but text is replaced by the text's data node: "<a>t</a>" stores "t"
    // under "a". With an attribute there are two entries, and with a single child element the
    // entry has a key, so both stay folders.
    if (element->Count() == 1) {
        DNIteratorHandle only = element->Begin();
        if (only->GetKey()->GetKind() == DNKindEmpty)
            element = only->GetValue();
    }
    // Append rather than a search by key, so siblings with the same name each keep their own
    // entry.
    DNIteratorHandle it = parent->Append();
    it->SetValue(element);
    it->SetKeyData(DNData::FromString(name.ToCXString()));
    return true;
}

bool DNXMLReader::ReadDocument(DNValue* root)
{
    (void)m_mode;
    // The result is ignored because the declaration is optional. A malformed one still fails the
    // document: ProcessingInstruction refuses the target "xml", and Element then finds "?" where a
    // name should start.
    XMLDecl();
    while (Misc()) {
    }
    if (DoctypeDecl())
        while (Misc()) {
        }
    CXTextBuilder text;
    if (!Element(root, text, 0))
        return false;
    while (Misc()) {
    }
    return true;
}

CXResult DNXMLRead(CXResult& result, DNValueHandle& root, CXStream& stream)
{
    root = DNValueHandle::Adopt(new DNMemoryValue());
    const char* problem = nullptr;
    // Each rule that fails seeks back, so a stream that can't seek is turned away before anything
    // is read.
    if ((stream.GetFlags() & CXStreamCanSeek) == 0) {
        problem = "the stream cannot seek";
    } else {
        DNXMLReader reader(stream);
        if (!reader.ReadDocument(root.Get()))
            problem = reader.TooDeep() ? "elements nest too deep" : "the document element could not be read";
    }
    if (!problem) {
        result = CXResultOK;
        return result;
    }
    // On failure the caller gets a fresh, empty folder rather than null.
    root = DNValueHandle::Adopt(new DNMemoryValue());
    char line[200];
    // Element goes back to its start when it fails, so the byte reported is normally where the
    // document element begins, not where the mistake lies inside it.
    std::snprintf(line, sizeof line, "DNXMLRead> malformed XML document at byte %lld: %s",
                  static_cast<long long>(stream.GetPosition()), problem);
    VoskLog::LogToCurrent(3, line);
    result = CXResultBadFormat;
    return result;
}
