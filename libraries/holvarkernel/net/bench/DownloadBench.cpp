// A 100 MB download from a local server through the download manager, and
// the same URL fetched by curl into /dev/null, for comparison.
#include "download/DownloadManager.h"
#include "resolver/DNSResolver.h"
#include "tests/LocalServers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr uint64_t kSize = 100ull * 1024 * 1024;

// The static locals start the server at the first call, once even if several threads come at the
// same time, and both benchmarks then use the one server.
localserver::HTTPServer& Server()
{
    static localserver::HTTPServer server;
    static const bool started = server.Start([](const localserver::HTTPRequest&) {
        localserver::HTTPReply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n";
        reply.fill = kSize;
        reply.fillPattern = false;
        return reply;
    });
    (void)started;
    return server;
}

// The number makes each URL different, so RequestDownload cannot answer an iteration with a task
// that is still listed for the one before.
std::string URLText(int n)
{
    return "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big.bin?n=" + std::to_string(n);
}

void BM_DownloadManager100MB(benchmark::State& state)
{
    DNSResolver::Enable();
    vosktest::TempFolder folder("vosk-download-bench");
    DownloadManager manager(folder.Path() + "/internet");
    int n = 0;
    for (auto _ : state) {
        CXURL url;
        url.Parse(URLText(++n).c_str());
        // With kBypassCache neither a finished task nor the index is asked, so the bytes do cross
        // the socket.
        DownloadTask* task = manager.RequestDownload(url, DownloadTask::kBypassCache, 0);
        while (!task->IsDone())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::string path;
        if (!task->GetResult(path) || std::filesystem::file_size(path) != kSize)
            state.SkipWithError("the download failed");
        // No housekeeping thread runs here, so Update has to be called. It deletes the 100 MB file
        // once the task has no user and its thread has ended; if the thread is still winding up, a
        // later Update does it.
        manager.ReleaseDownload(task, false);
        manager.Update();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

void BM_Curl100MB(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        const std::string url = URLText(++n);
        const char* arguments[] = {"curl", "-s", "-o", "/dev/null", url.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            state.SkipWithError("curl could not be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

} // namespace

// The work is done by other threads or by another process, so CPU time of the benchmark's own
// thread would leave it out; real time counts the whole transfer.
BENCHMARK(BM_DownloadManager100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Curl100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
