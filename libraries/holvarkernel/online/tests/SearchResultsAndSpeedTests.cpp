/*
 * Feeds hand-written search replies through KOBParseTessarySearchResults and checks both the list
 * it returns and what it leaves behind in the obsoletion table and the asset index. Reply turns
 * the literal text into the TagContainer the parser reads. The SearchResults tests run on a
 * package database fixture because of those side effects. The DownloadSpeed test needs no database
 * and works out the weighted average of KOBDownloadSpeedHistory by hand.
 */
#include "../../operations/tests/PackageTestSupport.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tessary/KOBTaskDownloadContent.h"

#include <gtest/gtest.h>

namespace {

TagContainer Reply(const std::string& text)
{
    TagContainer reply;
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the position at the end of the text, so the load needs this rewind to see any
    // of it.
    stream.Seek(0, 0);
    reply.LoadFromStream(stream, false);
    return reply;
}

class SearchResults : public packagetest::PackageDatabase
{
};

TEST_F(SearchResults, ResultsStopAtTheFirstEmptyOrMissingIndexAndKeepOnePerLatestKUID)
{
    // Entries are read from index 0 upwards. In the second case the empty entry 2 ends the walk,
    // so 9:3 under index 3 is not reported; in the fourth there is no 0 at all. A "none 1" tag
    // drops even a filled entry 0. Entries without a latest-version get the null KUID, and two of
    // those collapse into one like any other duplicate.
    const struct
    {
        const char* reply;
        std::vector<KUID> latest;
    } cases[] = {
        {"none 1\n0\n{\n  latest-version <kuid:9:1>\n}\n", {}},
        {"0\n{\n  latest-version <kuid:9:1>\n}\n1\n{\n  latest-version <kuid:9:2>\n}\n2\n{\n}\n3\n{\n  "
         "latest-version <kuid:9:3>\n}\n",
         {KUID(9, 1, 0), KUID(9, 2, 0)}},
        {"0\n{\n  latest-version <kuid:9:1>\n}\n1\n{\n  latest-version <kuid:9:1>\n  asset-name \"again\"\n}\n",
         {KUID(9, 1, 0)}},
        {"1\n{\n  latest-version <kuid:9:1>\n}\n", {}},
        {"0\n{\n  asset-name \"no version\"\n}\n1\n{\n  asset-name \"nor this\"\n}\n", {KUID::Null()}},
    };
    for (const auto& c : cases) {
        std::vector<KOBTessarySearchResult> results;
        KOBParseTessarySearchResults(Reply(c.reply), results);
        std::vector<KUID> latest;
        for (const KOBTessarySearchResult& result : results)
            latest.push_back(result.latest);
        EXPECT_EQ(latest, c.latest) << c.reply;
    }
    std::vector<KOBTessarySearchResult> none;
    KOBParseTessarySearchResults(TagContainer(), none);
    EXPECT_TRUE(none.empty());
}

TEST_F(SearchResults, FieldsAreReadAndTheReplacementIsRecorded)
{
    std::vector<KOBTessarySearchResult> results;
    KOBParseTessarySearchResults(Reply("0\n{\n  requires <kuid2:9:5:1>\n  latest-version <kuid2:9:5:3>\n"
                                       "  latest-version-path \"https://content.example/p/x.cdp\"\n"
                                       "  latest-version-size 1234\n  asset-name \"Station\"\n  result \"\"\n}\n"),
                                 results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].requested, KUID(9, 5, 1));
    EXPECT_EQ(results[0].latest, KUID(9, 5, 3));
    EXPECT_STREQ(results[0].url.host, "content.example");
    EXPECT_STREQ(results[0].url.path, "/p/x.cdp");
    EXPECT_EQ(results[0].size, 1234);
    EXPECT_EQ(results[0].name, "Station");
    // Parsing also links the requested revision 1 to the latest revision 3, which outlives the
    // results vector.
    EXPECT_EQ(KOBResolveObsoletion(KUID(9, 5, 1)), KUID(9, 5, 3));
}

TEST_F(SearchResults, TheDownloadSizeFillsOnlyAnUnknownSizeOfAnAssetNotInstalled)
{
    // A size of -1 stands for unknown and takes the reply's 4321, a known 77 is kept, and a
    // negative size in the reply is stored as 0.
    const struct
    {
        int32_t before;
        const char* size;
        int32_t after;
    } cases[] = {{-1, "4321", 4321}, {77, "4321", 77}, {-1, "-5", 0}};
    // Each case gets its own KUID, 9:11 to 9:13, so a size stored by one case can't leak into the
    // next.
    int32_t content = 10;
    for (const auto& c : cases) {
        AssetIndexRec record(KUID(9, ++content, 0));
        record.name = CXString("Listed");
        record.totalSize = c.before;
        ASSERT_TRUE(AssetIndex::Global().AddOrMergeRecord(record, nullptr));
        std::vector<KOBTessarySearchResult> results;
        KOBParseTessarySearchResults(Reply("0\n{\n  latest-version <kuid:9:" + std::to_string(content) +
                                           ">\n  latest-version-size " + c.size +
                                           "\n  banner-uri \"https://content.example/b.jpg\"\n}\n"),
                                     results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_STREQ(results[0].banner.path, "/b.jpg");
        // The size is read back through the asset info, since the index record is what the parse
        // must have changed.
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(record.kuid, info, 0));
        EXPECT_EQ(info.size, c.after) << c.size;
    }
}

// A finished download weighs its milliseconds past 5000: 3000 ms adds nothing, 10000 ms adds 5000.
// Its rate is bytes times 1000 over milliseconds, so 1000000 bytes in 10000 ms is 100000 per
// second. An empty history averages 0 instead of dividing by a zero weight.
TEST(DownloadSpeed, ShortDownloadsAreIgnoredAndLongOnesWeighByTheirTimePastFiveSeconds)
{
    KOBDownloadSpeedHistory history;
    history.AddFinished(900000, 3000, 1);
    EXPECT_EQ(history.Weight(), 0.0);
    EXPECT_EQ(history.Average({}), 0.0);
    history.AddFinished(1000000, 10000, 1);
    EXPECT_DOUBLE_EQ(history.Weight(), 5000.0);
    EXPECT_DOUBLE_EQ(history.Average({}), 100000.0);
    // Two at once: the finished one counts double.
    history.AddFinished(600000, 11000, 2);
    // The count of simultaneous downloads doubles the rate in the sum but not the weight, which
    // grows by only 6000.
    EXPECT_DOUBLE_EQ(history.Weight(), 11000.0);
    EXPECT_DOUBLE_EQ(history.Sum(), 100000.0 * 5000.0 + 2.0 * (600000.0 * 1000.0 / 11000.0) * 6000.0);
    history.Fade();
    EXPECT_DOUBLE_EQ(history.Weight(), 11000.0 * 0.9999);
    // A running download past five seconds joins the average.
    KOBDownloadSpeedHistory fresh;
    // The first download runs at 300000 bytes in 15 seconds, or 20000 per second. The second is
    // too short to add a rate, yet still counts as running at once, hence the factor of 2.
    EXPECT_DOUBLE_EQ(fresh.Average({{300000, 15000}, {1000, 4000}}), 2.0 * 20000.0);
}

} // namespace
