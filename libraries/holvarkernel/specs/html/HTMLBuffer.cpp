/*
 * Collects an HTML page in one growing byte buffer, of which only the first m_length bytes belong
 * to the page. The public appending methods all end in Append; AppendEscaped and SetParam first
 * pass their text through Escape, while the others add it as it is. LoadFromFile replaces the page
 * with a page file whose marks are filled from the parameters, so SetParam has to be called before
 * it. m_unchanged is set by Clear and at the start of LoadFromFile, and cleared by text appends
 * and by a fresh file read.
 */
#include "html/HTMLBuffer.h"

#include "files/HolvarAssetAccessor.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHeader = "<HTML><BODY>";

// Gives 0 to 15, or -1 for any other character. Results from 0 up are valid parameter indexes, as
// there are sixteen parameters, so callers need no further check.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

HTMLBuffer::HTMLBuffer(bool header)
{
    // Goes straight to Append, so a page holding only the header still counts as unchanged.
    if (header)
        Append(kHeader, std::strlen(kHeader));
}

HTMLBuffer::HTMLBuffer(const char* text)
{
    // A null text gives an empty page, which nevertheless counts as changed.
    if (text)
        Append(text, std::strlen(text));
    m_unchanged = false;
}

HTMLBuffer::~HTMLBuffer() = default;

void HTMLBuffer::Append(const void* bytes, uint64_t count)
{
    if (count == 0)
        return;
    // The vector's size serves as the capacity and m_length as the fill. Growing to twice the size
    // plus the new bytes keeps repeated appends cheap: 12 bytes into an empty buffer reserve 12,
    // and 5 more reserve 12 * 2 + 5 = 29. The source must not lie inside m_text, because the
    // resize can move it.
    if (m_text.size() < m_length + count)
        m_text.resize(m_text.size() * 2 + count);
    std::memcpy(m_text.data() + m_length, bytes, count);
    m_length += count;
}

void HTMLBuffer::Clear(bool header)
{
    // Only the length is reset. The storage, the parameters and the cached page file are all kept
    // for the next page.
    m_length = 0;
    m_unchanged = true;
    if (header)
        Append(kHeader, std::strlen(kHeader));
}

void HTMLBuffer::AppendText(const char* text)
{
    m_unchanged = false;
    if (text)
        Append(text, std::strlen(text));
}

void HTMLBuffer::AppendBytes(const void* bytes, uint64_t count)
{
    // Unlike AppendText, this leaves m_unchanged as it was.
    if (bytes)
        Append(bytes, count);
}

void HTMLBuffer::AppendFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(format, arguments);
    va_end(arguments);
}

void HTMLBuffer::AppendFormatV(const char* format, va_list arguments)
{
    m_unchanged = false;
    if (!format)
        return;
    char small[kFormatStackBytes];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and the original
    // remains for a second pass.
    va_copy(copy, arguments);
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0)
        return;
    // The returned length leaves out the NUL: 1023 characters still fit the stack buffer, 1024
    // take the second pass.
    if (uint64_t(needed) < sizeof small) {
        Append(small, uint64_t(needed));
        return;
    }
    if (uint64_t(needed) >= kFormatLimitBytes)
        return; // no buffer of the allowed sizes holds it
    std::vector<char> large(size_t(needed) + 1);
    va_copy(copy, arguments);
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    Append(large.data(), uint64_t(needed));
}

void HTMLBuffer::Escape(const char* text, uint64_t length, std::string& out)
{
    for (uint64_t i = 0; i < length; ++i) {
        const char c = text[i];
        switch (c) {
        case '\n':
            out += "<br>";
            // Skips the other half of a pair, so CR LF gives one break while LF LF gives two.
            if (i + 1 < length && text[i + 1] == '\r')
                ++i;
            break;
        case '\r':
            out += "<br>";
            if (i + 1 < length && text[i + 1] == '\n')
                ++i;
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

void HTMLBuffer::AppendEscaped(const char* text)
{
    // An empty text returns before the flag is touched, whereas AppendText clears it even for
    // null.
    if (!text || !*text)
        return;
    m_unchanged = false;
    std::string escaped;
    Escape(text, std::strlen(text), escaped);
    Append(escaped.data(), escaped.size());
}

void HTMLBuffer::SetParam(uint32_t index, const char* format, ...)
{
    if (index >= kParameterCount)
        return;
    std::string& param = m_params[index];
    // Emptied first, so a null format, a formatting error or a text over the limit leaves an empty
    // parameter and not the previous one.
    param.clear();
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    // With no buffer and size 0 this only measures the text.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0 && uint64_t(needed) < kFormatLimitBytes) {
        std::vector<char> text(size_t(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        Escape(text.data(), uint64_t(needed), param);
    }
    va_end(arguments);
}

const std::string& HTMLBuffer::GetParam(uint32_t index) const
{
    // A static string, so the reference returned for an index out of range stays valid.
    static const std::string none;
    return index < kParameterCount ? m_params[index] : none;
}

bool HTMLBuffer::LoadFromFile(HolvarAssetAccessor* accessor, const CXString& path)
{
    // Emptied before anything can fail, so each false return leaves an empty page.
    m_length = 0;
    m_unchanged = true;
    // The file is read again only for another accessor or path, or after a failed read; a file
    // changed on disk in the meantime is not noticed.
    if (!m_cached || accessor != m_cachedAccessor.Get() || path.View() != m_cachedPath.View()) {
        m_cachedBytes.clear();
        m_cached = false;
        m_cachedAccessor = CXAutoReference<HolvarAssetAccessor>::Share(accessor);
        m_cachedPath = path;
        std::unique_ptr<CXStream> stream = accessor ? accessor->OpenForReading(path, 0) : nullptr;
        const uint64_t size = stream ? stream->GetSize() : 0;
        // The size is checked before the buffer is allocated, and a short read counts as a
        // failure. An empty file is a valid, empty page.
        bool read = stream && size <= kMaxPageBytes;
        if (read) {
            m_cachedBytes.resize(size);
            read = size == 0 || stream->ReadBytes(m_cachedBytes.data(), size) == size;
        }
        if (!read) {
            m_cachedBytes.clear();
            VoskLog::LogToCurrent(3, CXString::Format("HTMLBuffer::LoadFromFile> unable to load '%s'", path.Text()).Text());
            return false;
        }
        m_cached = true;
        // Cleared only by a real read. A page filled from the cached bytes stays marked unchanged,
        // whatever the parameters are.
        m_unchanged = false;
    }
    const std::vector<char>& bytes = m_cachedBytes;
    // Each mark may stand for a long parameter: the filled page is measured
    // before anything is built.
    uint64_t filled = 0;
    // Must treat marks exactly as the building loop below does. For "a$1b" with parameter 1 set to
    // "xy" it counts 1 + 2 + 1 = 4. A '$' before a character that is no hexadecimal digit adds
    // nothing, and both bytes are dropped.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '$') {
            ++filled;
            continue;
        }
        if (i + 1 >= bytes.size())
            break;
        const int digit = HexDigit(bytes[i + 1]);
        if (digit >= 0)
            filled += m_params[digit].size();
        ++i;
    }
    if (filled > kMaxPageBytes) {
        VoskLog::LogToCurrent(
            3, CXString::Format("HTMLBuffer::LoadFromFile> '%s' would be %llu bytes with its parameters, more than %llu",
                                path.Text(), static_cast<unsigned long long>(filled),
                                static_cast<unsigned long long>(kMaxPageBytes))
                   .Text());
        // The cached bytes stay valid here, so a later call with shorter parameters can succeed
        // without reading the file.
        return false;
    }
    std::string page;
    page.reserve(size_t(filled));
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '$') {
            page += bytes[i];
            continue;
        }
        if (i + 1 >= bytes.size())
            break; // a final '$' is dropped
        const int digit = HexDigit(bytes[i + 1]);
        if (digit >= 0)
            page += m_params[digit];
        ++i; // the mark's second byte goes with it
    }
    Append(page.data(), page.size());
    return true;
}

Zel::PString HTMLBuffer::GetText() const
{
    if (m_length == 0)
        return Zel::PString("");
    // The search stops at m_length, because the storage behind it may hold bytes of an earlier,
    // longer page.
    const void* nul = std::memchr(m_text.data(), 0, m_length);
    const uint64_t length = nul ? uint64_t(static_cast<const char*>(nul) - m_text.data()) : m_length;
    return Zel::PString(m_text.data(), uint32_t(length));
}

std::unique_ptr<char[]> HTMLBuffer::CopyText(uint64_t& size) const
{
    // An empty page gives size 1, just the NUL. NUL bytes inside the page are copied along, where
    // GetText would stop at the first.
    size = m_length + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    if (m_length)
        std::memcpy(copy.get(), m_text.data(), m_length);
    copy[m_length] = 0;
    return copy;
}
