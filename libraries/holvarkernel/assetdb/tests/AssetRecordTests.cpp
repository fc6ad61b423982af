#include "index/AssetIndexRec.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexTextTable.h"
#include "memory/PackedHeap.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AssetDBTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A record body in the oldest layout the reader takes (version 20): every
// text in the stream's long form, no bits added by later versions.
class OldBody
{
public:
    void Kuid(const KUID& kuid) { WriteKUIDToStream(m_stream, kuid); }
    void Long(const char* text) { m_stream.WriteString(text, std::strlen(text)); }
    void Bool(bool value) { m_stream.WriteByte(value ? 1 : 0); }
    void Raw(const void* bytes, uint64_t n) { m_stream.Write(bytes, n); }
    void U64(uint64_t value) { m_stream.WriteU64(value); }
    CXStreamDynamicBuffer& Rewound()
    {
        m_stream.Seek(0, 0);
        return m_stream;
    }

    // kuid, kind codes, name, region, era, keywords, four storage texts,
    // related KUID, rating, 6 + 2 + 5 + 1 status bools, 3 privileges, size,
    // build, rating byte, times, description, localised name.
    void Write(const KUID& kuid, const char* kinds, const char* name, const char* localPath)
    {
        Kuid(kuid);
        for (const char* text : {kinds, name, "", "", "steam;red"})
            Long(text);
        for (const char* text : {"", "", "", localPath})
            Long(text);
        Kuid(KUID::Null());
        Bool(true); // old rating: 5
        for (int i = 0; i < 6; ++i)
            Bool(i == 0);
        Bool(false); // pristine
        Bool(false); // built in
        Bool(false); // missing dependencies
        Bool(false); // ... known
        Bool(true);  // faulty: warnings copy it before 28
        Bool(false); // faulty dependencies
        Bool(false); // ... known
        for (int i = 0; i < 3; ++i)
            Bool(true);
        const int32_t size = 1234;
        const float build = 3.5f;
        Raw(&size, 4);
        Raw(&build, 4);
        const uint8_t rating = 2;
        Raw(&rating, 1);
        U64(1700000000);
        U64(0);
        Long("a description");
        Long("");
    }

private:
    CXStreamDynamicBuffer m_stream;
};

TEST(AssetRecordPool, RecordsComeFromTheirOwnPool)
{
    auto record = std::make_unique<AssetIndexRec>(KUID(1, 2, 0));
    EXPECT_STREQ(AssetIndexRec::Pool().GetName(), "AssetIndexRec");
    EXPECT_GT(AssetIndexRec::Pool().BlockUsedFor(record.get()), 0u);
    int onStack = 0;
    EXPECT_EQ(AssetIndexRec::Pool().BlockUsedFor(&onStack), 0u);
}

TEST(AssetRecordPool, LoadedRecordsShareTheirVocabularyButNotTheirNames)
{
    OldBody body;
    body.Write(KUID(7, 1, 0), "TR;LOCO", "First engine", "local/one");
    body.Write(KUID(7, 2, 0), "TR;LOCO", "Second engine", "local/two");
    CXStreamDynamicBuffer& stream = body.Rewound();
    AssetIndexRec first, second;
    ASSERT_TRUE(first.ReadFromStream(stream, 20, 1));
    ASSERT_TRUE(second.ReadFromStream(stream, 20, 1));

    EXPECT_STREQ(first.kindCodes.Text(), "TR;LOCO");
    EXPECT_EQ(first.kindCodes.Buffer(), second.kindCodes.Buffer());
    EXPECT_EQ(first.keywords.Buffer(), second.keywords.Buffer());
    EXPECT_STREQ(first.name.Text(), "First engine");
    EXPECT_STREQ(second.name.Text(), "Second engine");
    EXPECT_NE(first.name.Buffer(), second.name.Buffer());
    EXPECT_STREQ(first.localPath.Text(), "local/one");
    EXPECT_STREQ(second.localPath.Text(), "local/two");
    EXPECT_STREQ(first.description.Text(), "a description");
    EXPECT_TRUE(first.localisedName.IsEmpty());
    EXPECT_TRUE(first.regionList.IsEmpty());
    // Version 20 rules: the old rating byte wins, warnings copy faulty.
    EXPECT_EQ(first.localRating, 5);
    EXPECT_EQ(first.totalSize, 1234);
    EXPECT_FLOAT_EQ(first.build, 3.5f);
    EXPECT_TRUE(first.status1 & AssetIndexRec::kWarnings);
    EXPECT_EQ(first.installTime, 1700000000u);
}

TEST(AssetRecordPool, TheTextTableDropsWhatNoRecordHolds)
{
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    CXString held = table.Intern("held-only-here", 14);
    {
        CXString passing = table.Intern("passing-through", 15);
        EXPECT_EQ(passing.Buffer(), table.Intern(CXString("passing-through")).Buffer());
    }
    table.Purge();
    const uint64_t before = table.GetCount();
    EXPECT_EQ(held.Buffer(), table.Intern("held-only-here", 14).Buffer());
    EXPECT_EQ(table.GetCount(), before);
    CXString again = table.Intern("passing-through", 15);
    EXPECT_EQ(table.GetCount(), before + 1);
    EXPECT_TRUE(table.Intern("", 0).IsEmpty());
}

TEST(AssetRecordPool, TextsBeyondTheStreamAreRefused)
{
    struct Case
    {
        const char* what;
        uint32_t field;
    };
    for (const Case& c : {Case{"past the end", 200}, Case{"beyond the limit", 70000}}) {
        CXStreamDynamicBuffer stream;
        WriteKUIDToStream(stream, KUID(3, 4, 0));
        stream.Write(&c.field, 4);
        stream.Write("short", 5);
        stream.Seek(0, 0);
        LogCapture log;
        AssetIndexRec record;
        EXPECT_FALSE(record.ReadFromStream(stream, 20, 1)) << c.what;
        EXPECT_TRUE(record.kindCodes.IsEmpty()) << c.what;
        const std::string line =
            "AssetIndexRec::ReadFromStream> text length " + std::to_string(c.field) + " is out of range";
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), line)) << c.what;
    }
}

} // namespace
