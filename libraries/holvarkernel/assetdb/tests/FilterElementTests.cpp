/*
 * Filter elements are tested against asset records, then written to streams, read back and turned
 * into text. Match takes a record and a flag: without the flag a costly test may answer Unknown,
 * with it the answer is worked out, and groups combine these three values. Elements ask an
 * installed services object for validation, replacements and group members, so the tests put a
 * steerable one in its place for their own duration. The stream tests compare exact bytes, because
 * a stored filter must read back as the same tree, and also feed in damaged input.
 */
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBFilterElementTimestamp.h"
#include "filters/KOBFilterServices.h"
#include "filters/KOBFilterStreams.h"
#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Match = KOBFilterMatch;

// Writes the element to a fresh stream and copies out what was written. The result of the write is
// not looked at, so a null element can be passed as well; it comes out as four zero bytes.
std::vector<uint8_t> Bytes(const KOBFilterElement* element)
{
    CXStreamDynamicBuffer buffer;
    KOBWriteFilterElement(element, buffer);
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// The stream has to go back to its start after writing, or reading would begin at the end. The
// caller owns the element; a refused tree comes back as an empty pointer.
std::unique_ptr<KOBFilterElement> ReadBack(const std::vector<uint8_t>& bytes)
{
    CXStreamDynamicBuffer buffer;
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
    return std::unique_ptr<KOBFilterElement>(KOBReadFilterElement(buffer));
}

std::string Text(const Zel::PString& text)
{
    return text.TextOrEmpty();
}

// A fixed answer, counting how often it was asked.
class Fixed : public KOBFilterElement
{
public:
    // Without a counter nothing is counted. The counter belongs to the test and must outlive the
    // element.
    Fixed(KOBFilterMatch answer, int* calls = nullptr) : m_answer(answer), m_calls(calls) {}
    // Gives the same answer for either pass and whatever the record. The method is const, but can
    // count because the counter lies outside the object.
    KOBFilterMatch Match(AssetIndexRec&, bool) const override
    {
        if (m_calls)
            ++*m_calls;
        return m_answer;
    }

private:
    KOBFilterMatch m_answer;
    int* m_calls;
};

// Services a test steers: validation counted, replacements and group
// members from tables.
class TestServices : public KOBFilterServices
{
public:
    // Installing returns the services that were active before, and the destructor puts them back.
    // An object of this class therefore has to live as long as the elements under test may ask for
    // services.
    TestServices() : m_previous(KOBFilterServices::Install(this)) {}
    ~TestServices() override { KOBFilterServices::Install(m_previous); }

    void ValidateAssetNow(AssetIndexRec& record) override
    {
        // Sets the flag that marks the record as validated, but no fault or warning bits: a test
        // sets those itself. A second full match can then answer from the record without another
        // call.
        ++validations;
        record.cacheFlags |= AssetIndexRec::kValidated;
    }
    // The first pair whose left side fits decides. A KUID that isn't listed resolves to itself,
    // which means it is not obsolete.
    KUID ResolveObsoletion(const KUID& kuid) override
    {
        for (const auto& [from, to] : known)
            if (from == kuid)
                return to;
        return kuid;
    }
    // One step of replacement, not the whole chain. A KUID without an entry answers with itself,
    // and this is one of the ways a walk along replacements ends.
    KUID GetReplacingAsset(const KUID& kuid) override
    {
        for (const auto& [from, to] : replacing)
            if (from == kuid)
                return to;
        return kuid;
    }
    // Adds to the set without clearing it, so members of several groups can be gathered in one
    // set.
    void GetAssetGroupMembers(const KUID& group, KUIDSet& members) override
    {
        for (const auto& [g, member] : groups)
            if (g == group)
                members.Insert(member);
    }
    // The "own" KUID in the table of bool kinds carries the same number, which makes that record
    // the current user's.
    int32_t GetCurrentUserId() override { return 500; }

    int validations = 0;
    std::vector<std::pair<KUID, KUID>> known;
    std::vector<std::pair<KUID, KUID>> replacing;
    std::vector<std::pair<KUID, KUID>> groups;

private:
    // Declared last and so initialised last: the tables and the counter are already built when the
    // constructor installs this object.
    KOBFilterServices* m_previous;
};

// A record with a name and a local path. The other fields keep the constructor's defaults, and
// several cases lean on those: such a record reads as enabled, up to date and with listing and
// commit privilege.
AssetIndexRec Installed(const KUID& kuid, const char* name)
{
    AssetIndexRec record(kuid);
    record.name = CXString(name);
    record.localPath = Zel::String("local/asset");
    return record;
}

TEST(FilterElementGroup, CombinesInThreeValues)
{
    struct Case
    {
        uint8_t matchAll;
        uint8_t negate;
        std::vector<Match> answers;
        Match expected;
    };
    // With matchAll, NoMatch beats Unknown and Unknown beats Match; without it, Match beats
    // Unknown and Unknown beats NoMatch. {Unknown, NoMatch} under matchAll is therefore NoMatch:
    // the loop may not stop at the first Unknown. Negation swaps the definite answers and leaves
    // Unknown. An empty group is a Match in both modes, before negation.
    const Case cases[] = {
        {1, 0, {}, Match::Match},
        {0, 0, {}, Match::Match},
        {1, 1, {}, Match::NoMatch},
        {1, 0, {Match::Unknown, Match::NoMatch}, Match::NoMatch},
        {1, 0, {Match::Unknown, Match::Match}, Match::Unknown},
        {1, 0, {Match::Match, Match::Match}, Match::Match},
        {0, 0, {Match::Unknown, Match::Match}, Match::Match},
        {0, 0, {Match::Unknown, Match::NoMatch}, Match::Unknown},
        {0, 0, {Match::NoMatch, Match::NoMatch}, Match::NoMatch},
        {1, 1, {Match::Unknown}, Match::Unknown},
        {1, 1, {Match::Match}, Match::NoMatch},
        {0, 1, {Match::NoMatch}, Match::Match},
    };
    AssetIndexRec record(KUID(1, 2, 0));
    for (const Case& c : cases) {
        KOBFilterElementGroup group;
        group.SetMatchAll(c.matchAll);
        group.SetNegate(c.negate);
        // The elements are allocated here and handed over to the group; the test keeps no pointer
        // to them.
        for (Match answer : c.answers)
            group.Add(new Fixed(answer));
        EXPECT_EQ(group.Match(record, false), c.expected)
            << "matchAll " << int(c.matchAll) << " negate " << int(c.negate) << " count " << c.answers.size();
    }
}

TEST(FilterElementGroup, DecidingAnswerStopsTheLoop)
{
    // One counter serves the second element of both groups. It stays 0 only if neither of them was
    // asked.
    int after = 0;
    AssetIndexRec record(KUID(1, 2, 0));
    // A new group requires all of its elements by default, so no mode is set here. NoMatch ends
    // that loop, and Match ends the other one.
    KOBFilterElementGroup all;
    all.Add(new Fixed(Match::NoMatch));
    all.Add(new Fixed(Match::Match, &after));
    EXPECT_EQ(all.Match(record, true), Match::NoMatch);
    KOBFilterElementGroup any;
    any.SetMatchAll(0);
    any.Add(new Fixed(Match::Match));
    any.Add(new Fixed(Match::NoMatch, &after));
    EXPECT_EQ(any.Match(record, true), Match::Match);
    EXPECT_EQ(after, 0);
}

TEST(FilterElementBool, FaultyIsLeftToTheFullPassAndSkippedWhenAnotherTestFails)
{
    TestServices services;
    AssetIndexRec record = Installed(KUID(7, 1, 0), "Box");
    KOBFilterElementBool faulty(KOBFilterElementBool::kFaulty);
    // The cheap pass must not start a validation, so the answer is left open and the counter stays
    // at 0.
    EXPECT_EQ(faulty.Match(record, false), Match::Unknown);
    EXPECT_EQ(services.validations, 0);

    // The record is not built in, so the first element decides the group. The order matters: even
    // the full pass never gets to the costly test behind it.
    KOBFilterElementGroup group(new KOBFilterElementBool(KOBFilterElementBool::kBuiltin));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kFaulty));
    EXPECT_EQ(group.Match(record, false), Match::NoMatch);
    EXPECT_EQ(group.Match(record, true), Match::NoMatch);
    EXPECT_EQ(services.validations, 0);

    // Full: validated once, then the cached bit answers.
    record.status1 |= AssetIndexRec::kFaulty;
    EXPECT_EQ(faulty.Match(record, true), Match::Match);
    EXPECT_EQ(faulty.Match(record, true), Match::Match);
    // Two full matches, one validation: the first sets the validated flag and the second finds it.
    EXPECT_EQ(services.validations, 1);

    // A negated "faulty" stays Unknown in the cheap pass.
    KOBFilterElementGroup notFaulty;
    notFaulty.AddNot(new KOBFilterElementBool(KOBFilterElementBool::kFaulty));
    // The record has been validated by now and its faulty bit is set, yet the cheap pass still
    // answers Unknown. It does not use the stored result even when there is one.
    EXPECT_EQ(notFaulty.Match(record, false), Match::Unknown);
    EXPECT_EQ(notFaulty.Match(record, true), Match::NoMatch);
}

TEST(FilterElementBool, KindsReadTheRecord)
{
    TestServices services;
    const KUID own(500, 1, 0);
    struct Case
    {
        int32_t kind;
        std::function<void(AssetIndexRec&)> setup;
        bool expected;
    };
    // Two common set-ups: one leaves the installed record as it is, the other takes away its local
    // path.
    auto none = [](AssetIndexRec&) {};
    auto bare = [](AssetIndexRec& r) { r.localPath = Zel::String(); };
    // Each row changes a fresh installed record and names the answer of the full pass. Many kinds
    // appear with a matching and a failing record, so that a test that ignored its field would be
    // noticed. The last row uses a kind that does not exist, which must not match.
    const Case cases[] = {
        {KOBFilterElementBool::kLocal, none, true},
        {KOBFilterElementBool::kLocal, bare, false},
        {KOBFilterElementBool::kTessaryOnly, [](AssetIndexRec& r) { r.status0 |= AssetIndexRec::kListedNow; }, false},
        {KOBFilterElementBool::kTessaryOnly,
         [](AssetIndexRec& r) {
             // Being listed is not enough for this kind: the row before has the same flag and
             // fails because the record still has its local path.
             r.localPath = Zel::String();
             r.status0 |= AssetIndexRec::kListedNow;
         },
         true},
        {KOBFilterElementBool::kTessary, [](AssetIndexRec& r) { r.status0 |= AssetIndexRec::kListedNow; }, true},
        {KOBFilterElementBool::kLocationUnknown, bare, true},
        {KOBFilterElementBool::kLocationUnknown, none, false},
        {KOBFilterElementBool::kLocallyAvailable, none, true},
        {KOBFilterElementBool::kLocallyAvailable, [](AssetIndexRec& r) { r.status0 = 0; }, false},
        {KOBFilterElementBool::kLocallyAvailable,
         [](AssetIndexRec& r) {
             // A folder open for editing does not replace the local path: without that path the
             // asset is not locally available.
             r.localPath = Zel::String();
             r.editFolder = Zel::String("edit");
         },
         false},
        {KOBFilterElementBool::kUpToDate, none, true},
        {KOBFilterElementBool::kLocallyModified, none, true},
        {KOBFilterElementBool::kLocallyModified,
         [](AssetIndexRec& r) {
             // A built-in asset with only its original path counts as unmodified, whereas the
             // plain installed record in the row before counts as modified.
             r.localPath = Zel::String();
             r.originalPath = Zel::String("orig");
             r.status1 |= AssetIndexRec::kBuiltIn;
         },
         false},
        {KOBFilterElementBool::kValidName, none, true},
        {KOBFilterElementBool::kValidName, [](AssetIndexRec& r) { r.name = CXString(); }, false},
        {KOBFilterElementBool::kValidName,
         [](AssetIndexRec& r) {
             r.name = CXString();
             // A localised name is enough by itself; the row before shows that having neither name
             // fails.
             r.localisedName = CXString("Kiste");
         },
         true},
        {KOBFilterElementBool::kOpenForEdit, [](AssetIndexRec& r) { r.editFolder = Zel::String("edit"); }, true},
        {KOBFilterElementBool::kOpenForEdit, none, false},
        {KOBFilterElementBool::kLocallyEnabled, none, true},
        {KOBFilterElementBool::kFromHueloft, [](AssetIndexRec& r) { r.status0 |= AssetIndexRec::kFromReskin; }, true},
        {KOBFilterElementBool::kBuiltin, [](AssetIndexRec& r) { r.status1 |= AssetIndexRec::kBuiltIn; }, true},
        {KOBFilterElementBool::kListingPrivilege, none, true},
        {KOBFilterElementBool::kListingPrivilege, [](AssetIndexRec& r) { r.status2 = 0; }, false},
        {KOBFilterElementBool::kCommitPrivilege, none, true},
        {KOBFilterElementBool::kHasScriptSource, [](AssetIndexRec& r) { r.status3 |= AssetIndexRec::kHasScriptSource; },
         true},
        {KOBFilterElementBool::kInBaseContentSet,
         [](AssetIndexRec& r) { r.status1 |= AssetIndexRec::kInBaseContentSet; }, true},
        {KOBFilterElementBool::kIsPayware, [](AssetIndexRec& r) { r.status2 |= AssetIndexRec::kPayware; }, true},
        {KOBFilterElementBool::kNewlyInstalled, none, false},
        {KOBFilterElementBool::kHasMissingDependencies,
         [](AssetIndexRec& r) {
             // Two bits are set together: one is the finding, the other says that the finding is
             // known.
             r.status1 |= AssetIndexRec::kMissingDependencies | AssetIndexRec::kMissingDependenciesKnown;
         },
         true},
        {KOBFilterElementBool::kHasMissingDependencies,
         [](AssetIndexRec& r) {
             // Clearing status0 makes the same finding irrelevant: without the state held there,
             // missing dependencies are not reported.
             r.status0 = 0;
             r.status1 |= AssetIndexRec::kMissingDependencies | AssetIndexRec::kMissingDependenciesKnown;
         },
         false},
        {KOBFilterElementBool::kHasFaultyDependencies,
         [](AssetIndexRec& r) {
             // The finding and the mark that it is known lie in different fields here, so both
             // have to be set.
             r.status1 |= AssetIndexRec::kFaultyDependencies;
             r.cacheFlags |= AssetIndexRec::kFaultyDependenciesKnown;
         },
         true},
        // Warnings: the user's own asset, validated on demand.
        {KOBFilterElementBool::kWarnings,
         [&](AssetIndexRec& r) {
             // The record is given the current user's number. Warnings are shown for such an
             // asset, while the built-in record of another author in the next row stays silent
             // despite the same bit.
             r.kuid = own;
             r.status1 |= AssetIndexRec::kWarnings;
         },
         true},
        // Someone else's untouched built-in copy never shows warnings.
        {KOBFilterElementBool::kWarnings,
         [](AssetIndexRec& r) {
             r.localPath = Zel::String();
             r.originalPath = Zel::String("orig");
             r.status1 |= AssetIndexRec::kBuiltIn | AssetIndexRec::kWarnings;
         },
         false},
        // Compatible: a build of at most 4.20, in hundredths.
        {KOBFilterElementBool::kCompatible, [](AssetIndexRec& r) { r.build = 3.505f; }, true},
        {KOBFilterElementBool::kCompatible, [](AssetIndexRec& r) { r.build = 4.2f; }, true},
        {KOBFilterElementBool::kCompatible, [](AssetIndexRec& r) { r.build = 4.21f; }, false},
        {KOBFilterElementBool::kCompatible, [](AssetIndexRec& r) { r.build = 5.0f; }, false},
        {99, none, false},
    };
    for (const Case& c : cases) {
        // A new record for each row: the matches store results in it, which would otherwise leak
        // into the next row.
        AssetIndexRec record = Installed(KUID(7, 1, 0), "Box");
        c.setup(record);
        KOBFilterElementBool element(c.kind);
        EXPECT_EQ(element.Match(record, true), c.expected ? Match::Match : Match::NoMatch)
            << Text(element.GetFieldName()) << " kind " << c.kind;
    }
}

TEST(FilterElementBool, ObsoleteFollowsTheGenerationAndInArchiveIsWorkedOutOnce)
{
    TestServices services;
    AssetIndexRec record = Installed(KUID(7, 1, 0), "Box");
    KOBFilterElementBool obsolete(KOBFilterElementBool::kObsolete);
    // Moves the generation on, so that no answer stored earlier counts as current.
    AssetIndex::BumpObsoletionGeneration();
    EXPECT_EQ(obsolete.Match(record, false), Match::NoMatch);
    // The table now names a newer KUID, but the generation has not moved. The stored NoMatch is
    // expected to stand until it does, so whoever changes the obsoletions also has to bump the
    // generation.
    services.known.push_back({KUID(7, 1, 0), KUID(7, 1, 1)});
    // Cached until the table's generation moves on.
    EXPECT_EQ(obsolete.Match(record, false), Match::NoMatch);
    AssetIndex::BumpObsoletionGeneration();
    EXPECT_EQ(obsolete.Match(record, false), Match::Match);

    // Makes the archive state unknown again. The complement is computed as an int, hence the cast
    // back to a byte.
    record.status0 &= uint8_t(~AssetIndexRec::kInArchiveKnown);
    KOBFilterElementBool inArchive(KOBFilterElementBool::kInArchive);
    // The cheap pass neither looks for the asset nor marks the state as known. The full pass below
    // does both, and from then on the cheap pass can answer too.
    EXPECT_EQ(inArchive.Match(record, false), Match::Unknown);
    EXPECT_FALSE(record.status0 & AssetIndexRec::kInArchiveKnown);
    EXPECT_EQ(inArchive.Match(record, true), Match::NoMatch);
    EXPECT_TRUE(record.status0 & AssetIndexRec::kInArchiveKnown);
    EXPECT_EQ(inArchive.Match(record, false), Match::NoMatch);
    // Setting the bit by hand changes the answer, which shows that it now comes from the record
    // alone.
    record.status0 |= AssetIndexRec::kInArchive;
    EXPECT_EQ(inArchive.Match(record, false), Match::Match);
}

TEST(FilterElementInt, IntervalsAndValues)
{
    AssetIndexRec record = Installed(KUID(42, 1, 0), "Box");
    record.build = 3.5f;
    // The arguments are the kind, the lower and upper bound, and whether each bound belongs to the
    // interval. Build 3.5 is tested as 350, so it lies in the interval from 350 upwards, and drops
    // out once the lower bound is excluded.
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kVersion, 350, INT32_MAX, 1, 1).Match(record, false),
              Match::Match);
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kVersion, 350, INT32_MAX, 0, 1).Match(record, false),
              Match::NoMatch);
    record.build = 3.4999f;
    // Hundredths are cut off, not rounded: 3.4999 times 100 is 349.99 and gives 349. Rounding
    // would put this build into the interval that starts at 350.
    EXPECT_EQ(KOBFilterElementInt::VersionValue(record.build), 349);
    EXPECT_EQ(KOBFilterElementInt::VersionValue(3.5f), 350);

    // Unrated assets test 255.
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kLocalRating, 255, 255, 1, 1).Match(record, false),
              Match::Match);
    record.localRating = 4;
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kLocalRating, 4, 5, 1, 1).Match(record, false), Match::Match);
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kLocalRating, 4, 5, 0, 1).Match(record, false), Match::NoMatch);

    // Signed comparison of the author.
    record.kuid = KUID(-3, 5, 2);
    // The author here is -3. Read as an unsigned number it would be huge and fall outside an
    // interval that ends at -2.
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kAuthor, INT32_MIN, -2, 1, 0).Match(record, false),
              Match::Match);
    EXPECT_EQ(KOBFilterElementInt(KOBFilterElementInt::kAuthor, -3, -3, 0, 1).Match(record, false), Match::NoMatch);
    // Kind 7 does not exist. It answers NoMatch and is not treated as a value of 0, which this
    // interval would accept.
    EXPECT_EQ(KOBFilterElementInt(7, 0, 0, 1, 1).Match(record, false), Match::NoMatch);
}

TEST(FilterElementTimestamp, InstallationTimeOfARecordWithoutStorage)
{
    AssetIndexRec record = Installed(KUID(42, 1, 0), "Box");
    record.installTime = 1000;
    record.previousInstallTime = 500;
    record.modifyTime = 2000;
    KOBFilterElementTimestamp installed(KOBFilterElementTimestamp::kInstallation, 1000, 1000, 1, 1);
    EXPECT_EQ(installed.Match(record, false), Match::Match);
    record.localPath = Zel::String();
    // Without a local path the install time of 1000 no longer applies and the previous one, 500,
    // is tested instead. The next line confirms it with an interval that holds just 500.
    EXPECT_EQ(installed.Match(record, false), Match::NoMatch);
    EXPECT_EQ(KOBFilterElementTimestamp(0, 500, 500, 1, 1).Match(record, false), Match::Match);
    // Both bounds are excluded, and the modify time of 2000 lies strictly between 1999 and 2001.
    // With 2000 as the excluded lower bound it fails.
    EXPECT_EQ(KOBFilterElementTimestamp(1, 1999, 2001, 0, 0).Match(record, false), Match::Match);
    EXPECT_EQ(KOBFilterElementTimestamp(1, 2000, 2001, 0, 0).Match(record, false), Match::NoMatch);
    // An unknown kind does not match even with the widest interval possible.
    EXPECT_EQ(KOBFilterElementTimestamp(9, 0, ~0ull, 1, 1).Match(record, false), Match::NoMatch);
}

TEST(FilterElementString, NamesQuotedAndPlain)
{
    AssetIndexRec box = Installed(KUID(1, 1, 0), "box");
    AssetIndexRec boxcar = Installed(KUID(1, 2, 0), "boxcar");
    // Quotes around a name ask for an exact comparison and are removed from the stored text. Exact
    // still ignores case: "Box" matches box, but not boxcar, which the plain form finds because it
    // contains the text.
    KOBFilterElementString exact(KOBFilterElementString::kAssetName, Zel::PString("\"Box\""));
    EXPECT_EQ(exact.GetExact(), 1);
    EXPECT_EQ(Text(exact.GetText()), "Box");
    EXPECT_EQ(exact.Match(box, false), Match::Match);
    EXPECT_EQ(exact.Match(boxcar, false), Match::NoMatch);
    KOBFilterElementString plain(KOBFilterElementString::kAssetName, Zel::PString("Box"));
    EXPECT_EQ(plain.GetExact(), 0);
    EXPECT_EQ(plain.Match(box, false), Match::Match);
    EXPECT_EQ(plain.Match(boxcar, false), Match::Match);

    // Quotes mean nothing to other kinds; an empty exact text never matches,
    // an empty plain one always does.
    EXPECT_EQ(KOBFilterElementString(KOBFilterElementString::kEraList, Zel::PString("\"1990\"")).GetExact(), 0);
    // The text is empty once its quotes are removed, and still counts as exact.
    EXPECT_EQ(KOBFilterElementString(0, Zel::PString("\"\"")).Match(box, false), Match::NoMatch);
    AssetIndexRec unnamed = Installed(KUID(1, 3, 0), "");
    EXPECT_EQ(KOBFilterElementString(0, Zel::PString()).Match(unnamed, false), Match::Match);
    // The collating weights: letters fold, control bytes all weigh alike.
    EXPECT_TRUE(KOBFilterElementString::CollatesEqual("a\x01", "A\x1f"));
    // A text is not equal to its own beginning; both have to end together.
    EXPECT_FALSE(KOBFilterElementString::CollatesEqual("ab", "abc"));
    // Folding does not reach bytes such as 0xE4 and 0xC4, which are the small and capital form of
    // one letter in Latin-1. They stay different here.
    EXPECT_FALSE(KOBFilterElementString::ContainsNoCase("b\xe4r", "B\xc4R"));
}

TEST(FilterElementString, ListsAndKeywords)
{
    AssetIndexRec record = Installed(KUID(1, 1, 0), "Bridge");
    record.kindCodes = CXString("TK;BRG");
    record.eraList = CXString("1990;2000");
    record.regionList = CXString("DE");
    record.keywords = CXString("steel;girder");
    struct Case
    {
        int32_t kind;
        const char* text;
        bool expected;
    };
    // In a pattern ";" joins conditions that must all hold, "|" offers alternatives and "-"
    // demands absence: "TK;-BRG" fails because BRG is in the list. Kinds 1, 2 and 4 compare whole
    // entries, so "200" does not find 2000, whereas keywords (kind 3) also match a part, as "gird"
    // does in girder. Case counts in both. An empty text matches for kind 1, but not for keywords.
    const Case cases[] = {
        {1, "TK;BRG", true},     {1, "TK;-BRG", false}, {1, "SPLN|TK", true},    {1, "tk", false},
        {1, "", true},           {2, "2000", true},     {2, "200", false},       {4, "DE", true},
        {4, "-DE", false},       {3, "gird", true},     {3, "steel;gird", true}, {3, "steel;wood", false},
        {3, "wood|steel", true}, {3, "", false},        {3, "Steel", false},
    };
    for (const Case& c : cases) {
        KOBFilterElementString element(c.kind, Zel::PString(c.text));
        EXPECT_EQ(element.Match(record, false), c.expected ? Match::Match : Match::NoMatch) << c.kind << " " << c.text;
    }
    // A pattern made of nothing but an exclusion matches when the excluded entry is absent.
    EXPECT_TRUE(KOBMatchListPattern("TK;BRG", "-SPLN"));
    EXPECT_FALSE(KOBMatchListPattern("TK;BRG", "SPLN"));
}

TEST(FilterElementAssetID, IdsGroupsAndDescendents)
{
    TestServices services;
    const KUID a(1, 1, 0), b(1, 2, 0), c(1, 3, 0), group(9, 9, 0);
    services.groups.push_back({group, b});
    // The chain runs from a to b to c, and c names itself, which marks its end.
    services.replacing = {{a, b}, {b, c}, {c, c}};
    AssetIndexRec recordA = Installed(a, "A");
    AssetIndexRec recordB = Installed(b, "B");

    EXPECT_EQ(KOBFilterElementAssetID(0, a).Match(recordA, false), Match::Match);
    EXPECT_EQ(KOBFilterElementAssetID(0, a).Match(recordB, false), Match::NoMatch);
    // The group is turned into its members, here just b, and Match then looks for the record among
    // them.
    KOBFilterElementAssetID inGroup(2, group);
    EXPECT_EQ(inGroup.GetExpanded().Size(), 1u);
    EXPECT_EQ(inGroup.Match(recordB, false), Match::Match);
    EXPECT_EQ(inGroup.Match(recordA, false), Match::NoMatch);

    // A -> B -> C: A descends to C; the walk ends when C comes back.
    KOBFilterElementAssetID descendsToC(1, c);
    // Following replacements is left to the full pass, so the cheap one gives no definite answer
    // even though the chain does lead to c.
    EXPECT_EQ(descendsToC.Match(recordA, false), Match::Unknown);
    EXPECT_EQ(descendsToC.Match(recordA, true), Match::Match);
    KOBFilterElementAssetID descendsToOther(1, KUID(5, 5, 0));
    EXPECT_EQ(descendsToOther.Match(recordA, true), Match::NoMatch);
    // A loop of replacements ends too.
    services.replacing = {{a, b}, {b, a}};
    // Starting at a, the walk reaches b and then a again. It has to notice the return, or it would
    // never end.
    EXPECT_EQ(descendsToOther.Match(recordA, true), Match::NoMatch);
    // No record: the null KUID ends the walk.
    services.replacing = {{a, KUID::Null()}};
    EXPECT_EQ(descendsToOther.Match(recordA, true), Match::NoMatch);

    // The list form keeps the null KUID, the single form drops it.
    EXPECT_EQ(KOBFilterElementAssetID(0, std::vector<KUID>{KUID::Null(), a}).GetChosen().Size(), 2u);
    EXPECT_EQ(KOBFilterElementAssetID(0, KUID::Null()).GetChosen().Size(), 0u);
    KUIDSet candidates;
    KOBFilterElementGroup tree(new KOBFilterElementAssetID(0, KUIDSet{a, b}));
    tree.AddNot(new KOBFilterElementAssetID(1, c));
    tree.CollectCandidates(candidates);
    // The candidates are a and b from the first element and c from the negated one. Negation does
    // not keep an element's KUIDs out: they are assets to look at, not assets that match.
    EXPECT_EQ(candidates.Size(), 3u);
}

TEST(FilterElementAssetID, GroupMembersComeFromTheGroupTable)
{
    const KUID group(9, 1, 0), member(4, 1, 0), other(4, 2, 0);
    // The table is keyed by the asset and holds the groups it belongs to. Finding the members of a
    // group therefore means searching it in the other direction.
    AssetRelationTable::Groups().SetRelations(member, KUIDSet{group});
    AssetRelationTable::Groups().SetRelations(other, KUIDSet{KUID(9, 2, 0)});
    KOBFilterElementAssetID inGroup(KOBFilterElementAssetID::kAssetGroup, group);
    // Cleared as soon as the element exists: the members must have been gathered in its
    // constructor. It also leaves the shared table empty for other tests.
    AssetRelationTable::Groups().Clear();
    // The other asset belongs to group 9, 2 and must not appear.
    EXPECT_EQ(std::vector<KUID>(inGroup.GetExpanded().begin(), inGroup.GetExpanded().end()), std::vector<KUID>{member});
    // Only asset-group elements expand.
    EXPECT_TRUE(KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, group).GetExpanded().IsEmpty());
}

TEST(FilterStreams, NegatedObsoleteGroupIsEighteenBytes)
{
    KOBFilterElementGroup group(new KOBFilterElementBool(KOBFilterElementBool::kObsolete));
    group.SetNegate(1);
    // The parts add up to 18 bytes: 4 for the group code with its low byte first, 2 flag bytes, 4
    // for the count of 1, 4 for the code of the bool element and 4 for its kind, 6.
    const std::vector<uint8_t> expected = {0x70, 0x75, 0x72, 0x67, 0x01, 0x01, 0x01, 0x00, 0x00,
                                           0x00, 0x6C, 0x6F, 0x6F, 0x62, 0x06, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(&group), expected);
    auto back = ReadBack(expected);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(group));
    EXPECT_EQ(Bytes(back.get()), expected);
}

TEST(FilterStreams, BodiesAsStored)
{
    KOBFilterElementString abc(0, Zel::PString("abc"));
    // After the code and the kind comes a length of 4 for a text of three letters: it includes the
    // closing zero. One more byte follows the text.
    const std::vector<uint8_t> abcBytes = {0x6E, 0x72, 0x74, 0x73, 0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0};
    EXPECT_EQ(Bytes(&abc), abcBytes);

    KOBFilterElementAssetID id(0, KUID(-3, 5, 2));
    // After the code, the kind and a count of 1, the KUID takes eight bytes. The first four hold
    // 5; the last four form 0x05FFFFFD, which is 2 shifted left by 25 bits plus the low 25 bits of
    // -3, 0x1FFFFFD. The negative author must come back with its sign.
    const std::vector<uint8_t> idBytes = {0x74, 0x73, 0x73, 0x61, 0, 0, 0,    0,    1,    0,
                                          0,    0,    5,    0,    0, 0, 0xFD, 0xFF, 0xFF, 0x05};
    EXPECT_EQ(Bytes(&id), idBytes);
    auto back = ReadBack(idBytes);
    ASSERT_TRUE(back);
    // The cast relies on the type code in the bytes, which makes the reader create an element of
    // this class.
    const auto& chosen = static_cast<const KOBFilterElementAssetID&>(*back).GetChosen();
    ASSERT_EQ(chosen.Size(), 1u);
    EXPECT_EQ(*chosen.begin(), KUID(-3, 5, 2));

    std::vector<uint8_t> null = {0, 0, 0, 0};
    // Writing a null element returns false, yet still puts a zero code into the stream. Reading
    // that code gives no element.
    EXPECT_FALSE(KOBWriteFilterElement(nullptr, *std::make_unique<CXStreamDynamicBuffer>()));
    EXPECT_EQ(Bytes(nullptr), null);
    EXPECT_FALSE(ReadBack(null));
}

TEST(FilterStreams, EveryKindRoundTripsThroughStreamAndText)
{
    // Functions are stored, not elements, so that each element is built in the loop and owned
    // there.
    std::vector<std::function<KOBFilterElement*()>> makers = {
        [] { return new KOBFilterElementGroup(); },
        [] {
            auto* g = new KOBFilterElementGroup(new KOBFilterElementBool(KOBFilterElementBool::kFaulty));
            g->SetMatchAll(0);
            g->AddNot(new KOBFilterElementInt(2, 350, INT32_MAX, 1, 1));
            return g;
        },
    };
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 26, 30})
        makers.push_back([kind] { return new KOBFilterElementBool(kind); });
    // The bits of the kind vary the two bound flags: kind 1 passes 1 and 0, kind 2 passes 0 and 2,
    // kind 3 passes 1 and 2.
    for (int32_t kind : {0, 1, 2, 3})
        makers.push_back([kind] { return new KOBFilterElementInt(kind, -4, 5, kind & 1, kind & 2); });
    // The text has brackets, a backslash and a tab, which the value text has to escape but the
    // stream has to carry unchanged.
    for (int32_t kind : {0, 1, 2, 3, 4, 5})
        makers.push_back([kind] { return new KOBFilterElementString(kind, Zel::PString("a(b)\\c\t")); });
    makers.push_back([] { return new KOBFilterElementString(0, Zel::PString("\"Box\"")); });
    makers.push_back([] { return new KOBFilterElementString(3, Zel::PString()); });
    // Both bounds need more than 32 bits. The value text shows only part of such numbers, so it is
    // the byte comparison that would reveal a lost upper half.
    for (int32_t kind : {0, 1, 2})
        makers.push_back([kind] { return new KOBFilterElementTimestamp(kind, 0x100000005ull, 0xFFFFFFFFFFull, 1, 0); });
    for (int32_t kind : {0, 1, 2, 3})
        makers.push_back([kind] {
            return new KOBFilterElementAssetID(kind, std::vector<KUID>{KUID(-3, 5, 2), KUID(1, 2, 0), KUID::Null()});
        });

    for (auto& make : makers) {
        std::unique_ptr<KOBFilterElement> element(make());
        const std::vector<uint8_t> bytes = Bytes(element.get());
        auto back = ReadBack(bytes);
        ASSERT_TRUE(back) << Text(element->GetFieldName());
        EXPECT_EQ(back->GetType(), element->GetType());
        // Writing the copy again and comparing bytes is stricter than Equals, which, for instance,
        // treats an exact and a plain name filter of the same text as equal.
        EXPECT_EQ(Bytes(back.get()), bytes) << Text(element->GetFieldName());
        EXPECT_EQ(Text(back->GetFieldName()), Text(element->GetFieldName()));
        EXPECT_EQ(Text(back->GetValueText()), Text(element->GetValueText()));
        // Equality is asked in both directions, since either element could be the one that
        // compares.
        EXPECT_TRUE(back->Equals(*element)) << Text(element->GetFieldName());
        EXPECT_TRUE(element->Equals(*back));
    }
}

TEST(FilterStreams, DefaultsOfEveryTypeCode)
{
    struct Case
    {
        uint32_t code;
        const char* field;
        const char* value;
    };
    // These are the values an element has before a body is read into it. The round brackets in
    // "(0,0)" mean that both bounds are excluded.
    const Case cases[] = {
        {KOBFilterTypeGroup, "group", ""},
        {KOBFilterTypeBool, "locally-available", "true"},
        {KOBFilterTypeInt, "author", "(0,0)"},
        {KOBFilterTypeString, "asset-name", ""},
        {KOBFilterTypeTimestamp, "installation-timestamp", "(0,0)"},
        {KOBFilterTypeAssetID, "asset-id", ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KOBFilterElement> element(KOBCreateFilterElement(c.code));
        ASSERT_TRUE(element);
        EXPECT_EQ(element->GetType(), c.code);
        EXPECT_EQ(Text(element->GetFieldName()), c.field);
        EXPECT_EQ(Text(element->GetValueText()), c.value);
    }
    // An unknown code gives a null pointer, not a bare element; this is what lets the reader
    // refuse a tree.
    EXPECT_EQ(KOBCreateFilterElement(0), nullptr);
    EXPECT_EQ(KOBCreateFilterElement(KOBFilterTypeCode('x', 'x', 'x', 'x')), nullptr);
}

TEST(FilterStreams, DamagedTreesAreRefused)
{
    // An unknown record inside a group refuses the whole tree.
    std::vector<uint8_t> bytes = {0x70, 0x75, 0x72, 0x67, 1, 0, 2, 0,   0,   0,   0x6C,
                                  0x6F, 0x6F, 0x62, 6,    0, 0, 0, 'x', 'x', 'x', 'x'};
    // The group announces two elements. The first is complete and valid, but the second has an
    // unknown code, and no partial tree is returned.
    EXPECT_FALSE(ReadBack(bytes));
    // A count far beyond the bytes left stops at the end of the stream.
    std::vector<uint8_t> huge = {0x70, 0x75, 0x72, 0x67, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The group claims 0xFFFFFFFF elements and has no bytes for the first, so it is refused.
    EXPECT_FALSE(ReadBack(huge));
    std::vector<uint8_t> manyKUIDs = {0x74, 0x73, 0x73, 0x61, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    auto ids = ReadBack(manyKUIDs);
    // A KUID list is treated more mildly than a group: it claims 0x7FFFFFFF entries and has none,
    // but the element is still made. The bound on its size shows that the claimed count is not
    // filled up with null KUIDs.
    ASSERT_TRUE(ids);
    EXPECT_LE(static_cast<const KOBFilterElementAssetID&>(*ids).GetChosen().Size(), 1u);
    // A group whose count cannot be read reads as empty.
    auto empty = ReadBack({0x70, 0x75, 0x72, 0x67, 1, 1});
    ASSERT_TRUE(empty);
    // Both flag bytes are there and the stream ends before the count, which is then taken as 0.
    // This differs from a readable count whose elements are missing.
    EXPECT_EQ(static_cast<const KOBFilterElementGroup&>(*empty).GetCount(), 0u);
    // A cut body reads its missing numbers as 0.
    auto cut = ReadBack({0x65, 0x74, 0x6E, 0x69, 2, 0, 0, 0, 7, 0, 0, 0, 1});
    ASSERT_TRUE(cut);
    // The lower bound 7 is complete, but just one byte of the upper bound is left. That part is
    // dropped, so the bound reads as 0 and not as 1; the bound flags are missing too, hence the
    // round brackets.
    EXPECT_EQ(Text(cut->GetValueText()), "(7,0)");
}

TEST(FilterTexts, ValueTextsAndEquality)
{
    // Brackets and backslashes get a backslash in front, because brackets also enclose the value
    // in the text of a group.
    EXPECT_EQ(Text(KOBFilterElementString(0, Zel::PString("a(b)\\c")).GetValueText()), "a\\(b\\)\\\\c");
    // A control byte becomes a backslash and the character 0x40 above it: tab is 9, and 0x49 is I.
    // The byte 0xE9 passes through unchanged.
    EXPECT_EQ(Text(KOBFilterElementString(0, Zel::PString("\t\xe9")).GetValueText()), "\\I\xe9");
    // Square brackets mark an included bound and round ones an excluded bound, separately for each
    // side.
    EXPECT_EQ(Text(KOBFilterElementInt(0, 4, 5, 1, 1).GetValueText()), "[4,5]");
    // The text shows the low 32 bits as a signed number: 0x1FFFFFFFF leaves 0xFFFFFFFF, which is
    // printed as -1. Different times can therefore share one text.
    EXPECT_EQ(Text(KOBFilterElementTimestamp(0, 0x1FFFFFFFFull, 5, 0, 1).GetValueText()), "(-1,5]");
    KOBFilterElementGroup one(new KOBFilterElementString(0, Zel::PString("abc")));
    // A group writes each element as its field name, a colon and the value in brackets, joined by
    // a comma and a space.
    EXPECT_EQ(Text(one.GetValueText()), "asset-name:(abc)");
    one.Add(new KOBFilterElementBool(6));
    EXPECT_EQ(Text(one.GetValueText()), "asset-name:(abc), obsolete:(true)");
    EXPECT_EQ(Text(KOBFilterElementAssetID(0, KUIDSet{KUID(1, 2, 0), KUID(3, 4, 5)}).GetValueText()),
              Text(KUID(1, 2, 0).ToString()) + ", " + Text(KUID(3, 4, 5).ToString()));

    // Exact and plain name filters of one text are equal; so are two Ints of
    // one kind and bounds.
    EXPECT_TRUE(
        KOBFilterElementString(0, Zel::PString("\"abc\"")).Equals(KOBFilterElementString(0, Zel::PString("abc"))));
    EXPECT_TRUE(KOBFilterElementInt(1, 2, 3, 1, 0).Equals(KOBFilterElementInt(1, 2, 3, 1, 0)));
    // The bounds are the same numbers and only the upper one changes from excluded to included,
    // which is enough to make them differ.
    EXPECT_FALSE(KOBFilterElementInt(1, 2, 3, 1, 0).Equals(KOBFilterElementInt(1, 2, 3, 1, 1)));
    // The same KUID under another kind is a different test, so the kind takes part in the
    // comparison.
    EXPECT_FALSE(KOBFilterElementAssetID(0, KUID(1, 2, 0)).Equals(KOBFilterElementAssetID(2, KUID(1, 2, 0))));
    KOBFilterElementGroup negated(new KOBFilterElementBool(6));
    KOBFilterElementGroup plain(new KOBFilterElementBool(6));
    EXPECT_TRUE(negated.Equals(plain));
    negated.SetNegate(1);
    // The contents are still the same; negation alone makes the groups unequal.
    EXPECT_FALSE(negated.Equals(plain));
    // A group around a single element is not equal to that element, even though both would match
    // the same records.
    EXPECT_FALSE(plain.Equals(KOBFilterElementBool(6)));
}

} // namespace
