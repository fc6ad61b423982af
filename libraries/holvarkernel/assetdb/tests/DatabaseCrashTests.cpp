#include "index/AssetDatabaseFile.h"

#include "index/AssetIndex.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

// A child process rewrites the database file again and again and is killed
// at a random moment; every reopen must find a complete file.
TEST(DatabaseCrash, AKilledWriterLeavesTheOldOrTheNewFileNeverAHalfOne)
{
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    for (int32_t i = 0; i < 300; ++i) {
        AssetIndexRec record(KUID(77, i, 0));
        record.name = CXString::Format("Record %d", i);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    vosktest::TempFolder temp("vosk-hdx-kill");
    const CXString path((temp / "assets.hdx").c_str());
    ASSERT_TRUE(AssetDatabaseFile::WriteFile(index, path));

    std::mt19937 random(99);
    int loaded = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int32_t n = 0;; ++n) {
                index.SetSettingInt("developer", "generation", n);
                AssetDatabaseFile::WriteFile(index, path);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        AssetIndex reader;
        reader.StartEmptySettings();
        ASSERT_TRUE(AssetDatabaseFile::LoadFile(reader, path)) << "trial " << trial;
        ASSERT_EQ(reader.GetRecordCount(), 300u) << "trial " << trial;
        ++loaded;
    }
    EXPECT_EQ(loaded, 200);
    index.Reset();
    index.StartEmptySettings();
}

} // namespace
