#pragma once

#include "LocalServers.h"
#include "download/DownloadManager.h"
#include "resolver/DNSResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace nettestfixture {

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Pattern(uint64_t from, uint64_t n)
{
    std::string text(size_t(n), ' ');
    for (uint64_t i = 0; i < n; ++i)
        text[size_t(i)] = localserver::PatternByte(from + i);
    return text;
}

inline CXURL URL(const std::string& text)
{
    CXURL url;
    url.Parse(text.c_str());
    return url;
}

// Polls a condition for at most a few seconds.
template <typename Condition>
bool WaitFor(Condition&& condition, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The resolver enabled and asking no name service: only 127.0.0.1 and
// localhost resolve, until ResolveNormally.
inline void ResolveOnlyLoopback()
{
    static bool enabled = false;
    if (!enabled) {
        DNSResolver::Enable();
        enabled = true;
    }
    DNSResolver::SetLookUp([](const std::string& host, CXSocketAddress& address) {
        if (host == "127.0.0.1" || host == "localhost") {
            address.FromText("127.0.0.1", 0);
            return true;
        }
        return false;
    });
    DNSResolver::ClearCache();
}

inline void ResolveNormally()
{
    DNSResolver::SetLookUp(nullptr);
    DNSResolver::ClearCache();
}

// A manager over a fresh cache folder; the resolver asks no name service.
class DownloadFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResolveOnlyLoopback();
        manager = std::make_unique<DownloadManager>(Folder());
    }
    void TearDown() override
    {
        manager.reset();
        ResolveNormally();
    }
    std::string Folder() const { return folder.Path() + "/internet"; }

    // Waits for the task, then gives back its result (empty on failure).
    std::string Finish(DownloadTask* task)
    {
        EXPECT_NE(task, nullptr);
        if (!task)
            return "";
        // Ended, not only done, so the next Update files it.
        EXPECT_TRUE(WaitFor([&] { return task->IsDone() && !task->IsRunning(); }));
        std::string path;
        if (!task->GetResult(path))
            return "";
        return path;
    }

    vosktest::TempFolder folder{"vosk-downloads"};
    std::unique_ptr<DownloadManager> manager;
};

} // namespace nettestfixture
