/*
 * Splits URL text into its parts and joins them again. Parse walks forward: FindDelimiter stops at
 * the next character that can end a part, and that character decides what the text before it was.
 * What follows the host's "/" goes to ParsePathAndQuery. Build writes the parts back for ToText
 * and ToLogText, and shares AppendPathAndQuery with GetRequestTarget. Neither direction escapes or
 * unescapes anything; URLEscape and URLEscapeBytes stand apart.
 */
#include "io/ZelURL.h"

#include "text/CXTextBuilder.h"
#include "text/CXTextCompare.h"

#include <cstring>

namespace Zel {

namespace {

const char* FindDelimiter(const char* p)
{
    // Stops at the terminating zero too, so the caller can always read the character it gets.
    while (*p && *p != '!' && *p != '/' && *p != ':' && *p != '@')
        ++p;
    return p;
}

CXString Range(const char* begin, const char* end)
{
    return CXString::InitFromRange(begin, end);
}

// "/path", then "?query" when there is one.
void AppendPathAndQuery(CXTextBuilder& text, const CXString& path, const CXString& query)
{
    text.AppendChar('/');
    text.AppendCXString(path);
    if (!query.IsEmpty()) {
        text.AppendChar('?');
        text.AppendCXString(query);
    }
}

// Step after a "/": the path up to "?", the query after it.
void ParsePathAndQuery(URL& url, const char* p)
{
    // Only the first "?" splits: "a?b?c" gives path "a" and query "b?c".
    const char* question = std::strchr(p, '?');
    if (question) {
        url.path = Range(p, question);
        url.query = CXString(question + 1);
    } else {
        url.path = CXString(p);
    }
}

bool IsUnreserved(uint8_t c)
{
    // Fixed ASCII ranges give the same answer in every locale, unlike isalnum.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

URL URL::Parse(const char* text)
{
    URL url;
    if (!text)
        text = "";
    const char* p = text;
    bool haveScheme = false;
    for (;;) {
        const char* d = FindDelimiter(p);
        if (*d == '\0') {
            url.host = CXString(p);
            return url;
        }
        if (*d == ':' && d[1] == '/' && d[2] == '/' && !haveScheme) {
            url.scheme = Range(p, d);
            url.scheme.ToLowerAscii();
            haveScheme = true;
            p = d + 3;
            continue;
        }
        // This colon ends a host, never a user name: "name:x@host" is malformed, because "x" is
        // neither a digit nor "/".
        if (*d == ':') {
            url.host = Range(p, d);
            const char* q = d + 1;
            uint32_t value = 0;
            while (*q >= '0' && *q <= '9') {
                // The value is at most 65535 before each step, so the largest result is 655359 and
                // cannot overflow.
                value = value * 10 + uint32_t(*q - '0');
                // A port beyond 16 bits is not a port: the text is malformed.
                if (value > 0xFFFF)
                    return URL();
                ++q;
            }
            // A colon without digits, as in "host:/a", gives port 0, which Build leaves out.
            url.port = uint16_t(value);
            if (*q == '\0')
                return url;
            if (*q != '/')
                return URL();
            ParsePathAndQuery(url, q + 1);
            return url;
        }
        const char* hostStart;
        if (*d == '!') {
            url.user = Range(p, d);
            // The password runs to the next "@", so it may itself hold "!", ":" or "/".
            const char* at = std::strchr(d + 1, '@');
            if (!at)
                return URL();
            url.password = Range(d + 1, at);
            hostStart = at + 1;
        } else if (*d == '@') {
            url.user = Range(p, d);
            hostStart = d + 1;
        } else {
            // "/": what came before it is the host.
            url.host = Range(p, d);
            ParsePathAndQuery(url, d + 1);
            return url;
        }
        const char* slash = std::strchr(hostStart, '/');
        if (!slash) {
            url.host = CXString(hostStart);
            return url;
        }
        url.host = Range(hostStart, slash);
        ParsePathAndQuery(url, slash + 1);
        return url;
    }
}

CXString URL::Build(bool maskPassword) const
{
    CXTextBuilder text;
    if (!scheme.IsEmpty()) {
        text.AppendCXString(scheme);
        text.AppendText("://");
    }
    if (!user.IsEmpty()) {
        text.AppendCXString(user);
        if (!password.IsEmpty()) {
            text.AppendChar('!');
            if (maskPassword)
                text.AppendText("***");
            else
                text.AppendCXString(password);
        }
        text.AppendChar('@');
    }
    text.AppendCXString(host);
    if (port != 0)
        text.AppendFormat(":%u", unsigned(port));
    // The "/" is written even for an empty path, so the text "host" comes back as "host/".
    AppendPathAndQuery(text, path, query);
    return text.ToCXString();
}

CXString URL::ToText() const
{
    return Build(false);
}

CXString URL::ToLogText() const
{
    return Build(true);
}

CXString URL::GetRequestTarget() const
{
    CXTextBuilder text;
    AppendPathAndQuery(text, path, query);
    return text.ToCXString();
}

bool URL::IsInDomain(const char* domain) const
{
    if (!domain)
        domain = "";
    const uint64_t hostLength = host.Length();
    const uint64_t domainLength = std::strlen(domain);
    if (domainLength > hostLength)
        return false;
    const char* tail = host.Text() + (hostLength - domainLength);
    if (!CXTextEqualsNoCase(tail, domain))
        return false;
    // The dot keeps partial names out: for the domain "b.c", "a.b.c" matches and "ab.c" does not.
    // Equal lengths are tested first, because tail[-1] would then lie before the text.
    return domainLength == hostLength || tail[-1] == '.';
}

CXString URLEscapeBytes(const void* bytes, uint64_t length)
{
    if (!bytes || length == 0)
        return CXString();
    static const char kHex[] = "0123456789abcdef";
    // Read as unsigned, since a negative char would give a negative index into kHex.
    const auto* p = static_cast<const uint8_t*>(bytes);
    CXTextBuilder text;
    for (uint64_t i = 0; i < length; ++i) {
        if (IsUnreserved(p[i])) {
            text.AppendChar(char(p[i]));
        } else {
            // High four bits first: a space, 0x20, becomes "%20" and 0xE9 becomes "%e9".
            const char escaped[3] = {'%', kHex[p[i] >> 4], kHex[p[i] & 15]};
            text.AppendBytes(escaped, 3);
        }
    }
    return text.ToCXString();
}

CXString URLEscape(const char* text)
{
    if (!text)
        return CXString();
    return URLEscapeBytes(text, std::strlen(text));
}

} // namespace Zel
