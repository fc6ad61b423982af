#pragma once

#include "text/CXString.h"

#include <cstdint>

namespace Zel {

// A URL split into kernel strings of any length. Text form:
// [scheme "://"] [user ["!" password] "@"] host [":" port] "/" path ["?" query]
// (user and password are separated by "!"). The scheme is lower-cased, the
// path has no leading "/" and the query no "?".
class URL
{
public:
    // A malformed text gives every part empty and port 0; a null text counts
    // as empty. Callers test the result by its empty host.
    static URL Parse(const char* text);

    CXString ToText() const;
    // As ToText, with a password written as "***": for log lines.
    CXString ToLogText() const;
    // "/" path ["?" query].
    CXString GetRequestTarget() const;
    // The host is the domain or ends with "." and the domain, ignoring ASCII case.
    bool IsInDomain(const char* domain) const;

    CXString scheme;
    CXString host;
    uint16_t port = 0;
    CXString user;
    CXString password;
    CXString path;
    CXString query;

private:
    CXString Build(bool maskPassword) const;
};

// A-Z, a-z, 0-9, "-", ".", "_" and "~" stay; every other byte becomes "%"
// and two lower-case hex digits.
CXString URLEscape(const char* text);
CXString URLEscapeBytes(const void* bytes, uint64_t length);

} // namespace Zel
