#pragma once
// A local content service over TLS with the net tests' certificates, for the
// download tests of the online layer and of the content manager.

#include "../../net/tests/LocalServers.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace onlinetest {

// The content service: the search page answers by KUID, packages are files;
// each package answer can wait a little so that parallel downloads overlap,
// and the most answered at once is counted.
class FakeContentService
{
public:
    std::map<std::string, std::string> searches; // SearchCriteria value -> reply
    std::map<std::string, std::string> packages; // path -> bytes
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    int packageDelayMillis = 0;

    bool Start()
    {
        const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
        return tls.ok && m_server.Start([this](const localserver::HTTPRequest& request) { return Answer(request); },
                                        tls.cert, tls.key);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<std::string> Targets()
    {
        std::vector<std::string> targets;
        for (const localserver::HTTPRequest& request : m_server.Log())
            targets.push_back(request.target);
        return targets;
    }

private:
    localserver::HTTPReply Answer(const localserver::HTTPRequest& request)
    {
        const std::string& t = request.target;
        const size_t at = t.find("SearchCriteria=");
        if (t.rfind("/holvar/TSYT_Search_Text.php?", 0) == 0 && at != std::string::npos) {
            const std::string criteria = t.substr(at + 15, t.find('&', at) - at - 15);
            auto found = searches.find(criteria);
            return localserver::MakeReply(200, found == searches.end() ? "none 1\n" : found->second);
        }
        auto found = packages.find(t);
        if (found == packages.end())
            return localserver::MakeReply(404, "");
        const int now = ++running;
        for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);)
            ;
        if (packageDelayMillis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(packageDelayMillis));
        --running;
        return localserver::MakeReply(200, found->second);
    }
    localserver::HTTPServer m_server;
};

} // namespace onlinetest
