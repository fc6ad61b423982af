#include "net/CXURL.h"
#include "text/ZelPString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase
{
    const char* text;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int32_t port;
    const char* path;
    const char* query;
};

TEST(CXURL, ParseTable)
{
    const ParseCase cases[] = {
        {"http://u:p@h:8080/a/b?x=1", "http", "u", "p", "h", 8080, "/a/b", "?x=1"},
        {"h:81/p@x", "", "", "", "h", 81, "/p@x", ""},
        {"user@host", "", "user", "", "host", 0, "", ""},
        {"https://example.com", "https", "", "", "example.com", 0, "", ""},
        {"host:80ab", "", "", "", "host", 80, "ab", ""},
        {"ftp://anon@files.example/pub/x.zip", "ftp", "anon", "", "files.example", 0, "/pub/x.zip", ""},
        {"http://h/a?b?c", "http", "", "", "h", 0, "/a", "?b?c"},
        {"/only/a/path", "", "", "", "", 0, "/only/a/path", ""},
        {"", "", "", "", "", 0, "", ""},
    };
    for (const ParseCase& c : cases) {
        CXURL url;
        url.Parse(c.text);
        EXPECT_STREQ(url.scheme, c.scheme) << c.text;
        EXPECT_STREQ(url.user, c.user) << c.text;
        EXPECT_STREQ(url.password, c.password) << c.text;
        EXPECT_STREQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_STREQ(url.path, c.path) << c.text;
        EXPECT_STREQ(url.query, c.query) << c.text;
    }
    CXURL url;
    url.Parse("http://h/x");
    url.Parse(nullptr);
    EXPECT_STREQ(url.host, "");
    EXPECT_STREQ(url.path, "");
}

TEST(CXURL, FieldsAreCutToTheirWidths)
{
    const std::string scheme(40, 's');
    const std::string host(200, 'h');
    const std::string path = "/" + std::string(300, 'p');
    CXURL url;
    url.Parse((scheme + "://" + host + path).c_str());
    EXPECT_EQ(std::string(url.scheme), std::string(31, 's'));
    EXPECT_EQ(std::string(url.host), std::string(127, 'h'));
    EXPECT_EQ(std::string(url.path).size(), 255u);
    url.SetPath(path.c_str());
    EXPECT_EQ(std::string(url.path), path.substr(0, 255));
}

TEST(CXURL, FormatBuildsTheTextBack)
{
    const struct
    {
        const char* text;
        const char* formatted;
    } cases[] = {
        {"http://u:p@h:8080/a/b?x=1", "http://u:p@h:8080/a/b?x=1"},
        {"user@host", "http://user@host"},
        {"h:81/p@x", "http://h:81/p@x"},
        {"", "http://"},
    };
    for (const auto& c : cases) {
        CXURL url;
        url.Parse(c.text);
        EXPECT_STREQ(url.Format().TextOrEmpty(), c.formatted) << c.text;
    }
}

TEST(CXURL, LogFormMasksThePassword)
{
    CXURL url;
    url.Parse("https://driver:s3cret@example.com/login");
    EXPECT_STREQ(url.FormatForLog().TextOrEmpty(), "https://driver:***@example.com/login");
    EXPECT_EQ(std::string(url.FormatForLog().TextOrEmpty()).find("s3cret"), std::string::npos);
    url.Parse("https://driver@example.com/login");
    EXPECT_STREQ(url.FormatForLog().TextOrEmpty(), "https://driver@example.com/login");
}

TEST(CXURL, EqualityDefaultPortsAndInheritance)
{
    CXURL a;
    CXURL b;
    a.Parse("HTTP://User:pw@Example.COM:81/Path?q");
    b.Parse("http://user:pw@example.com:81/Path?q");
    EXPECT_TRUE(a.Equals(b));
    b.Parse("http://user:PW@example.com:81/Path?q");
    EXPECT_TRUE(a.NotEquals(b));
    b.Parse("http://user:pw@example.com:81/path?q");
    EXPECT_TRUE(a.NotEquals(b));

    const struct
    {
        const char* text;
        int32_t port;
    } ports[] = {{"https://h", 443}, {"FTP://h", 21}, {"gopher://h", 80}, {"https://h:8443", 8443}, {"h", 80}};
    for (const auto& c : ports) {
        CXURL url;
        url.Parse(c.text);
        EXPECT_EQ(url.GetDefaultPort(), c.port) << c.text;
    }

    CXURL base;
    base.Parse("https://u:p@server:444/base");
    CXURL relative;
    relative.Parse("/file.zip?x");
    EXPECT_FALSE(relative.IsValid());
    relative.InheritFrom(base);
    EXPECT_TRUE(relative.IsValid());
    EXPECT_STREQ(relative.Format().TextOrEmpty(), "https://u:p@server:444/file.zip?x");

    CXURL server;
    relative.CopyServerPart(server);
    EXPECT_STREQ(server.Format().TextOrEmpty(), "https://u:p@server:444");
    EXPECT_STREQ(relative.GetFileName().TextOrEmpty(), "file.zip");
    EXPECT_STREQ(relative.GetPathAndQuery().TextOrEmpty(), "/file.zip?x");
}

} // namespace
