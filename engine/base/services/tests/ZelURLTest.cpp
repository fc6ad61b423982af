/*
 * Checks URL parsing, rebuilding, domain matching and escaping, mostly with tables that pair an
 * input with the expected text. The table checks print their input, so a failure names the row it
 * came from.
 */
#include "io/ZelURL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One input with the parts expected from it. A missing text part is an empty string and a missing
// port is 0.
struct ParseCase
{
    const char* text;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    uint16_t port;
    const char* path;
    const char* query;
    const char* rebuilt; // ToText of the result
};

TEST(ZelURL, ParseAndBuildTable)
{
    // The scheme comes out in lower case, and "!" parts user from password. The path loses its
    // leading slash, which ToText puts back even when the path is empty. After the first slash ":"
    // and "@" are ordinary characters, and only the first "?" splits, so "a:b@c?q?r" gives "a:b@c"
    // and "q?r". The malformed rows have a letter in the port, a password without "@", and a port
    // above 65535.
    const ParseCase cases[] = {
        {"HTTPS://example.com:8080/a/b?x=1", "https", "", "", "example.com", 8080, "a/b", "x=1",
         "https://example.com:8080/a/b?x=1"},
        {"driver!secret@example.com/p", "", "driver", "secret", "example.com", 0, "p", "",
         "driver!secret@example.com/p"},
        {"example.com", "", "", "", "example.com", 0, "", "", "example.com/"},
        {"http://u@h/", "http", "u", "", "h", 0, "", "", "http://u@h/"},
        {"h:99", "", "", "", "h", 99, "", "", "h:99/"},
        {"http://h/a:b@c?q?r", "http", "", "", "h", 0, "a:b@c", "q?r", "http://h/a:b@c?q?r"},
        // Malformed: every part empty.
        {"example.com:80a", "", "", "", "", 0, "", "", "/"},
        {"u!nopassword-end", "", "", "", "", 0, "", "", "/"},
        {"h:70000/x", "", "", "", "", 0, "", "", "/"},
    };
    for (const ParseCase& c : cases) {
        const Zel::URL url = Zel::URL::Parse(c.text);
        EXPECT_STREQ(url.scheme.Text(), c.scheme) << c.text;
        EXPECT_STREQ(url.user.Text(), c.user) << c.text;
        EXPECT_STREQ(url.password.Text(), c.password) << c.text;
        EXPECT_STREQ(url.host.Text(), c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_STREQ(url.path.Text(), c.path) << c.text;
        EXPECT_STREQ(url.query.Text(), c.query) << c.text;
        EXPECT_STREQ(url.ToText().Text(), c.rebuilt) << c.text;
    }
    // A null text must be accepted and give an empty result.
    EXPECT_TRUE(Zel::URL::Parse(nullptr).host.IsEmpty());
}

TEST(ZelURL, RequestTargetAndLogText)
{
    const Zel::URL url = Zel::URL::Parse("https://me!hunter2@example.com/api/v1?id=7");
    // The target is path and query with the slash restored; scheme, user, password and host stay
    // out of it.
    EXPECT_STREQ(url.GetRequestTarget().Text(), "/api/v1?id=7");
    EXPECT_STREQ(Zel::URL::Parse("example.com").GetRequestTarget().Text(), "/");
    EXPECT_STREQ(url.ToLogText().Text(), "https://me!***@example.com/api/v1?id=7");
    // Searches the whole text, so the password may not turn up in any other part either.
    EXPECT_EQ(std::string(url.ToLogText().Text()).find("hunter2"), std::string::npos);
}

TEST(ZelURL, IsInDomain)
{
    const Zel::URL url = Zel::URL::Parse("https://files.Example.org/x");
    // Matching ignores case and works on whole labels: "ample.org" is the end of "example.org" as
    // text but starts inside a label, so it fails. A domain longer than the host cannot match.
    const struct
    {
        const char* domain;
        bool in;
    } cases[] = {
        {"example.org", true}, {"EXAMPLE.ORG", true}, {"files.example.org", true},    {"org", true},
        {"ample.org", false},  {"le.org", false},     {"x.files.example.org", false}, {"other.example.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url.IsInDomain(c.domain), c.in) << c.domain;
}

TEST(ZelURL, EscapeTable)
{
    // Letters, digits and "-._~" stay as they are; other bytes become "%" and two lower-case hex
    // digits. The byte E9 must be read as unsigned, or its sign would spoil the digits.
    const struct
    {
        const char* text;
        const char* escaped;
    } cases[] = {
        {" ", "%20"},
        {"/", "%2f"},
        {"~", "~"},
        {"\xE9", "%e9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b=c&d", "a%2bb%3dc%26d"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Zel::URLEscape(c.text).Text(), c.escaped) << c.text;
    EXPECT_TRUE(Zel::URLEscape(nullptr).IsEmpty());
    // The zero in the middle would end a C string, so the length has to be passed along for the
    // last byte to be seen.
    const char bytes[3] = {'a', '\0', '\xFF'};
    EXPECT_STREQ(Zel::URLEscapeBytes(bytes, 3).Text(), "a%00%ff");
    EXPECT_TRUE(Zel::URLEscapeBytes(bytes, 0).IsEmpty());
    EXPECT_TRUE(Zel::URLEscapeBytes(nullptr, 3).IsEmpty());
}

} // namespace
