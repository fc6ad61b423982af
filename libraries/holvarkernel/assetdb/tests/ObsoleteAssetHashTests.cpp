#include "EngineLogCapture.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "tables/ObsoleteAssetHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const KUID K1(1, 1, 0), K2(2, 2, 0), K3(3, 3, 0);

std::string KuidBytes(const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    std::string s;
    for (uint32_t v : {uint32_t(content), packed})
        s += std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return s;
}

bool ReadBytes(ObsoleteAssetHash& table, const std::string& bytes)
{
    std::string copy = bytes;
    CXStreamStaticBuffer stream;
    stream.Attach(copy.data(), copy.size(), copy.size());
    return table.Read(stream);
}

const std::string kFormat1 = std::string{0, 0, 0, 1};

} // namespace

TEST(ObsoleteAssetHash, ChainsResolveInOneStepAndCyclesAreRefused)
{
    ObsoleteAssetHash table;
    ASSERT_TRUE(table.AddObsoletion(K1, K2));
    ASSERT_TRUE(table.AddObsoletion(K2, K3));
    EXPECT_EQ(table.GetLatest(K1), K3);
    EXPECT_EQ(table.GetLatest(K2), K3);
    EXPECT_TRUE(table.GetLatest(K3).IsNull());
    KUIDSet by3;
    table.CollectObsoletedBy(K3, by3);
    EXPECT_EQ(by3, (KUIDSet{K1, K2}));
    EngineLogCapture capture;
    EXPECT_FALSE(table.AddObsoletion(K3, K1));
    ObsoleteAssetHash fresh;
    EXPECT_FALSE(fresh.AddObsoletion(K1, K1));
    EXPECT_FALSE(table.AddObsoletion(K1, KUID::Null()));
    EXPECT_EQ(table.GetCount(), 2u);
    std::string log;
    for (const std::string& line : capture.Take())
        log += line + "\n";
    EXPECT_NE(log.find("circular obsoletion (old=<kuid:3:3> new=<kuid:3:3> direct=<kuid:1:1>)"), std::string::npos);
    EXPECT_NE(log.find("circular obsoletion (old=<kuid:1:1> new=<kuid:1:1> direct=<kuid:1:1>)"), std::string::npos);
}

TEST(ObsoleteAssetHash, ReplacingAndRepointing)
{
    ObsoleteAssetHash table;
    table.AddObsoletion(K1, K2);
    table.AddObsoletion(KUID(4, 4, 0), K1);
    EXPECT_EQ(table.GetLatest(KUID(4, 4, 0)), K2);
    table.AddObsoletion(K1, K3);
    EXPECT_EQ(table.GetLatest(K1), K3);
    KUIDSet by2;
    table.CollectObsoletedBy(K2, by2);
    EXPECT_EQ(by2, (KUIDSet{KUID(4, 4, 0)}));
    table.RemoveObsoletionsTo(K3);
    EXPECT_TRUE(table.GetLatest(K1).IsNull());
    table.RemoveObsoletion(KUID(4, 4, 0));
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(ObsoleteAssetHash, ClearingForgetsEveryRecordAndTheTableTakesNewOnes)
{
    ObsoleteAssetHash table;
    table.Clear(); // nothing held yet
    EXPECT_EQ(table.GetCount(), 0u);
    // Records in many buckets, some emptied again before the clear.
    for (int32_t i = 1; i <= 200; ++i)
        ASSERT_TRUE(table.AddObsoletion(KUID(100 + i, i, 0), K3));
    for (int32_t i = 1; i <= 200; i += 2)
        table.RemoveObsoletion(KUID(100 + i, i, 0));
    EXPECT_EQ(table.GetCount(), 100u);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_TRUE(table.GetLatest(KUID(102, 2, 0)).IsNull());
    KUIDSet by3;
    table.CollectObsoletedBy(K3, by3);
    EXPECT_TRUE(by3.IsEmpty());
    // Emptied one by one, then cleared: nothing is left to reach either.
    ASSERT_TRUE(table.AddObsoletion(K1, K2));
    table.RemoveObsoletion(K1);
    table.Clear();
    ASSERT_TRUE(table.AddObsoletion(K2, K3));
    EXPECT_EQ(table.GetLatest(K2), K3);
    EXPECT_TRUE(table.GetLatest(K1).IsNull());
    EXPECT_EQ(table.GetCount(), 1u);
}

TEST(ObsoleteAssetHash, TheTableSurvivesWriteAndRead)
{
    ObsoleteAssetHash table;
    table.AddObsoletion(K1, K2);
    table.AddObsoletion(K2, K3);
    table.AddObsoletion(KUID(-5, 9, 127), KUID(-5, 10, 127));
    CXStreamDynamicBuffer stream;
    table.Write(stream);
    EXPECT_EQ(stream.GetSize(), 4u + 3 * 24 + 8);
    stream.Seek(0, 0);
    ObsoleteAssetHash copy;
    ASSERT_TRUE(copy.Read(stream));
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_EQ(copy.GetLatest(K1), K3);
    EXPECT_EQ(copy.GetLatest(KUID(-5, 9, 127)), KUID(-5, 10, 127));
}

TEST(ObsoleteAssetHash, StoredTablesAreCheckedAsTheyAreRead)
{
    const std::string end(8, '\xFF');
    const std::string r1 = KuidBytes(K2) + KuidBytes(K1) + KuidBytes(K2);
    const std::string r2 = KuidBytes(K3) + KuidBytes(K2) + KuidBytes(K3);
    const std::string cycle = KuidBytes(K1) + KuidBytes(K3) + KuidBytes(K1);
    const struct
    {
        const char* name;
        std::string bytes;
        bool result;
        size_t count;
    } cases[] = {
        {"empty table", kFormat1 + end, true, 0},
        {"format word only", kFormat1, true, 0},
        {"two records", kFormat1 + r1 + r2 + end, true, 2},
        {"a cycle in the second record", kFormat1 + r1 + r2 + cycle + end, false, 0},
        {"cut inside a first KUID", kFormat1 + r1 + KuidBytes(K3).substr(0, 5), true, 1},
        {"cut inside an old KUID", kFormat1 + r1 + KuidBytes(K3) + KuidBytes(K2).substr(0, 3), false, 0},
        {"cut inside a direct KUID", kFormat1 + r1 + KuidBytes(K3) + KuidBytes(K2) + "\x01", true, 2},
        {"format 0", std::string(4, '\0') + KuidBytes(K2) + KuidBytes(K1) + end, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObsoleteAssetHash table;
        table.AddObsoletion(KUID(7, 7, 0), KUID(8, 8, 0));
        EXPECT_EQ(ReadBytes(table, c.bytes), c.result);
        EXPECT_EQ(table.GetCount(), c.count);
    }
}
