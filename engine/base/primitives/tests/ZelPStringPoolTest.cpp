/*
 * Checks a pool that stores each text once and hands out counted entries. Intern finds or creates
 * an entry and adds a reference, Release takes one away, and an entry at zero stays linked in its
 * bucket, where it can be revived, until a sweep frees it. The changing calls, such as Insert and
 * ToLower, take over the caller's reference and return the entry that holds the new text, so the
 * old pointer must give way to the result. Each test builds its own pool and compares pointers,
 * counts and bucket positions, since equal texts must mean the same entry.
 */
#include "text/ZelPStringPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Zel::PStringEntry;
using Zel::PStringPool;

namespace {

// Goes by the stored length, so a zero byte inside the text does not cut it short. Null gets a
// text of its own to stay distinct from the empty entry.
std::string TextOf(const PStringEntry* e)
{
    return e ? std::string(e->Text(), e->length) : std::string("<null>");
}

// One Sweep call handles one bucket, so this many calls visit each bucket once wherever the cursor
// stands.
void SweepAll(PStringPool& pool)
{
    for (uint32_t i = 0; i < pool.BucketCount(); ++i)
        pool.Sweep();
}

TEST(PStringPoolTest, HashUsesTheLastSixteenBytes)
{
    PStringPool pool;
    EXPECT_EQ(pool.Hash("abc", 3), 6963u);
    EXPECT_EQ(pool.Hash("", 0), 0u);
    const std::string tail = "/textures/wall01.tga"; // longer than 16 bytes
    // The lengths are 21 and 28, yet the hashes agree, so neither the length nor the bytes before
    // the last sixteen take part.
    EXPECT_EQ(pool.Hash(("a" + tail).c_str(), uint32_t(tail.size() + 1)),
              pool.Hash(("routes/b" + tail).c_str(), uint32_t(tail.size() + 8)));
    EXPECT_NE(pool.Hash("wall01.tga", 10), pool.Hash("wall02.tga", 10));
}

TEST(PStringPoolTest, InternSharesCountsAndRevivesBeforeSweep)
{
    PStringPool pool;
    PStringEntry* a = pool.Intern("abc");
    PStringEntry* b = pool.Intern("abc");
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->Count(), 2);
    // The first Intern made the entry and the second found it, hence one of each.
    EXPECT_EQ(pool.CreatedCount(), 1u);
    EXPECT_EQ(pool.FoundCount(), 1u);

    EXPECT_EQ(PStringPool::Release(a), 1);
    EXPECT_EQ(PStringPool::Release(b), 0);
    // At zero the entry is still linked and can be found. Nothing is freed until its bucket is
    // swept.
    EXPECT_EQ(pool.BucketEntries(6963), 1);
    EXPECT_EQ(pool.Lookup("abc", 3), a);

    PStringEntry* revived = pool.Intern("abc");
    EXPECT_EQ(revived, a);
    // The count is 1 and not 2, which shows that the Lookup above took no reference.
    EXPECT_EQ(revived->Count(), 1);
    SweepAll(pool);
    EXPECT_EQ(pool.Lookup("abc", 3), a) << "a counted entry survives the sweep";

    PStringPool::Release(revived);
    SweepAll(pool);
    // The entry has been freed by now, so a, b and revived must not be followed any more.
    EXPECT_EQ(pool.Lookup("abc", 3), nullptr);
    EXPECT_EQ(pool.BucketEntries(6963), 0);
}

// SweepRecent frees the texts made since its last call that nobody holds,
// keeps every held one, and past RecentBuckets texts made frees nothing.
TEST(PStringPoolTest, SweepRecentFreesThePassingTextsMadeSinceItsLastCall)
{
    // The made count includes the one held text. The cases at RecentBuckets and one above it fix
    // the limit: exactly that many are still swept, one more is not.
    const struct
    {
        uint32_t made;
        bool swept;
    } cases[] = {{1, true}, {2, true}, {40, true}, {PStringPool::RecentBuckets, true},
                 {PStringPool::RecentBuckets + 1, false}, {3 * PStringPool::RecentBuckets, false}};
    for (const auto& c : cases) {
        PStringPool pool;
        PStringEntry* held = pool.Intern("held before");
        PStringPool::Release(pool.Intern("passed before"));
        // This call also sets the count of texts made back to zero, so that c.made below is exact.
        EXPECT_TRUE(pool.SweepRecent());
        EXPECT_EQ(pool.Lookup("passed before", 13), nullptr) << c.made;
        // One held text among the passing ones, each made once.
        PStringEntry* kept = pool.Intern("kept");
        std::vector<std::string> passing;
        // Starts at 1 because "kept" is already the first text made. With c.made = 1 there are no
        // passing texts at all.
        for (uint32_t i = 1; i < c.made; ++i) {
            passing.push_back("text " + std::to_string(i));
            PStringPool::Release(pool.Intern(passing.back().c_str()));
        }
        EXPECT_EQ(pool.SweepRecent(), c.swept) << c.made;
        // When the call returns false the passing texts must still be found, even though nobody
        // holds them.
        for (const std::string& text : passing)
            EXPECT_EQ(pool.Lookup(text.c_str(), uint32_t(text.size())) == nullptr, c.swept) << c.made << " " << text;
        EXPECT_EQ(pool.Lookup("kept", 4), kept) << c.made;
        EXPECT_EQ(pool.Lookup("held before", 11), held) << c.made;
        EXPECT_EQ(kept->Count(), 1);
        // The count starts again: what is made next is swept by the next call.
        PStringPool::Release(pool.Intern("after"));
        // Holds after a false result too: the skipped call also restarted the count, so one new
        // text is well within the limit.
        EXPECT_TRUE(pool.SweepRecent()) << c.made;
        EXPECT_EQ(pool.Lookup("after", 5), nullptr) << c.made;
        PStringPool::Release(kept);
        PStringPool::Release(held);
    }
}

TEST(PStringPoolTest, SweepFreesOneBucketPerCallFromTheLast)
{
    // With seven buckets the cursor can be followed by hand: the first call visits bucket 6 and
    // leaves "abc" alone, the second visits bucket 5 and frees it.
    PStringPool pool(7);
    // "abc" hashes to 6963 % 7 = 5; the cursor goes 6, 5, ...
    PStringPool::Release(pool.Intern("abc"));
    pool.Sweep();
    EXPECT_EQ(pool.BucketEntries(5), 1);
    pool.Sweep();
    EXPECT_EQ(pool.BucketEntries(5), 0);
}

TEST(PStringPoolTest, LookupMovesHitsToTheFront)
{
    PStringPool pool;
    const std::string tail = "_sixteen_bytes__"; // same last 16 bytes: one bucket
    PStringEntry* e1 = pool.Intern(("1" + tail).c_str());
    PStringEntry* e2 = pool.Intern(("2" + tail).c_str());
    PStringEntry* e3 = pool.Intern(("3" + tail).c_str());
    // A new entry is linked at the front, so the order is e3, e2, e1.
    EXPECT_EQ(pool.BucketPosition(e3), 0);
    EXPECT_EQ(pool.BucketPosition(e1), 2);
    const uint32_t found = pool.FoundCount();
    EXPECT_EQ(pool.Lookup(("1" + tail).c_str(), uint32_t(tail.size() + 1)), e1);
    // A Lookup that succeeds adds to the found count just as a repeated Intern does.
    EXPECT_EQ(pool.FoundCount(), found + 1);
    EXPECT_EQ(pool.BucketPosition(e1), 0);
    EXPECT_EQ(pool.BucketPosition(e3), 1);
    EXPECT_EQ(pool.BucketPosition(e2), 2);
    for (PStringEntry* e : {e1, e2, e3})
        PStringPool::Release(e);
}

// The bucket order under a mix of interns, hits, frees and changes in place
// matches a plain move-to-front list.
TEST(PStringPoolTest, BucketOrderFollowsEveryHitLinkAndFree)
{
    PStringPool pool;
    const std::string tail = "_sixteen_bytes__"; // one bucket for all
    std::vector<std::string> model;              // front first
    std::vector<PStringEntry*> held;
    // Serves for new texts and for hits: an absent text removes nothing and is simply put at the
    // front.
    auto touch = [&](const std::string& text) {
        model.erase(std::remove(model.begin(), model.end(), text), model.end());
        model.insert(model.begin(), text);
    };
    for (int i = 0; i < 6; ++i) {
        const std::string text = std::to_string(i) + tail;
        held.push_back(pool.Intern(text.c_str()));
        touch(text);
    }
    // BucketPosition must not move the entry it reports, or the later comparisons in this loop
    // would fail. An ASSERT in here ends only the lambda, not the test.
    auto positions = [&](const char* step) {
        for (size_t i = 0; i < model.size(); ++i) {
            PStringEntry* e = nullptr;
            for (PStringEntry* h : held)
                if (h && TextOf(h) == model[i])
                    e = h;
            ASSERT_NE(e, nullptr) << step;
            EXPECT_EQ(pool.BucketPosition(e), int32_t(i)) << step << " " << model[i];
        }
    };
    positions("interned");
    // From 5 4 3 2 1 0 these hits lead to 3 0 2 5 4 1. The second hit on 2 brings it back ahead of
    // 5.
    for (int i : {2, 5, 2, 0, 3}) {
        const std::string text = std::to_string(i) + tail;
        ASSERT_NE(pool.Lookup(text.c_str(), uint32_t(text.size())), nullptr);
        touch(text);
    }
    positions("looked up");
    // Intern moves the entry to the front as Lookup does, and the Release at once brings its count
    // back to 1.
    PStringPool::Release(pool.Intern(("4" + tail).c_str()));
    touch("4" + tail);
    positions("interned again");
    // A text held once is changed in place: out of the bucket, back in at the front.
    const std::string old = "1" + tail;
    PStringEntry* grown = pool.Insert(held[1], 0, "x");
    ASSERT_EQ(grown, held[1]);
    model.erase(std::remove(model.begin(), model.end(), old), model.end());
    model.insert(model.begin(), "x" + old); // same last 16 bytes: same bucket
    positions("changed in place");
    // Freed entries leave; the rest keep their order.
    PStringPool::Release(held[3]);
    // The sweep below frees this entry, and positions would otherwise read its text through a dead
    // pointer.
    held[3] = nullptr;
    model.erase(std::remove(model.begin(), model.end(), "3" + tail), model.end());
    for (uint32_t b = 0; b < pool.BucketCount(); ++b)
        pool.Sweep();
    positions("swept");
    // The tail alone hashes to the bucket of all these texts, since it is exactly their last
    // sixteen bytes. Five entries are left.
    EXPECT_EQ(pool.BucketEntries(pool.Hash(tail.c_str(), uint32_t(tail.size()))), int32_t(model.size()));
    for (PStringEntry* h : held)
        PStringPool::Release(h);
}

// The index beside the chains must follow every link, unlink and free: grown
// several times, thinned by sweeps, and changed in place.
TEST(PStringPoolTest, LookupsFollowGrowthSweepsAndChangesInPlace)
{
    // 5,000 texts in seven buckets come to about 714 a chain on average.
    PStringPool pool(7); // long chains, as a full pool has
    constexpr int kTexts = 5000;
    std::vector<PStringEntry*> entries;
    for (int i = 0; i < kTexts; ++i)
        entries.push_back(pool.Intern(("routes/r" + std::to_string(i) + "/config.txt").c_str()));
    EXPECT_EQ(pool.CreatedCount(), uint32_t(kTexts));
    // Adding up the chains shows that each text created is linked just once.
    int linked = 0;
    for (uint32_t b = 0; b < pool.BucketCount(); ++b)
        linked += pool.BucketEntries(b);
    EXPECT_EQ(linked, kTexts);
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = "routes/r" + std::to_string(i) + "/config.txt";
        ASSERT_EQ(pool.Lookup(text.c_str(), uint32_t(text.size())), entries[size_t(i)]) << text;
    }

    // Odd texts lose their last reference; one sweep per bucket frees them.
    for (int i = 1; i < kTexts; i += 2)
        PStringPool::Release(entries[size_t(i)]);
    SweepAll(pool);
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = "routes/r" + std::to_string(i) + "/config.txt";
        PStringEntry* e = pool.Lookup(text.c_str(), uint32_t(text.size()));
        // A freed text must be missed and a held one must give its old pointer, so removing the
        // odd texts may not hide or move the even ones.
        ASSERT_EQ(e, i % 2 ? nullptr : entries[size_t(i)]) << text;
    }
    // A freed text interned again is a new entry, found from then on.
    PStringEntry* again = pool.Intern("routes/r1/config.txt");
    EXPECT_EQ(TextOf(again), "routes/r1/config.txt");
    EXPECT_EQ(pool.Lookup("routes/r1/config.txt", 20), again);

    // Held once, an entry is changed in place: the old text is gone from the
    // index, the new one found.
    PStringEntry* upper = pool.ToUpper(again);
    EXPECT_EQ(upper, again);
    EXPECT_EQ(TextOf(upper), "ROUTES/R1/CONFIG.TXT");
    EXPECT_EQ(pool.Lookup("routes/r1/config.txt", 20), nullptr);
    EXPECT_EQ(pool.Lookup("ROUTES/R1/CONFIG.TXT", 20), upper);
    // Changed into a text that exists, it gives way to that entry.
    PStringEntry* grown = pool.Insert(upper, 0, "x");
    PStringEntry* same = pool.Insert(pool.Intern("ROUTES/R1/CONFIG.TXT"), 0, "x");
    EXPECT_EQ(grown, same);
    EXPECT_EQ(grown->Count(), 2);
    PStringPool::Release(grown);
    PStringPool::Release(same);
    for (int i = 0; i < kTexts; i += 2)
        PStringPool::Release(entries[size_t(i)]);
    SweepAll(pool);
    for (uint32_t b = 0; b < pool.BucketCount(); ++b)
        EXPECT_EQ(pool.BucketEntries(b), 0);
    EXPECT_EQ(pool.Lookup("routes/r0/config.txt", 20), nullptr);
}

// Past 131,072 texts the index outgrows 2 MiB and moves to memory of another
// kind; every text must still be found through both moves, and freed alike.
TEST(PStringPoolTest, LookupsHoldAcrossTheIndexMovingToLargePages)
{
    PStringPool pool;
    constexpr int kTexts = 300000;
    std::vector<PStringEntry*> entries;
    entries.reserve(kTexts);
    char text[48];
    for (int i = 0; i < kTexts; ++i) {
        const int n = std::snprintf(text, sizeof text, "assets/kuid_%d/mesh.im", i);
        entries.push_back(pool.InternN(text, uint32_t(n)));
    }
    EXPECT_EQ(pool.CreatedCount(), uint32_t(kTexts));
    // Runs from the last text back in steps of seven, so the samples include texts linked before
    // the index moved as well as after.
    for (int i = kTexts - 1; i >= 0; i -= 7) {
        const int n = std::snprintf(text, sizeof text, "assets/kuid_%d/mesh.im", i);
        ASSERT_EQ(pool.Lookup(text, uint32_t(n)), entries[size_t(i)]) << text;
    }
    for (PStringEntry* e : entries)
        PStringPool::Release(e);
}

TEST(PStringPoolTest, InternVariants)
{
    PStringPool pool;
    EXPECT_EQ(pool.Intern(nullptr), nullptr);
    EXPECT_EQ(pool.InternChecked(nullptr, 0), nullptr);
    EXPECT_EQ(pool.InternFill(0, 'x'), nullptr);
    EXPECT_EQ(pool.InternMax(nullptr, 3), nullptr);
    EXPECT_EQ(pool.InternWide(nullptr, -1), nullptr);

    // An empty text is a real entry, unlike null. InternN gives this entry for a null pointer with
    // length 0, while InternChecked and a fill of length 0 give null.
    PStringEntry* empty = pool.Intern("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0u);
    EXPECT_EQ(pool.InternN(nullptr, 0), empty);

    PStringEntry* max = pool.InternMax("abcdef", 3);
    EXPECT_EQ(TextOf(max), "abc");
    // A negative limit means no limit, so the whole text is taken.
    EXPECT_EQ(pool.InternMax("abc", -1), max);
    EXPECT_EQ(TextOf(pool.InternFill(4, 'z')), "zzzz");
    const char nul[] = {'a', '\0', 'b'};
    EXPECT_EQ(pool.InternN(nul, 3)->length, 3u);
    // The length decides what belongs to the text: "a", zero, "b" is three bytes and differs from
    // plain "a".
    EXPECT_NE(pool.InternN(nul, 3), pool.InternN(nul, 1));

    // The last two units are a surrogate pair for U+1F682, which becomes four bytes of UTF-8, and
    // U+00E9 becomes two. The length -1 means up to the terminating zero.
    const char16_t wide[] = {u'd', 0x00E9, 0xD83D, 0xDE82, 0}; // d, e-acute, locomotive
    EXPECT_EQ(TextOf(pool.InternWide(wide, -1)), "d\xC3\xA9\xF0\x9F\x9A\x82");
    // A high surrogate without its low half cannot be converted, and the whole call then gives
    // null rather than a partial text.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(pool.InternWide(lone, -1), nullptr);
    // Block size: smallest multiple of 16 >= length + 34, less the header.
    EXPECT_EQ(empty->capacity, 16u);
    EXPECT_EQ(pool.Intern("0123456789abcdef")->capacity, 32u);
}

TEST(PStringPoolTest, CopyAndFind)
{
    PStringPool pool;
    PStringEntry* e = pool.Intern("abcdef");
    char buf[8] = "xxxxxxx";
    // The size counts the terminator and the result does not. Size 0 writes nothing, size 1 writes
    // only the terminator, and size 4 copies three characters.
    EXPECT_EQ(PStringPool::CopyText(e, buf, 0), 0u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(PStringPool::CopyText(e, buf, 1), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(PStringPool::CopyText(nullptr, buf, 8), 0u);
    EXPECT_EQ(PStringPool::CopyText(e, buf, 4), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(PStringPool::CopyText(e, buf, 8), 6u);
    EXPECT_STREQ(buf, "abcdef");

    EXPECT_EQ(PStringPool::FindChar(e, 'd', 0), 3u);
    EXPECT_EQ(PStringPool::FindChar(e, 'a', 1), PStringPool::NotFound);
    // A start beyond the end is a plain miss, not an error.
    EXPECT_EQ(PStringPool::FindChar(e, 'a', 99), PStringPool::NotFound);
    EXPECT_EQ(PStringPool::FindChar(nullptr, 'a', 0), PStringPool::NotFound);
    EXPECT_EQ(PStringPool::FindText(e, "cde", 0), 2u);
    EXPECT_EQ(PStringPool::FindText(e, "cde", 3), PStringPool::NotFound);
    // An empty needle is not found, even in an empty text.
    EXPECT_EQ(PStringPool::FindText(pool.Intern(""), "", 0), PStringPool::NotFound);
}

TEST(PStringPoolTest, ChangesReturnInternedEntriesAndKeepSharedTexts)
{
    PStringPool pool;
    struct Case
    {
        const char* name;
        const char* before;
        // Lambdas without captures convert to this plain function pointer, so the pool has to be
        // passed in.
        PStringEntry* (*change)(PStringPool&, PStringEntry*);
        const char* after;
    };
    // "erase cut" asks for 99 characters from position 4 and gets the two that exist. "erase all"
    // leaves the empty entry, not null.
    const Case cases[] = {
        {"erase", "abcdef", [](PStringPool& p, PStringEntry* e) { return p.Erase(e, 1, 2); }, "adef"},
        {"erase cut", "abcdef", [](PStringPool& p, PStringEntry* e) { return p.Erase(e, 4, 99); }, "abcd"},
        {"erase all", "abc", [](PStringPool& p, PStringEntry* e) { return p.Erase(e, 0, 3); }, ""},
        {"insert", "abef", [](PStringPool& p, PStringEntry* e) { return p.Insert(e, 2, "cd"); }, "abcdef"},
        {"insert end", "ab", [](PStringPool& p, PStringEntry* e) { return p.Insert(e, 2, "cd"); }, "abcd"},
        {"fill", "ab", [](PStringPool& p, PStringEntry* e) { return p.InsertFill(e, 1, 3, '-'); }, "a---b"},
        {"remove", "a.b,c", [](PStringPool& p, PStringEntry* e) { return p.RemoveChars(e, ".,"); }, "abc"},
        {"lower", "MiXeD", [](PStringPool& p, PStringEntry* e) { return p.ToLower(e); }, "mixed"},
        {"upper", "MiXeD", [](PStringPool& p, PStringEntry* e) { return p.ToUpper(e); }, "MIXED"},
        {"lower long", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP",
         [](PStringPool& p, PStringEntry* e) { return p.ToLower(e); },
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool shared : {false, true}) {
            PStringEntry* e = pool.Intern(c.before);
            PStringEntry* other = shared ? pool.Intern(c.before) : nullptr;
            // The call consumes the reference in e; from here on r is the one to release.
            PStringEntry* r = c.change(pool, e);
            EXPECT_EQ(TextOf(r), c.after);
            EXPECT_EQ(pool.Lookup(c.after, uint32_t(std::strlen(c.after))), r) << "result is interned";
            if (shared) {
                EXPECT_EQ(TextOf(other), c.before) << "the other holder's text is untouched";
                // Two references existed and the change took one, so the count is back to 1.
                EXPECT_EQ(other->Count(), 1);
                PStringPool::Release(other);
            } else {
                // Both outcomes are allowed: the entry was changed in place and the old text is
                // gone, or it was left behind at zero for a sweep.
                const PStringEntry* old = pool.Lookup(c.before, uint32_t(std::strlen(c.before)));
                EXPECT_TRUE(old == nullptr || old->Count() == 0) << "the sole holder's reference was consumed";
            }
            PStringPool::Release(r);
            // The pool serves all the cases, so texts left at zero are freed before the next run
            // interns its own.
            SweepAll(pool);
        }
    }
}

TEST(PStringPoolTest, ChangeOntoAnExistingTextReturnsThatEntry)
{
    PStringPool pool;
    PStringEntry* abc = pool.Intern("abc");
    PStringEntry* abcd = pool.Intern("abcd");
    // "abcd" would become "abc", which already exists, so that entry gains a reference. "abcd" can
    // no longer be found at once, with no sweep in between.
    PStringEntry* r = pool.Erase(abcd, 3, 1);
    EXPECT_EQ(r, abc);
    EXPECT_EQ(abc->Count(), 2);
    EXPECT_EQ(pool.Lookup("abcd", 4), nullptr);

    // Lower case: same entry, same count, when nothing changes.
    EXPECT_EQ(pool.ToLower(abc), abc);
    EXPECT_EQ(abc->Count(), 2);
    PStringEntry* upper = pool.Intern("ABC");
    PStringEntry* upper2 = pool.Intern("ABC");
    // One of the two references to "ABC" moves over to "abc": that count goes from 2 to 3, and
    // "ABC" drops from 2 to 1.
    EXPECT_EQ(pool.ToLower(upper), abc);
    EXPECT_EQ(abc->Count(), 3);
    EXPECT_EQ(upper2->Count(), 1);
}

TEST(PStringPoolTest, TrivialChangesKeepTheEntry)
{
    PStringPool pool;
    PStringEntry* e = pool.Intern("abc");
    // Position 3 is the end of "abc", so there is nothing to erase. Inserting is allowed at 3 but
    // not at 4, so that call below changes nothing either.
    EXPECT_EQ(pool.Erase(e, 3, 1), e);
    EXPECT_EQ(pool.Erase(e, 0, 0), e);
    EXPECT_EQ(pool.Insert(e, 4, "x"), e);
    EXPECT_EQ(pool.Insert(e, 0, ""), e);
    EXPECT_EQ(pool.Insert(e, 0, nullptr), e);
    EXPECT_EQ(pool.InsertFill(e, 0, 0, 'x'), e);
    EXPECT_EQ(pool.RemoveChars(e, "xyz"), e);
    // The unchanged entry comes back with the caller's own reference, not with an added one.
    EXPECT_EQ(e->Count(), 1);
    EXPECT_EQ(pool.Erase(nullptr, 0, 1), nullptr);
    // A null entry counts as an empty text, and the position 5 does not matter.
    EXPECT_EQ(TextOf(pool.Insert(nullptr, 5, "new")), "new");
    EXPECT_EQ(TextOf(pool.InsertFill(nullptr, 5, 2, 'q')), "qq");
}

TEST(PStringPoolTest, InsertOfItsOwnTextDoublesIt)
{
    PStringPool pool;
    PStringEntry* e = pool.Intern("abc");
    // The inserted text lies in the entry being changed, which is held only once, so it must not
    // be read after its bytes have moved. "a" + "abc" + "bc" gives "aabcbc".
    PStringEntry* r = pool.Insert(e, 1, e->Text());
    EXPECT_EQ(TextOf(r), "aabcbc");
}

TEST(PStringPoolTest, FormatReplacesAndEmptyOutputGivesNull)
{
    PStringPool pool;
    PStringEntry* e = pool.Intern("old");
    // FormatV takes a va_list, so this variadic lambda builds one from the call's arguments.
    auto format = [&](PStringEntry* entry, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        PStringEntry* r = pool.FormatV(entry, fmt, args);
        va_end(args);
        return r;
    };
    // The old text is an argument of its own replacement, so it has to stay readable until the
    // formatting is done.
    PStringEntry* r = format(e, "%s-%d", e->Text(), 7);
    EXPECT_EQ(TextOf(r), "old-7");
    EXPECT_EQ(e->Count(), 0);
    EXPECT_EQ(format(r, "%s", ""), nullptr);
    // The reference is consumed even though no entry comes back. Reading the count is possible
    // because nothing has been swept since.
    EXPECT_EQ(r->Count(), 0);
}

} // namespace
