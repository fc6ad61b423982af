// Opening a 100,000-record "assets.hdx" against reading the same file into
// memory.

#include "index/AssetDatabaseFile.h"

#include "index/AssetIndex.h"
#include "workers/CXWorkerHost.h"

#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string& DatabasePath()
{
    static vosktest::TempFolder* temp = new vosktest::TempFolder("vosk-hdx-bench");
    static const std::string path = [] {
        const std::string file = *temp / "assets.hdx";
        AssetIndex index;
        index.StartEmptySettings();
        for (int32_t i = 0; i < 100000; ++i) {
            AssetIndexRec record(KUID(1000 + i % 97, i, 0));
            record.name = CXString::Format("Asset number %d", i);
            record.kindCodes = CXString("TR;TV;LOCO");
            record.keywords = CXString("steam;red;heavy");
            record.localPath = Zel::String("local/kuid 1000 1");
            record.installTime = 1700000000u + uint64_t(i);
            index.AddOrMergeRecord(record, nullptr);
        }
        index.WriteDatabaseFile(CXString(file.c_str()));
        return file;
    }();
    return path;
}

void BM_OpenDatabase(benchmark::State& state)
{
    const CXString path(DatabasePath().c_str());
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
    const std::string& path = DatabasePath();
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
