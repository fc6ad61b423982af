/*
 * Checks interned strings: equal texts resolve to one pooled, reference-counted entry, so handles
 * can be compared by pointer. Handles take and drop references on that entry, and an operation
 * that changes text moves the handle to another entry and leaves the shared one alone. Null and
 * the interned empty text are distinct handles, yet Compare ranks them equal. The last case runs
 * interning threads against a sweeper, then checks entries and counts after the joins.
 */
#include "text/ZelPString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Zel::PString;
using Zel::PStringPool;

namespace {

TEST(PStringTest, SameTextSamePointer)
{
    const PString a("Track/Points");
    const PString b(std::string("Track/Points").c_str());
    EXPECT_EQ(a.Entry(), b.Entry());
    EXPECT_TRUE(a == b);
    EXPECT_NE(PString("track/points"), a);
    // A lower bound, because the pool is shared by the whole process and other handles may hold
    // this text.
    EXPECT_GE(a.RefCount(), 2);

    PString empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.Text(), nullptr);
    EXPECT_STREQ(empty.TextOrEmpty(), "");
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(PString(nullptr).IsNull());
    EXPECT_FALSE(PString("").IsNull());
    EXPECT_EQ(PString("abc", 2), PString("ab"));
}

TEST(PStringTest, CopiesAndAssignmentsCount)
{
    PString a("pstring-test-counted");
    const int32_t base = a.RefCount();
    {
        PString b(a);
        PString c;
        c = b;
        EXPECT_EQ(a.RefCount(), base + 2);
        c = "something else";
        EXPECT_EQ(a.RefCount(), base + 1);
        // A move hands over b's reference without touching the count; d gives it back when the
        // scope ends.
        PString d(std::move(b));
        EXPECT_TRUE(b.IsNull());
        EXPECT_EQ(a.RefCount(), base + 1);
    }
    EXPECT_EQ(a.RefCount(), base);
    // Self-assignment has to leave the count as it was; dropping the old reference before taking
    // the new one could lose the entry.
    a.Assign(a);
    EXPECT_EQ(a.RefCount(), base);
    // Intern returns an entry whose reference already belongs to the caller. Adopt takes that
    // reference over without adding another, hence base + 1, and Detach hands it back so that
    // Release can balance it.
    PString adopted = PString::Adopt(PStringPool::Global()->Intern("pstring-test-counted"));
    EXPECT_EQ(adopted, a);
    EXPECT_EQ(a.RefCount(), base + 1);
    PStringPool::Release(adopted.Detach());
    EXPECT_EQ(a.RefCount(), base);
}

TEST(PStringTest, Compares)
{
    const PString null;
    const PString empty("");
    const PString abc("abc");
    const PString abd("abd");
    const PString ABC("ABC");

    EXPECT_EQ(null.Compare(empty), 0);
    EXPECT_EQ(abc.Compare(abc), 0);
    EXPECT_EQ(abc.Compare(abd), -1);
    EXPECT_EQ(abd.Compare(abc), 1);
    EXPECT_EQ(null.Compare(abc), -1);
    EXPECT_EQ(ABC.Compare(abc), -1);
    EXPECT_EQ(ABC.CompareNoCase(abc), 0);
    EXPECT_EQ(ABC.CompareNoCase(abd), -1);

    struct TextCase
    {
        const PString* handle;
        const char* text;
        int32_t expect;
        int32_t expectNoCase;
    };
    const TextCase cases[] = {
        {&null, nullptr, 0, 0}, {&null, "", 0, 0},   {&null, "a", -1, -1}, {&empty, nullptr, 0, 0},
        {&abc, nullptr, 1, 1},  {&abc, "abc", 0, 0}, {&abc, "ABC", 1, 0},  {&abc, "b", -1, -1},
        {&ABC, "abd", -1, -1},  {&abd, "ABC", 1, 1},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.handle->TextOrEmpty()) + " vs " + (c.text ? c.text : "null"));
        EXPECT_EQ(c.handle->CompareText(c.text), c.expect);
        EXPECT_EQ(c.handle->CompareTextNoCase(c.text), c.expectNoCase);
    }

    // Unlike Compare, which gives 0 for null against empty, EqualsNoCase and Less tell the two
    // apart, with null ordered first.
    EXPECT_TRUE(null.EqualsNoCase(PString()));
    EXPECT_FALSE(null.EqualsNoCase(empty));
    EXPECT_TRUE(ABC.EqualsNoCase(abc));
    EXPECT_FALSE(abc.EqualsNoCase(abd));

    EXPECT_TRUE(null.Less(empty));
    EXPECT_FALSE(null.Less(null));
    EXPECT_FALSE(empty.Less(null));
    EXPECT_TRUE(abc.Less(abd));
    EXPECT_FALSE(abd.Less(abc));
    EXPECT_FALSE(abc.Less(abc));
}

TEST(PStringTest, FormatAppendAndConcat)
{
    PString p;
    p.Format("%s_%03d", "car", 7);
    EXPECT_STREQ(p.Text(), "car_007");
    // The return value counts the characters added: ".mesh" is 5, although the whole text is now
    // 12.
    EXPECT_EQ(p.AppendFormat(".%s", "mesh"), 5);
    EXPECT_EQ(p, PString("car_007.mesh"));
    EXPECT_EQ(p.AppendFormat("%s", ""), 0);
    EXPECT_EQ(p, PString("car_007.mesh"));
    p.Format("%s!", p.Text()); // arguments may name the old text
    EXPECT_EQ(p, PString("car_007.mesh!"));
    // An empty result leaves a null handle, not the interned empty text, and AppendFormat can
    // start from null.
    p.Format("%s", "");
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(p.AppendFormat("%d", 12), 2);
    EXPECT_EQ(p, PString("12"));

    const PString dir("routes/");
    const PString file("main.cfg");
    EXPECT_EQ(dir.StringConcat(file), PString("routes/main.cfg"));
    EXPECT_EQ(dir.StringConcatC("x"), PString("routes/x"));
    EXPECT_EQ(dir.StringConcat(PString()), dir);
    EXPECT_EQ(PString().StringConcatC("only"), PString("only"));
    EXPECT_EQ(Zel::InternConcat("data/", file), PString("data/main.cfg"));
    EXPECT_EQ(dir.StringConcat(dir), PString("routes/routes/"));
    EXPECT_STREQ(dir.Text(), "routes/");
    EXPECT_STREQ(file.Text(), "main.cfg");

    PString name("Loco.KIND");
    // keep holds the old entry, which shows that a case change interns a new text and rebinds
    // name.
    const PString keep(name);
    name.ToLower();
    EXPECT_EQ(name, PString("loco.kind"));
    EXPECT_STREQ(keep.Text(), "Loco.KIND");
    name.ToUpper();
    EXPECT_EQ(name, PString("LOCO.KIND"));
}

TEST(PStringTest, ConcurrentInterningAgreesOnEntries)
{
    constexpr int Threads = 8;
    constexpr int Names = 1500;
    std::vector<std::string> names;
    for (int i = 0; i < Names; ++i)
        names.push_back("world/items/tree_" + std::to_string(i) + ".kind");
    std::vector<std::vector<PString>> held(Threads);
    std::atomic<bool> stop{false};
    PStringPool* pool = PStringPool::CreateGlobal();

    // A sweeper runs alongside, and every thread also makes and drops
    // short-lived names, so sweeps free entries while lookups revive others.
    std::thread sweeper([&] {
        while (!stop.load())
            pool->Sweep();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Names; ++i) {
                // 7 and 1500 share no factor, so each thread visits every index once, which is why
                // the counts checked later equal Threads. Thread 1 starts at 131 and reaches (1400
                // + 131) % 1500 = 31 at i = 200.
                const int k = (i * 7 + t * 131) % Names; // each thread its own order
                held[t].emplace_back(names[k].c_str());
                // Each of the 50 names per thread comes round 30 times, so a lookup can meet an
                // entry whose count has just dropped to zero.
                PString transient(("tmp/" + std::to_string(t) + "/" + std::to_string(i % 50)).c_str());
                PString copy(transient);
                EXPECT_STREQ(copy.Text(), transient.Text());
            }
        });
    for (std::thread& th : threads)
        th.join();
    // The sweeper is told to stop after the workers have joined, so it can keep sweeping until the
    // last of them ends.
    stop = true;
    sweeper.join();

    for (int i = 0; i < Names; ++i) {
        const int k0 = (i * 7) % Names;
        const Zel::PStringEntry* e = held[0][i].Entry();
        ASSERT_STREQ(e->Text(), names[k0].c_str());
        EXPECT_EQ(e->Count(), Threads);
        EXPECT_EQ(pool->Lookup(names[k0].c_str(), uint32_t(names[k0].size())), e);
    }
    for (int t = 1; t < Threads; ++t)
        for (int i = 0; i < Names; ++i) {
            const int k = (i * 7 + t * 131) % Names;
            ASSERT_EQ(held[t][i].Entry(), pool->Lookup(names[k].c_str(), uint32_t(names[k].size())));
        }
}

} // namespace
