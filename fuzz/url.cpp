// URL records: the kernel's fixed record and the engine's URL parse their own
// text form back to the same parts, and the log forms never show a password.

#include "FuzzSupport.h"
#include "io/ZelURL.h"
#include "net/CXURL.h"
#include "text/ZelPString.h"

#include <cstring>
#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Neither form has escapes: only parts free of their delimiters (and, in the
    // fixed record, not cut to fit) can read back.
    const auto free = [](const char* part, const char* delimiters) { return !std::strpbrk(part, delimiters); };
    const auto fits = [](const char* part, size_t capacity) { return std::strlen(part) + 1 < capacity; };
    CXURL record;
    record.Parse(text.c_str());
    if (record.IsValid() && free(record.scheme, ":/@?") && free(record.user, ":/@?") &&
        free(record.password, ":/@?") && free(record.host, ":/@?") && fits(record.scheme, sizeof record.scheme) &&
        fits(record.user, sizeof record.user) && fits(record.password, sizeof record.password) &&
        fits(record.host, sizeof record.host) && fits(record.path, sizeof record.path) &&
        fits(record.query, sizeof record.query) && (record.user[0] != '\0' || record.password[0] == '\0') &&
        (record.path[0] == '/' || (record.path[0] == '\0' && record.query[0] == '\0')) && record.port >= 0) {
        const Zel::PString formatted = record.Format();
        CXURL again;
        again.Parse(formatted.TextOrEmpty());
        VFUZZ_CHECK(again.Equals(record));
        VFUZZ_CHECK(std::strcmp(again.Format().TextOrEmpty(), formatted.TextOrEmpty()) == 0);
        if (record.password[0] != '\0')
            VFUZZ_CHECK(std::strstr(record.FormatForLog().TextOrEmpty(), ":***@") != nullptr);
    }

    const Zel::URL url = Zel::URL::Parse(text.c_str());
    const auto plain = [](const CXString& part, const char* delimiters) {
        return std::strpbrk(part.Text() ? part.Text() : "", delimiters) == nullptr;
    };
    if (!url.host.IsEmpty() && plain(url.host, "!@:/?") && plain(url.user, "!@:/") && plain(url.password, "@/") &&
        (!url.user.IsEmpty() || url.password.IsEmpty()) &&
        plain(url.scheme, ":/!@")) {
        const CXString written = url.ToText();
        const Zel::URL back = Zel::URL::Parse(written.Text());
        VFUZZ_CHECK(back.scheme == url.scheme && back.host == url.host && back.port == url.port);
        VFUZZ_CHECK(back.user == url.user && back.password == url.password);
        VFUZZ_CHECK(back.path == url.path && back.query == url.query);
        VFUZZ_CHECK(back.ToText() == written);
    }
    return 0;
}
