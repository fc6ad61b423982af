/*
 * Splits URL text into fixed-size character fields and joins those fields back into text. Parse
 * clears the record first, then walks the text once from left to right, so an absent part stays
 * empty and an absent port stays 0. The formatting calls rely on those empty values to leave parts
 * out, and InheritFrom uses them to decide what to take from a base. Text too long for its field
 * is cut without any report, so a long URL may not format back to what was parsed.
 */
#include "net/CXURL.h"

#include "text/CXTextBuilder.h"
#include "text/CXTextCompare.h"
#include "text/ZelPString.h"

#include <cstring>

namespace {

// Copies [begin, end) into a field of n bytes, cut to n - 1.
template <size_t N>
void CopyField(char (&field)[N], const char* begin, const char* end)
{
    size_t length = size_t(end - begin);
    if (length > N - 1)
        length = N - 1;
    if (length > 0)
        std::memcpy(field, begin, length);
    field[length] = '\0';
}

template <size_t N>
void CopyField(char (&field)[N], const char* text)
{
    CopyField(field, text, text + std::strlen(text));
}

// Returns the first character found in stops, or the terminator when there is none, so callers can
// always dereference the result.
const char* ScanTo(const char* p, const char* stops)
{
    while (*p && !std::strchr(stops, *p))
        ++p;
    return p;
}

Zel::PString ToPString(CXTextBuilder& builder)
{
    return Zel::PString(builder.Text(), uint32_t(builder.Length()));
}

} // namespace

void CXURL::Clear()
{
    // Only the first byte of each field is reset; older bytes may remain behind it, so records
    // must be compared as strings, not as memory.
    scheme[0] = user[0] = password[0] = host[0] = path[0] = query[0] = '\0';
    port = 0;
}

void CXURL::Parse(const char* text)
{
    Clear();
    if (!text || !*text)
        return;
    const char* scanStart = text;
    const char* stop = ScanTo(scanStart, ":@/");
    // A colon alone is not a scheme: "localhost:80" fails this test and is read as host and port.
    if (stop[0] == ':' && stop[1] == '/' && stop[2] == '/') {
        CopyField(scheme, text, stop);
        scanStart = stop + 3;
        stop = ScanTo(scanStart, ":@/");
    }

    const char* hostStart = scanStart;
    if (*stop == ':' || *stop == '@') {
        // A slash met before any "@" means there is no user part, so "host:80/a@b" keeps its "@"
        // in the path.
        const char* at = ScanTo(stop, "@/");
        if (*at == '@') {
            CopyField(user, scanStart, stop);
            if (*stop == ':') {
                const char* end = ScanTo(stop + 1, "/:@");
                if (*end == '@') {
                    CopyField(password, stop + 1, end);
                    hostStart = end + 1;
                    stop = ScanTo(hostStart, ":/");
                } else {
                    hostStart = stop + 1;
                    stop = ScanTo(hostStart, "/:@");
                }
            } else {
                hostStart = stop + 1;
                stop = ScanTo(hostStart, "/:@");
            }
        }
    }

    CopyField(host, hostStart, stop);
    const char* rest = stop;
    if (*stop == ':') {
        rest = stop + 1;
        int64_t value = 0;
        while (*rest >= '0' && *rest <= '9') {
            // Keeps the number in range; any real port has long stopped growing.
            if (value < 0x7FFFFFFF / 10)
                value = value * 10 + (*rest - '0');
            ++rest;
        }
        port = int32_t(value);
    }
    const char* question = std::strchr(rest, '?');
    if (question) {
        CopyField(path, rest, question);
        // Copied from the question mark itself, so "/a?x=1" gives "/a" and "?x=1", and the two can
        // be joined without a separator.
        CopyField(query, question);
    } else {
        CopyField(path, rest);
    }
}

Zel::PString CXURL::FormatWith(const char* shownPassword) const
{
    CXTextBuilder text;
    text.AppendFormat("%s://", scheme[0] ? scheme : "http");
    if (user[0]) {
        // An empty password drops the colon too, giving "user@" rather than "user:@".
        if (shownPassword[0])
            text.AppendFormat("%s:%s@", user, shownPassword);
        else
            text.AppendFormat("%s@", user);
    }
    if (port != 0)
        text.AppendFormat("%s:%d%s", host, port, path);
    else
        text.AppendFormat("%s%s", host, path);
    if (query[0])
        text.AppendText(query);
    return ToPString(text);
}

Zel::PString CXURL::Format() const
{
    return FormatWith(password);
}

Zel::PString CXURL::FormatForLog() const
{
    return FormatWith(password[0] ? "***" : "");
}

bool CXURL::Equals(const CXURL& other) const
{
    return CXTextEqualsNoCase(scheme, other.scheme) && CXTextEqualsNoCase(user, other.user) &&
           CXTextEqualsNoCase(host, other.host) && std::strcmp(password, other.password) == 0 && port == other.port &&
           std::strcmp(path, other.path) == 0 && std::strcmp(query, other.query) == 0;
}

int32_t CXURL::GetDefaultPort() const
{
    if (port != 0)
        return port;
    if (CXTextEqualsNoCase(scheme, "https"))
        return 443;
    if (CXTextEqualsNoCase(scheme, "ftp"))
        return 21;
    return 80;
}

void CXURL::InheritFrom(const CXURL& base)
{
    if (!scheme[0])
        CopyField(scheme, base.scheme);
    // User, password and port belong to the host, so they are replaced together, and only when the
    // host is missing.
    if (!host[0]) {
        CopyField(user, base.user);
        CopyField(password, base.password);
        CopyField(host, base.host);
        port = base.port;
    }
}

void CXURL::SetPath(const char* text)
{
    CopyField(path, text ? text : "");
}

void CXURL::CopyServerPart(CXURL& out) const
{
    // out may be this record itself; then the copy is skipped and its own path and query are
    // cleared.
    if (&out != this)
        out = *this;
    out.path[0] = '\0';
    out.query[0] = '\0';
}

Zel::PString CXURL::GetFileName() const
{
    const char* slash = std::strrchr(path, '/');
    return Zel::PString(slash ? slash + 1 : path);
}

Zel::PString CXURL::GetPathAndQuery() const
{
    CXTextBuilder text;
    text.AppendText(path);
    text.AppendText(query);
    return ToPString(text);
}
