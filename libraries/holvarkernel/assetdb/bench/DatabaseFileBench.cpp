// Opening a 100,000-record "assets.hdx" against reading the same file into
// memory, both repeated in one process (the first open in a fresh process is
// DatabaseFirstOpenBench's).

#include "DatabaseBenchFile.h"

#include "index/AssetDatabaseFile.h"

#include "index/AssetIndex.h"
#include "workers/CXWorkerHost.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

void BM_OpenDatabase(benchmark::State& state)
{
    const CXString path(dbbench::DatabaseBenchPath().c_str());
    // The program opens its database with the worker pool it starts with.
    CXWorkerHost::Get().SetPoolSize(4, 8);
    AssetIndex index;
    index.StartEmptySettings();
    for (auto _ : state) {
        // A database opens into an empty index: emptying the last round's
        // records is not part of opening.
        state.PauseTiming();
        index.Reset();
        index.StartEmptySettings();
        state.ResumeTiming();
        const bool ok = index.LoadDatabaseFile(path);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the database did not load");
    }
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    const std::string& path = dbbench::DatabaseBenchPath();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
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
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);
