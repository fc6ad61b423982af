// The database's first open in a fresh process against reading the same
// file in a fresh process: what a user waits for at every start, with the
// process's tables and heap still empty.

#include "DatabaseBenchFile.h"

#include "index/AssetIndex.h"
#include "workers/CXWorkerHost.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The file through one small buffer used again and again, as a program that
// copies it out reads it; the bytes counted so nothing is left out.
uint64_t StreamWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    static char buffer[128 * 1024];
    uint64_t total = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        total += uint64_t(n);
    ::close(fd);
    return total;
}

// The whole file into a fresh buffer, as a plain program reads it.
std::vector<char> ReadWhole(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    std::vector<char> bytes(size_t(::lseek(fd, 0, SEEK_END)));
    ::lseek(fd, 0, SEEK_SET);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    return bytes;
}

// A first open in a fresh process: each sample starts this program again
// with only the child below, which opens (or, as the yardstick, reads) the
// file once and sends how long that took back through a pipe. The file is
// in the page cache for both, as it is for a program started again soon
// after its last run.
constexpr const char* kChildVariable = "VOSK_HDX_FIRST_OPEN";

// In the child: "<mode> <fd> <path>", mode "open", "read" or "stream".
void BM_FirstOpenChild(benchmark::State& state)
{
    const char* request = std::getenv(kChildVariable);
    char mode[8] = {};
    int fd = -1;
    int consumed = 0;
    if (request == nullptr || std::sscanf(request, "%7s %d %n", mode, &fd, &consumed) != 2) {
        state.SkipWithError("no request");
        return;
    }
    const std::string path(request + consumed);
    const bool open = std::strcmp(mode, "open") == 0;
    if (open)
        CXWorkerHost::Get().SetPoolSize(4, 8);
    AssetIndex index;
    index.StartEmptySettings();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        if (open) {
            ok = index.LoadDatabaseFile(CXString(path.c_str()));
        } else if (std::strcmp(mode, "stream") == 0) {
            const uint64_t bytes = StreamWhole(path);
            ok = bytes != 0;
            benchmark::DoNotOptimize(bytes);
        } else {
            const std::vector<char> bytes = ReadWhole(path);
            ok = !bytes.empty();
            benchmark::DoNotOptimize(bytes.data());
        }
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char line[64];
        const int n = std::snprintf(line, sizeof line, "%d %.9f\n", ok ? 1 : 0, took);
        if (::write(fd, line, size_t(n)) != n)
            state.SkipWithError("cannot report");
    }
}

// One sample: the child's time for the mode, or a negative number.
double TimeInFreshProcess(const char* mode)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    const std::string request =
        std::string(mode) + " " + std::to_string(pipeEnds[1]) + " " + dbbench::DatabaseBenchPath();
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kChildVariable, std::strlen(kChildVariable)) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(kChildVariable) + "=" + request);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--benchmark_filter=^BM_FirstOpenChild/";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string reply;
    char chunk[128];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        reply.append(chunk, size_t(n));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    int ok = 0;
    double took = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(reply.c_str(), "%d %lf", &ok, &took) != 2 ||
        ok != 1)
        return -1;
    return took;
}

void FreshProcessSamples(benchmark::State& state, const char* mode)
{
    dbbench::DatabaseBenchPath(); // made before the first sample, outside the timing
    for (auto _ : state) {
        const double took = TimeInFreshProcess(mode);
        if (took < 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(took);
    }
}

void BM_FirstOpenInFreshProcess(benchmark::State& state)
{
    FreshProcessSamples(state, "open");
}

void BM_ReadFileInFreshProcess(benchmark::State& state)
{
    FreshProcessSamples(state, "read");
}

void BM_StreamFileInFreshProcess(benchmark::State& state)
{
    FreshProcessSamples(state, "stream");
}

} // namespace

BENCHMARK(BM_FirstOpenInFreshProcess)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileInFreshProcess)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamFileInFreshProcess)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

// Only a child started by a sample above runs its one open or read.
[[maybe_unused]] const bool g_firstOpenChild =
    std::getenv(kChildVariable) != nullptr &&
    benchmark::RegisterBenchmark("BM_FirstOpenChild", &BM_FirstOpenChild)->Iterations(1) != nullptr;
