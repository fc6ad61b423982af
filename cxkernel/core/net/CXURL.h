#pragma once

#include <cstdint>

namespace Zel {
class PString;
}

// The kernel's fixed-size URL record. Every text field is NUL-terminated and
// cut to fit its array. The path keeps its leading "/", the query its "?".
class CXURL
{
public:
    CXURL() { Clear(); }

    void Clear();
    // A null or empty text leaves every field empty.
    void Parse(const char* text);
    // scheme "://" [user [":" password] "@"] host [":" port] path query; an
    // empty scheme is written as "http".
    Zel::PString Format() const;
    // As Format, with a password written as "***": for log lines.
    Zel::PString FormatForLog() const;

    // Scheme, user and host ignore ASCII case; the rest compares exactly.
    bool Equals(const CXURL& other) const;
    bool NotEquals(const CXURL& other) const { return !Equals(other); }
    bool IsValid() const { return scheme[0] != '\0' && host[0] != '\0'; }
    // The port when given, else 443 for https, 21 for ftp, 80 otherwise.
    int32_t GetDefaultPort() const;
    // A missing scheme comes from the base, a missing host with the base's
    // user, password and port.
    void InheritFrom(const CXURL& base);
    void SetPath(const char* text);
    void CopyServerPart(CXURL& out) const;
    Zel::PString GetFileName() const;
    Zel::PString GetPathAndQuery() const;

    char scheme[32];
    char user[64];
    char password[64];
    char host[128];
    int32_t port;
    char path[256];
    char query[512];

private:
    Zel::PString FormatWith(const char* shownPassword) const;
};
