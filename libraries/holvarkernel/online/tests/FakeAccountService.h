#pragma once

// A fake of the account service and its web site over TLS on 127.0.0.1: the
// login request, the web login (which sets a session cookie), the user
// lookup, the profile page and protected files that record the cookies they
// were sent. One user name and password is accepted.

#include "../../net/tests/NetTestFixture.h"

#include <csignal>
#include <mutex>
#include <string>

namespace onlinetest {

// The fake servers' TLS layer writes to its socket directly: a client that
// has already gone must not end the test program.
inline const bool kBrokenPipesIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

class FakeAccountService
{
public:
    std::string user = "alice";
    std::string password = "p@ss w&rd";
    std::string loginCookie = "c00kie-42";
    std::string sessionCookie = "session=abc123";
    int32_t userId = 424242;
    // The user lookup's reply body; empty: "userid <userId>".
    std::string lookupReply;
    // Profile page answers: the reply body for a query, by the query text.
    std::function<std::string(const std::string& target)> pages;

    bool Start(bool wrongCertificate = false)
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        if (!tls.ok)
            return false;
        return m_server.Start([this](const localserver::HTTPRequest& request) { return Answer(request); },
                              wrongCertificate ? tls.otherCert : tls.cert, wrongCertificate ? tls.otherKey : tls.key);
    }
    uint16_t Port() const { return m_server.Port(); }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(Port()); }
    int Requests() const { return m_server.Requests(); }
    std::vector<localserver::HTTPRequest> Log() { return m_server.Log(); }
    int CountPath(const std::string& path)
    {
        int n = 0;
        for (const localserver::HTTPRequest& request : Log())
            if (request.target.rfind(path, 0) == 0)
                ++n;
        return n;
    }

private:
    static std::string Escaped(const std::string& text)
    {
        static const char* hex = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += char(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }
    bool CredentialsIn(const std::string& target) const
    {
        return target.find("username=" + Escaped(user) + "&password=" + Escaped(password) + "&") !=
               std::string::npos;
    }
    localserver::HTTPReply Answer(const localserver::HTTPRequest& request)
    {
        const std::string& t = request.target;
        if (t.rfind("/zorvia-login?", 0) == 0)
            return localserver::MakeReply(200, CredentialsIn(t) ? "cookie \"" + loginCookie + "\"\n"
                                                                : "error \"no such user\"\n");
        if (t.rfind("/zorvia/iholvar/remote_login.php?", 0) == 0) {
            if (CredentialsIn(t))
                return localserver::MakeReply(200, "cookie \"" + loginCookie + "\"\n",
                                              "Set-Cookie: " + sessionCookie + "; path=/\r\n");
            return localserver::MakeReply(200, "error \"refused\"\n", "Set-Cookie: tried=1; path=/\r\n");
        }
        if (t.rfind("/holvar/GameFiles/user_lookup.php", 0) == 0)
            return localserver::MakeReply(200, lookupReply.empty() ? "userid " + std::to_string(userId) + "\n"
                                                                   : lookupReply);
        if (pages)
            return localserver::MakeReply(200, pages(t));
        return localserver::MakeReply(200, "protected bytes");
    }

    localserver::HTTPServer m_server;
};

} // namespace onlinetest
