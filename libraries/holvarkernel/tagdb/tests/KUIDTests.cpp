/*
 * Checks how a KUID, made of user id, content id and version, is written as text, read back,
 * packed into a 32-bit word beside its content id, streamed, ordered and hashed. Most tests loop
 * over a table whose rows hold a KUID or text and the expected results, with a trace naming the
 * failing row. The display name lookup is shared by the whole process, so the test that changes it
 * restores the former one.
 */
#include "kuid/KUID.h"

#include "streams/CXStreamDynamicBuffer.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <set>
#include <string>

// Lets the test library print a KUID in a failure message. It stands outside the unnamed namespace
// because argument-dependent lookup searches the namespace of KUID itself.
std::ostream& operator<<(std::ostream& out, const KUID& k)
{
    return out << "{" << k.userId << ", " << k.contentId << ", " << k.version << "}";
}

namespace {

// One KUID with its expected full text, the base text that drops the version, the spaced form and
// the form with a chosen separator.
struct TextForms
{
    KUID kuid;
    const char* text;
    const char* base;
    const char* spaced;
    const char* separated;
};

TEST(KUID, TextFormsWritten)
{
    // The short form is used when the version is the one the user id's sign implies: 0 for zero or
    // positive, 127 for negative. So (-3, 7, 127) is short, while (-3, 7, 2) and (5, -9, 127) need
    // the long form to keep their version. The sign of the content id plays no part.
    const TextForms cases[] = {
        {KUID(123, 456, 0), "<kuid:123:456>", "<kuid:123:456>", "kuid 123 456", "123:456"},
        {KUID(-3, 7, 127), "<kuid:-3:7>", "<kuid:-3:7>", "kuid -3 7", "-3:7"},
        {KUID(123, 456, 3), "<kuid2:123:456:3>", "<kuid:123:456>", "kuid2 123 456 3", "123:456:3"},
        {KUID(5, -9, 127), "<kuid2:5:-9:127>", "<kuid:5:-9>", "kuid2 5 -9 127", "5:-9:127"},
        {KUID(-3, 7, 2), "<kuid2:-3:7:2>", "<kuid:-3:7>", "kuid2 -3 7 2", "-3:7:2"},
        {KUID(), "<NULL>", "<NULL>", "NULLKUID", "NULLKUID"},
    };
    for (const TextForms& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.kuid.ToString().Text(), c.text);
        // The builder starts with text in it to show that ToText replaces the content instead of
        // appending.
        CXTextBuilder builder = CXTextBuilder::InitFromText("previous");
        c.kuid.ToText(builder);
        EXPECT_STREQ(builder.Text(), c.text);
        EXPECT_STREQ(c.kuid.ToBaseText().Text(), c.base);
        EXPECT_STREQ(c.kuid.ToSpacedText().Text(), c.spaced);
        EXPECT_STREQ(c.kuid.ToSeparatedText(':').Text(), c.separated);
        EXPECT_STREQ(c.kuid.ToStringWithPrefix("kuid=").Text(), (std::string("kuid=") + c.text).c_str());
    }
    EXPECT_STREQ(KUID(1, 2, 3).ToSeparatedText('_').Text(), "1_2_3");
    EXPECT_EQ(KUID().ToStringWithPrefix("").Buffer(), KUID::NullCXString().Buffer());
    EXPECT_EQ(KUID().ToString(), KUID::NullPString());
}

// A short buffer gets the text cut and terminated; the full length comes back.
TEST(KUID, DisplayStringsNameTheLoadedSpecWhenOneIsKnown)
{
    // Clearing the lookup first makes the plain results independent of whatever was installed
    // before.
    const KUID::DisplayNameLookup before = KUID::SetDisplayNameLookup(nullptr);
    const struct
    {
        KUID kuid;
        const char* plain;
        const char* named;
    } cases[] = {
        {KUID::Temporary(), "<KUID:TEMPORARY>", "<KUID:TEMPORARY>"},
        {KUID(12, 34, 0), "<kuid:12:34>", "<kuid:12:34> \"Named 34\""},
        {KUID(12, 35, 2), "<kuid2:12:35:2>", "<kuid2:12:35:2>"}, // the lookup knows no name
        {KUID(-3, 36, 127), "<kuid:-3:36>", "<kuid:-3:36> \"Named 36\""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.kuid.ToDisplayString().Text(), c.plain) << c.plain;
    // Returning false means that no name is known, and the display string then stays the plain
    // text.
    KUID::SetDisplayNameLookup([](const KUID& kuid, CXString& name) {
        if (kuid.contentId == 35)
            return false;
        name = CXString::Format("Named %d", kuid.contentId);
        return true;
    });
    // For the temporary KUID, whose content id is -2, the lookup would answer "Named -2". The
    // expected text without a name shows that this KUID is handled apart.
    for (const auto& c : cases)
        EXPECT_STREQ(c.kuid.ToDisplayString().Text(), c.named) << c.plain;
    KUID::SetDisplayNameLookup(before);
}

TEST(KUID, FormatTextCutsToTheBuffer)
{
    const KUID extreme(INT32_MIN, INT32_MAX, 126);
    char text[48];
    EXPECT_EQ(extreme.FormatText(text, sizeof text), 34u);
    EXPECT_STREQ(text, "<kuid2:-2147483648:2147483647:126>");
    char small[8] = "xxxxxxx";
    // Eight bytes hold seven characters and the terminator, yet the result is the full length of
    // 14, so a caller detects a cut when the result is not less than the buffer size.
    EXPECT_EQ(KUID(123, 456, 0).FormatText(small, sizeof small), 14u);
    EXPECT_STREQ(small, "<kuid:1");
    EXPECT_EQ(KUID().FormatText(small, 1), 6u);
    EXPECT_STREQ(small, "");
    // A null buffer of size 0 only measures the text.
    EXPECT_EQ(KUID().FormatText(nullptr, 0), 6u);
}

// Strict reading takes just the complete bracketed forms; lenient reading also takes looser ones.
// The null KUID stands both for a failed read and for the null text, so a caller cannot tell these
// apart by the result.
struct ParseCase
{
    const char* text;
    KUID strict;
    KUID lenient;
};

TEST(KUID, TextFormsRead)
{
    const KUID null;
    // Short texts carry no version, so it follows from the user id's sign: "-5:9" gives 127 and
    // "12:34" gives 0. A lone number is a content id under user id -1, but "<kuid:5>" is a user id
    // with content id -1. Version 128 fails because 127 is the highest accepted.
    const ParseCase cases[] = {
        {"<kuid:123:456>", KUID(123, 456, 0), KUID(123, 456, 0)},
        {"<KUID:123:456>", KUID(123, 456, 0), KUID(123, 456, 0)},
        {"<Kuid:-3:7>", KUID(-3, 7, 127), KUID(-3, 7, 127)},
        {"<kuid2:123:456:3>", KUID(123, 456, 3), KUID(123, 456, 3)},
        {"<KUID2:123:456:0>", KUID(123, 456, 0), KUID(123, 456, 0)},
        {"<kuid2:1:-5:127>", KUID(1, -5, 127), KUID(1, -5, 127)},
        {"<kuid2:1:2:128>", null, null},
        {"<kuid2:-3:7:127>", null, null},  // the long form takes no negative user id
        {"<kuid:40000000:1>", null, null}, // more than 25 bits
        {"<kuid:5>", null, KUID(5, -1, 0)},
        {"<kuid:1:2>x", null, KUID(1, 2, 0)},
        {"<kuid: 1:2>", null, KUID(1, 2, 0)}, // the scan skips white space
        {"<kuid:+1:2>", null, KUID(1, 2, 0)},
        {"<NULL>", null, null},
        {"<null>", null, null},
        {"<other>", null, null},
        {"kuid:12:34", null, KUID(12, 34, 0)},
        {"KUID2:12:34:5", null, KUID(12, 34, 5)},
        {"12:34", null, KUID(12, 34, 0)},
        {"-5:9", null, KUID(-5, 9, 127)},
        {"123", null, KUID(-1, 123, 127)},
        {"1:2:3", null, null},
        {"", null, null},
        {"abc", null, null},
        {"-5:9:", null, null},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KUID::Parse(c.text, true), c.strict);
        EXPECT_EQ(KUID::Parse(c.text, false), c.lenient);
    }
    EXPECT_EQ(KUID::Parse(nullptr, false), null);
}

TEST(KUID, WrittenTextsParseBack)
{
    // The user ids 0x1FFFFFF and -0x2000000 survive as text although the packed word cannot hold
    // them.
    const KUID kuids[] = {KUID(0, 0, 0),    KUID(123, 456, 0),        KUID(123, 456, 3),
                          KUID(-3, 7, 127), KUID(0x1FFFFFF, -1, 127), KUID(-0x2000000, 5, 127),
                          KUID(7, 8, 127)};
    for (const KUID& k : kuids) {
        SCOPED_TRACE(k.ToString().Text());
        EXPECT_TRUE(k.IsWellFormed());
        EXPECT_EQ(KUID::Parse(k.ToString().Text(), true), k);
        EXPECT_EQ(KUID::Parse(k.ToStringWithPrefix("").Text(), false), k);
    }
    // An ill-formed KUID writes in the long form, which reads as the null KUID.
    EXPECT_STREQ(KUID(-3, 7, 2).ToString().Text(), "<kuid2:-3:7:2>");
    EXPECT_TRUE(KUID::Parse("<kuid2:-3:7:2>", false).IsNull());
    // A long form with version 0 reads and then writes short.
    EXPECT_STREQ(KUID::Parse("<kuid2:9:8:0>", true).ToString().Text(), "<kuid:9:8>");
}

TEST(KUID, StoredForms)
{
    struct Packed
    {
        KUID kuid;
        uint32_t word;
    };
    // The low 25 bits hold the user id and the upper 7 the version. For (5, 7, 2) that is 2 << 25
    // = 0x04000000 plus 5. For user id -0x1000000 the low bits are 0x1000000, and version 127 adds
    // 0xFE000000, giving 0xFF000000.
    const Packed cases[] = {
        {KUID(), 0xFFFFFFFFu},
        {KUID(5, 7, 2), 0x04000005u},
        {KUID(0xFFFFFF, 1, 0), 0x00FFFFFFu},
        {KUID(-0x1000000, 1, 127), 0xFF000000u},
        {KUID(0, 3, 127), 0xFE000000u},
    };
    for (const Packed& c : cases) {
        uint32_t word;
        int32_t content;
        c.kuid.GetPacked(word, content);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(content, c.kuid.contentId);
        EXPECT_EQ(KUID::Unpack(word, content), c.kuid);
        uint8_t block[8];
        c.kuid.Pack(block);
        // In the byte block the packed word comes first, the reverse of the stream form, so the
        // two layouts cannot be exchanged.
        EXPECT_EQ(std::memcmp(block, &c.word, 4), 0);
        EXPECT_EQ(KUID::UnpackFromBytes(block), c.kuid);
    }
    // The packed user id is 25 bits, sign-extended: 0x1FFFFFF comes back as -1.
    uint32_t word;
    int32_t content;
    KUID(0x1FFFFFF, 1, 0).GetPacked(word, content);
    EXPECT_EQ(word, 0x01FFFFFFu);
    EXPECT_EQ(KUID::Unpack(word, content), KUID(-1, 1, 0));
}

TEST(KUID, StreamForms)
{
    CXStreamDynamicBuffer stream;
    WriteKUIDToStream(stream, KUID(5, 7, 2));
    WriteKUIDRecordToStream(stream, KUID(-1, 2, 127));
    // The packed form takes 8 bytes and the record form 12.
    EXPECT_EQ(stream.GetSize(), 20u);
    const uint8_t expected[8] = {7, 0, 0, 0, 5, 0, 0, 4};
    EXPECT_EQ(std::memcmp(stream.GetData(), expected, 8), 0) << "content id first, then the packed word";
    stream.Seek(0, 0);
    EXPECT_EQ(ReadKUIDFromStream(stream), KUID(5, 7, 2));
    EXPECT_EQ(ReadKUIDRecordFromStream(stream), KUID(-1, 2, 127));

    CXStreamDynamicBuffer cut;
    StreamWriteInt32(cut, 7);
    cut.Seek(0, 0);
    EXPECT_TRUE(ReadKUIDFromStream(cut).IsNull());
    cut.Seek(0, 0);
    // A recognisable value, neither null nor zero, reveals any partial write by the failing read.
    KUID kept(3, 4, 5);
    EXPECT_FALSE(ReadKUIDFromStream(cut, kept)) << "four bytes are not a KUID";
    EXPECT_EQ(kept, KUID(3, 4, 5)) << "a short read leaves the KUID as it was";
    stream.Seek(0, 0);
    EXPECT_TRUE(ReadKUIDFromStream(stream, kept));
    EXPECT_EQ(kept, KUID(5, 7, 2));

    CXStreamDynamicBuffer cutRecord;
    StreamWriteInt32(cutRecord, 9);
    cutRecord.Seek(0, 0);
    // Unlike the packed reader, the record reader does not report a short stream: the 9 lands in
    // the user id, which comes first, and the absent fields read as 0.
    EXPECT_EQ(ReadKUIDRecordFromStream(cutRecord), KUID(9, 0, 0));
}

TEST(KUID, OrderHashAndQueries)
{
    std::set<KUID> set{KUID(-1, 1, 127), KUID(5, 1, 0), KUID(5, 0, 1), KUID(5, 0, 0)};
    EXPECT_EQ(std::vector<KUID>(set.begin(), set.end()),
              (std::vector<KUID>{KUID(5, 0, 0), KUID(5, 0, 1), KUID(5, 1, 0), KUID(-1, 1, 127)}));
    // Worked out, 2 << 5 is 64, and 64 ^ 1 ^ 3 is 66.
    EXPECT_EQ(KUID(3, 2, 1).Hash(), (2u << 5) ^ 1u ^ 3u);
    EXPECT_EQ(KUID(-1, 0, 127).Hash(), 0xFFFFFFFFu ^ 127u);
    EXPECT_TRUE(KUID(-2, 5, 127).HasLocalUserId());
    EXPECT_FALSE(KUID(2, 5, 0).HasLocalUserId());
    EXPECT_EQ(KUID::Temporary(), KUID(-1, -2, 127));
    KUID k;
    k.Init2(-4, 9);
    EXPECT_EQ(k, KUID(-4, 9, 0)) << "Init2 sets version 0 whatever the sign";
    k.Init3(1, 2, 3);
    KUID copy;
    CopyKUID(copy, k);
    EXPECT_EQ(copy, KUID(1, 2, 3));
}

} // namespace

namespace {

// The user id must survive the 25-bit sign extension, so it may run from -0x1000000 to 0xFFFFFF,
// and the version must fit in 7 bits. The content id is stored whole and sets no limit. Being well
// formed is the wider condition, so it does not replace this check before packing.
TEST(KUIDPacking, OnlyIdsThePackedWordHoldsFitIt)
{
    EXPECT_TRUE(KUID(5, 7, 2).FitsPacked());
    EXPECT_TRUE(KUID().FitsPacked());
    EXPECT_TRUE(KUID(0xFFFFFF, 1, 0).FitsPacked());
    EXPECT_TRUE(KUID(-0x1000000, 1, 127).FitsPacked());
    // Well formed, yet bit 24 comes back as a sign: 20000000 unpacks negative.
    EXPECT_TRUE(KUID(20000000, 5, 0).IsWellFormed());
    EXPECT_FALSE(KUID(20000000, 5, 0).FitsPacked());
    EXPECT_FALSE(KUID(0x1000000, 1, 0).FitsPacked());
    EXPECT_FALSE(KUID(1, 1, 128).FitsPacked());
    EXPECT_FALSE(KUID(-0x2000000, 1, 127).FitsPacked());
}

} // namespace
