/*
 * Writes index records to bytes with AssetIndexRec::WriteToStream and reads them back with
 * AssetRecordLoader, taking AssetIndexRec::ReadFromStream as the measure. The loader works on a
 * cursor and an end: a successful read moves the cursor behind the record, a refused one leaves it
 * where it was, and Skip has to move it just as Read does. Other tests compare Buffer() pointers
 * and reference counts rather than texts, because vocabulary texts are to be shared through the
 * process-wide AssetIndexTextTable and equal texts alone would not show that.
 */
#include "index/AssetRecordLoader.h"

#include "index/AssetIndexRec.h"
#include "index/AssetIndexTextTable.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXSharedBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGeneration = 7;

// The bodies lie back to back with no count or separator added here, so a reader finds record n+1
// only by consuming record n to its exact last byte.
std::vector<uint8_t> BytesOf(const std::vector<AssetIndexRec>& records)
{
    CXStreamDynamicBuffer stream;
    for (const AssetIndexRec& record : records)
        record.WriteToStream(stream, kGeneration);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    // Writing leaves the stream at its end, so it has to go back to the start before the bytes can
    // be copied out.
    stream.Seek(0, 0);
    stream.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

// Compares by stated length, so bytes behind a NUL would count as a difference. IsSharedEmpty is
// compared too: two strings that both read as "" still differ here if one uses the shared empty
// string and the other does not.
void ExpectSameEngineString(const Zel::String& a, const Zel::String& b, const char* field, const std::string& what)
{
    EXPECT_EQ(std::string(a.Text(), a.Length()), std::string(b.Text(), b.Length())) << field << ": " << what;
    EXPECT_EQ(a.IsSharedEmpty(), b.IsSharedEmpty()) << field << ": " << what;
}

void ExpectSameRecord(const AssetIndexRec& a, const AssetIndexRec& b, const std::string& what)
{
    EXPECT_EQ(a.kuid, b.kuid) << what;
    EXPECT_EQ(a.relatedKUID, b.relatedKUID) << what;
    // The tuples carry addresses, so the texts are compared in place, and the field name in front
    // tells the six comparisons apart when one fails.
    for (const auto& [field, x, y] :
         {std::tuple{"kindCodes", &a.kindCodes, &b.kindCodes}, std::tuple{"name", &a.name, &b.name},
          std::tuple{"regionList", &a.regionList, &b.regionList}, std::tuple{"eraList", &a.eraList, &b.eraList},
          std::tuple{"keywords", &a.keywords, &b.keywords},
          std::tuple{"localisedName", &a.localisedName, &b.localisedName}})
        EXPECT_EQ(std::string(x->View()), std::string(y->View())) << field << ": " << what;
    ExpectSameEngineString(a.editFolder, b.editFolder, "editFolder", what);
    ExpectSameEngineString(a.originalPath, b.originalPath, "originalPath", what);
    ExpectSameEngineString(a.localPath, b.localPath, "localPath", what);
    ExpectSameEngineString(a.description, b.description, "description", what);
    // TextOrEmpty cannot tell a null root from an empty one, so nullness is checked separately.
    EXPECT_EQ(a.originalRoot.IsNull(), b.originalRoot.IsNull()) << what;
    EXPECT_STREQ(a.originalRoot.TextOrEmpty(), b.originalRoot.TextOrEmpty()) << what;
    EXPECT_EQ(a.status0, b.status0) << what;
    EXPECT_EQ(a.status1, b.status1) << what;
    EXPECT_EQ(a.status2, b.status2) << what;
    EXPECT_EQ(a.status3, b.status3) << what;
    EXPECT_EQ(a.cacheFlags, b.cacheFlags) << what;
    EXPECT_EQ(a.obsoleteGeneration, b.obsoleteGeneration) << what;
    EXPECT_EQ(a.totalSize, b.totalSize) << what;
    EXPECT_EQ(a.build, b.build) << what;
    EXPECT_EQ(a.localRating, b.localRating) << what;
    EXPECT_EQ(a.installTime, b.installTime) << what;
    EXPECT_EQ(a.modifyTime, b.modifyTime) << what;
    EXPECT_EQ(a.previousInstallTime, b.previousInstallTime) << what;
    EXPECT_EQ(a.changeSignature, b.changeSignature) << what;
}

struct Case
{
    std::string what;
    // Applied to a record that has nothing but its KUID set. The lambdas that use the long or
    // NUL-holding texts capture them by value, since those locals are gone once Cases() has
    // returned.
    std::function<void(AssetIndexRec&)> fill;
};

// The order matters: ACutBodyIsRefusedWithTheCursorKept picks "long texts" by its index 3, so a
// new case belongs behind it. The index also becomes the middle number of the KUID in the first
// test.
std::vector<Case> Cases()
{
    const std::string longName(300, 'n');                             // a short text's u32 escape
    const std::string longDescription(5000, 'd');                     // past the arena's longest text
    const std::string leadingNul("\0after", 6);                       // an engine string cut to nothing
    const std::string innerNul = std::string("local/a") + '\0' + "b"; // cut at the NUL
    return {
        {"plain",
         [](AssetIndexRec& r) {
             r.name = CXString("Class 5 engine");
             r.kindCodes = CXString("TR;TV;LOCO");
             r.keywords = CXString("steam;red");
             r.localPath = Zel::String("local/kuid 1 2");
             r.installTime = 1700000000;
         }},
        {"original copy below a location",
         [](AssetIndexRec& r) {
             r.originalPath = Zel::String("pkg:core/assets/x");
             r.originalRoot = Zel::PString("!");
             r.status0 |= AssetIndexRec::kPristine;
             r.status1 |= AssetIndexRec::kBuiltIn | AssetIndexRec::kFaulty;
             r.installTime = 5;
         }},
        {"original copy below a folder tag",
         [](AssetIndexRec& r) {
             r.originalPath = Zel::String("kuid 3 4");
             r.originalRoot = Zel::PString("$(content)");
             r.regionList = CXString("GB;DE");
             r.eraList = CXString("1950s");
         }},
        {"long texts",
         [longName, longDescription](AssetIndexRec& r) {
             r.name = CXString(longName.data(), longName.size());
             r.description = Zel::String(longDescription.c_str());
             r.localisedName = CXString("Nom local");
         }},
        {"texts with NULs",
         [leadingNul, innerNul](AssetIndexRec& r) {
             // The explicit length hands over the bytes behind the NUL as well. Built from c_str()
             // alone, the string would not get to see them and the cut would go untested.
             r.editFolder = Zel::String(leadingNul.data(), int32_t(leadingNul.size()));
             r.localPath = Zel::String(innerNul.data(), int32_t(innerNul.size()));
             r.name = CXString(innerNul.data(), innerNul.size());
         }},
        {"base content set",
         [](AssetIndexRec& r) {
             // What becomes of this path is not stated here; the loader merely has to treat it as
             // the stream reader does for a record with this flag.
             r.localPath = Zel::String("local/dropped");
             r.originalPath = Zel::String("base");
             r.originalRoot = Zel::PString("!");
             r.status1 |= AssetIndexRec::kInBaseContentSet;
             r.changeSignature = 99;
         }},
        {"bits and numbers",
         [](AssetIndexRec& r) {
             r.status0 = 0xFF;
             r.status2 = 0xFF;
             r.status3 = AssetIndexRec::kHasScriptSource;
             r.cacheFlags = 0x3F;
             r.obsoleteGeneration = kGeneration;
             r.totalSize = -5;
             // 4.6 has no exact float form, yet the exact comparison holds because both readers
             // decode the same stored bits.
             r.build = 4.6f;
             r.localRating = 3;
             r.modifyTime = 77;
             r.previousInstallTime = 66;
             r.relatedKUID = KUID(9, 8, 1);
             r.changeSignature = 0xDEADBEEF;
         }},
        {"empty", [](AssetIndexRec&) {}},
    };
}

// Both readers walk the same bytes side by side, one record per case. The reads are asserted
// rather than expected, because after a failed one the two positions would no longer belong to the
// same record and the later cases would report nonsense.
TEST(RecordLoader, ReadsEveryRecordAsTheStreamReaderDoes)
{
    std::vector<AssetIndexRec> written;
    const std::vector<Case> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        written.emplace_back(KUID(100, int32_t(i), 0));
        cases[i].fill(written.back());
    }
    const std::vector<uint8_t> bytes = BytesOf(written);

    CXStreamStaticBuffer stream;
    // Attach takes a writable pointer, hence the cast; the stream is only read from here.
    stream.Attach(const_cast<uint8_t*>(bytes.data()), bytes.size(), bytes.size());
    AssetRecordLoader loader(AssetIndexRec::kBodyVersion, kGeneration);
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = bytes.data() + bytes.size();
    for (const Case& c : cases) {
        AssetIndexRec viaStream;
        ASSERT_TRUE(viaStream.ReadFromStream(stream, AssetIndexRec::kBodyVersion, kGeneration)) << c.what;
        // Skip gets a copy of the cursor, so that Read can start at the same record and the two
        // end positions can be compared.
        const uint8_t* stepped = cursor;
        EXPECT_TRUE(loader.Skip(stepped, end)) << c.what;
        AssetIndexRec loaded;
        ASSERT_TRUE(loader.Read(loaded, cursor, end)) << c.what;
        EXPECT_EQ(stepped, cursor) << c.what;
        EXPECT_EQ(cursor - bytes.data(), stream.GetPosition()) << c.what;
        ExpectSameRecord(loaded, viaStream, c.what);

        // A loaded record builds its tags when first asked, as a rebuild does.
        viaStream.RebuildSearchTags();
        loaded.LeaveSearchTags();
        EXPECT_EQ(std::string(loaded.SearchTags().View()), std::string(viaStream.SearchTags().View())) << c.what;
    }
    EXPECT_EQ(cursor, end);
}

TEST(RecordLoader, VocabularyComesFromTheProcessTextTable)
{
    std::vector<AssetIndexRec> written(3);
    for (AssetIndexRec& record : written) {
        record.kindCodes = CXString("TR;LOCO");
        record.keywords = CXString("loader-vocabulary");
    }
    // The odd one in the middle makes sure that records 0 and 2 do not share a buffer merely
    // because the loader remembered the text directly before.
    written[1].kindCodes = CXString("SY;SCEN");
    const std::vector<uint8_t> bytes = BytesOf(written);
    AssetRecordLoader loader(AssetIndexRec::kBodyVersion, kGeneration);
    const uint8_t* cursor = bytes.data();
    std::vector<AssetIndexRec> loaded(3);
    for (AssetIndexRec& record : loaded)
        ASSERT_TRUE(loader.Read(record, cursor, bytes.data() + bytes.size()));
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    // Interning the same text after the load must hand back the buffer the record already has. Had
    // the loader made a private copy, the texts would match and the pointers would not.
    EXPECT_EQ(loaded[0].kindCodes.Buffer(), table.Intern("TR;LOCO", 7).Buffer());
    EXPECT_EQ(loaded[2].kindCodes.Buffer(), loaded[0].kindCodes.Buffer());
    EXPECT_EQ(loaded[1].kindCodes.Buffer(), table.Intern("SY;SCEN", 7).Buffer());
    EXPECT_EQ(loaded[1].keywords.Buffer(), table.Intern("loader-vocabulary", 17).Buffer());
}

TEST(RecordLoader, ManyDistinctVocabularyTextsKeepTheirOwnBuffers)
{
    // Enough keyword lists to make the loader's own table grow several
    // times; every tenth repeats an earlier one.
    std::vector<AssetIndexRec> written(5000);
    for (size_t i = 0; i < written.size(); ++i) {
        written[i].kindCodes = CXString(i % 2 ? "TR;LOCO" : "SC");
        // Record 19 is written with kw10, the text of record 10, so the 5000 records carry 4500
        // different keyword lists.
        written[i].keywords = CXString::Format("kw%zu;loader-growth", i % 10 == 9 ? i - 9 : i);
    }
    const std::vector<uint8_t> bytes = BytesOf(written);
    AssetRecordLoader loader(AssetIndexRec::kBodyVersion, kGeneration);
    const uint8_t* cursor = bytes.data();
    std::vector<AssetIndexRec> loaded(written.size());
    for (AssetIndexRec& record : loaded)
        ASSERT_TRUE(loader.Read(record, cursor, bytes.data() + bytes.size()));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    for (size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(loaded[i].keywords.View()), std::string(written[i].keywords.View()));
        EXPECT_EQ(std::string(loaded[i].kindCodes.View()), std::string(written[i].kindCodes.View()));
        EXPECT_EQ(loaded[i].keywords.Buffer(),
                  table.Intern(loaded[i].keywords.Text(), loaded[i].keywords.Length()).Buffer());
        if (i % 10 == 9) {
            EXPECT_EQ(loaded[i].keywords.Buffer(), loaded[i - 9].keywords.Buffer());
        }
    }
    // Even records have "SC" and odd ones "TR;LOCO", so 0 and 2 share a buffer while 0 and 1 must
    // not.
    EXPECT_EQ(loaded[0].kindCodes.Buffer(), loaded[2].kindCodes.Buffer());
    EXPECT_NE(loaded[0].kindCodes.Buffer(), loaded[1].kindCodes.Buffer());
}

TEST(RecordLoader, EveryReferenceTheLoaderTookIsHeldOrGivenBack)
{
    // Counts of texts used by 1, a few, a block's worth and many records,
    // read by loaders kept alive, with thousands of other texts pushing them
    // out of the loader's cache in between: once a loader is gone each
    // text is held by the table and the records alone.
    const struct
    {
        const char* kind;
        size_t every;
        size_t at;
    } kinds[] = {{"RC;ONE", 6000, 4}, {"RC;FEW", 997, 6}, {"RC;BLOCK", 150, 8}, {"RC;MANY", 2, 1}};
    // Later rows win where two pick one record.
    std::vector<AssetIndexRec> written(6000);
    for (size_t i = 0; i < written.size(); ++i) {
        written[i].kindCodes = CXString("RC;OTHER");
        // RC;FEW matches records 6, 1003, 2000, 2997, 3994, 4991 and 5988, but RC;MANY comes later
        // and takes the odd ones, which leaves RC;FEW with four.
        for (const auto& kind : kinds)
            if (i % kind.every == kind.at)
                written[i].kindCodes = CXString(kind.kind);
        written[i].keywords = CXString::Format("rc-churn-%zu", i);
        written[i].regionList = CXString::Format("rc-region-%zu", i % 3000);
    }
    const std::vector<uint8_t> bytes = BytesOf(written);
    std::vector<AssetIndexRec> loaded(written.size());
    {
        // The inner block ends the loaders' lives before the counts are taken; references a living
        // loader still held would be counted along with the rest.
        AssetRecordLoader first(AssetIndexRec::kBodyVersion, kGeneration);
        AssetRecordLoader second(AssetIndexRec::kBodyVersion, kGeneration);
        const uint8_t* cursor = bytes.data();
        // The loaders take turns in runs of 700: records 0 to 699 go to first, 700 to 1399 to
        // second, and so on. They share one cursor, so each goes on where the other stopped.
        for (size_t i = 0; i < loaded.size(); ++i)
            ASSERT_TRUE((i / 700 % 2 ? second : first).Read(loaded[i], cursor, bytes.data() + bytes.size()));
    }
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const CXString shared = table.Intern(kind.kind, std::strlen(kind.kind));
        size_t holders = 0;
        for (size_t i = 0; i < loaded.size(); ++i) {
            // Taken from what was written instead of from the row's step and offset, because a
            // later row may have replaced the text.
            const bool holds = written[i].kindCodes.EqualsText(kind.kind);
            EXPECT_EQ(loaded[i].kindCodes.EqualsText(kind.kind), holds) << i;
            if (holds) {
                ++holders;
                EXPECT_EQ(loaded[i].kindCodes.Buffer(), shared.Buffer()) << i;
            }
        }
        EXPECT_GT(holders, 0u);
        // The table's, this copy's and one per record.
        EXPECT_EQ(shared.Buffer()->ReferenceCount(), 2 + holders);
    }
    const CXString region = table.Intern("rc-region-7", 11);
    // The region numbers repeat after 3000 records, so records 7 and 3007 hold this text, besides
    // the table and the copy here.
    EXPECT_EQ(region.Buffer()->ReferenceCount(), 2u + 2u);
    // Without the records only the table and the test hold them.
    loaded.clear();
    // The copies named shared went away with the loop above, so this one is the test's sole
    // reference to the text.
    const CXString many = table.Intern("RC;MANY", 7);
    EXPECT_EQ(many.Buffer()->ReferenceCount(), 2u);
    EXPECT_EQ(region.Buffer()->ReferenceCount(), 2u);
}

TEST(RecordLoader, ACutBodyIsRefusedWithTheCursorKept)
{
    std::vector<AssetIndexRec> written(1, AssetIndexRec(KUID(5, 6, 0)));
    // The "long texts" case makes the cuts fall inside a long-form name and a 5000-byte
    // description as well as between fields.
    Cases()[3].fill(written[0]);
    written[0].localPath = Zel::String("local/x");
    const std::vector<uint8_t> bytes = BytesOf(written);
    AssetRecordLoader loader(AssetIndexRec::kBodyVersion, kGeneration);
    // Starts with no bytes at all and stops one short of the full body, which is the one length
    // that must be accepted.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const uint8_t* cursor = bytes.data();
        AssetIndexRec record;
        EXPECT_FALSE(loader.Read(record, cursor, bytes.data() + cut)) << cut;
        EXPECT_EQ(cursor, bytes.data()) << cut;
        EXPECT_FALSE(loader.Skip(cursor, bytes.data() + cut)) << cut;
        EXPECT_EQ(cursor, bytes.data()) << cut;
        // The stream reader agrees.
        CXStreamStaticBuffer stream;
        stream.Attach(const_cast<uint8_t*>(bytes.data()), cut, cut);
        AssetIndexRec viaStream;
        EXPECT_FALSE(viaStream.ReadFromStream(stream, AssetIndexRec::kBodyVersion, kGeneration)) << cut;
    }
    // The same loader reads the full body after all those refusals, so a failed read must leave
    // nothing behind in it that disturbs the next.
    const uint8_t* cursor = bytes.data();
    AssetIndexRec whole;
    EXPECT_TRUE(loader.Read(whole, cursor, bytes.data() + bytes.size()));
}

TEST(RecordLoader, AStatedTextLengthBeyondTheBytesIsRefused)
{
    // A long-form text (version 59) whose length runs past the bytes, and
    // one beyond the stream's longest text.
    for (const uint32_t field : {200u, 70000u}) {
        std::vector<uint8_t> bytes(8, 0);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&field);
        // The layout is eight zero bytes, the four bytes of the length in the machine's own order
        // and 100 letters, 112 bytes in total. A length of 200 therefore asks for twice the
        // letters that follow.
        bytes.insert(bytes.end(), p, p + 4);
        bytes.resize(bytes.size() + 100, 'x');
        AssetRecordLoader loader(59, kGeneration);
        const uint8_t* cursor = bytes.data();
        AssetIndexRec record;
        EXPECT_FALSE(loader.Read(record, cursor, bytes.data() + bytes.size())) << field;
        EXPECT_EQ(cursor, bytes.data()) << field;
    }
}

TEST(RecordLoader, SteppingAgreesWithReadingForEveryVersion)
{
    // Mostly zero bytes with small values here and there: texts of a few
    // bytes, some bodies that read and many that run out, in every layout.
    std::mt19937 random(3);
    // The generator has a fixed seed and a sequence set by the standard, so a failing version and
    // trial number can be reproduced by running the test again.
    for (uint32_t version = 20; version <= AssetIndexRec::kBodyVersion; ++version) {
        AssetRecordLoader loader(version, kGeneration);
        int readWhole = 0;
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<uint8_t> bytes(60 + random() % 240, 0);
            // About one byte in eight is redrawn from 0 to 3, which keeps lengths read from these
            // bytes small enough that some bodies still fit into their 60 to 299 bytes.
            for (uint8_t& byte : bytes)
                if (random() % 8 == 0)
                    byte = uint8_t(random() % 4);
            const uint8_t* end = bytes.data() + bytes.size();
            const uint8_t* read = bytes.data();
            const uint8_t* stepped = bytes.data();
            AssetIndexRec record;
            const bool wasRead = loader.Read(record, read, end);
            EXPECT_EQ(loader.Skip(stepped, end), wasRead) << version << " trial " << trial;
            // Holds for refused bodies too, where both cursors must still be at the start.
            EXPECT_EQ(stepped, read) << version << " trial " << trial;
            readWhole += wasRead;
        }
        // Guards the comparison itself: if a version accepted or refused all 200 bodies, agreement
        // between Read and Skip would have been tested on one outcome alone.
        EXPECT_GT(readWhole, 0) << version;
        EXPECT_LT(readWhole, 200) << version;
    }
}

} // namespace
