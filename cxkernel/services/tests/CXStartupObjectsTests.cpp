/*
 * Checks the state that the start-up initialiser leaves behind before any test runs: the kernel
 * module is initialised, the timing scopes are idle, and the interned texts and the lock are
 * ready. The exit handler test forks, because running the handlers in the test process would tear
 * down what later tests use; the child reports through a pipe and its exit code.
 */
#include "startup/CXStartupObjects.h"

#include "system/CXAtExit.h"
#include "startup/CXKernelModuleInit.h"
#include "time/CXTimingScope.h"
#include "time/CXTimingStats.h"
#include "sync/ThreadSlotRegistry.h"
#include "text/ZelPString.h"
#include "text/ZelPStringPool.h"
#include "system/ZelProcessorInfo.h"
#include "sync/ZelSpinLock.h"
#include "threads/ZelThread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

namespace {

bool InTable(const char* name)
{
    // Works on a snapshot, so each call sees the names recorded up to that moment.
    CXTimingStats::Table table;
    CXTimingStats::Snapshot(table);
    return table.count(CXString(name)) != 0;
}

TEST(CXKernelModuleInit, RanBeforeTheEntryPointAndRunsOnce)
{
    // The start-up objects' initialiser ran it.
    EXPECT_TRUE(CXKernelModuleInitDone());
    EXPECT_NE(Zel::PStringPool::Global(), nullptr);
    EXPECT_GE(ThreadSlotRegistry::Get().SlotCount(), uint32_t(ThreadSlotRegistry::WellKnownCount));
    EXPECT_EQ(Zel::UsePopcount(), Zel::EnsureProcessorInfo().features[Zel::ProcessorFeaturePOPCNT] == 1);

    // Every run of the initialiser registers one exit handler, so an unchanged count after five
    // more calls, four of them from other threads, shows that it did not run again.
    const uint32_t handlers = CXAtExitCount();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { CXKernelModuleInit(); });
    CXKernelModuleInit();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CXAtExitCount(), handlers);

    CXEngineBaseInit();
    EXPECT_EQ(Zel::GetThreadRole(0), Zel::GetCurrentThreadIndex());
}

TEST(CXKernelModuleInit, ExitHandlersLeaveThePoolInPlace)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Static so that the handler's lambda can use it without a capture.
        static int s_pipe = fds[1];
        // Registered after the module initialiser's teardown, so it runs
        // first; the pool is there before and after, for threads still running.
        CXAtExit([] {
            const char c = Zel::PStringPool::Global() ? 'p' : '-';
            (void)!write(s_pipe, &c, 1);
        });
        CXRunExitHandlers();
        // The letters tell the two checks apart: "pp" means the pool was there both times, "-p"
        // that it was missing inside the handler, and "px" that it was missing afterwards.
        const char c = Zel::PStringPool::Global() ? 'p' : 'x';
        (void)!write(s_pipe, &c, 1);
        {
            Zel::PString later = Zel::PString::Adopt(nullptr);
        }
        _exit(CXAtExitCount() == 0 ? 0 : 3);
    }
    // The read loop ends only when no write end is open, so the parent has to close its own copy
    // first.
    close(fds[1]);
    std::string seen;
    char c;
    while (read(fds[0], &c, 1) == 1)
        seen.push_back(c);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(seen, "pp");
}

TEST(CXStartupObjects, ScopesAreIdleUntilTheirOwnersTimeThem)
{
    struct Case
    {
        CXTimingScope& scope;
        const char* name;
    };
    const Case cases[] = {
        {CXStartupObjects::AppTextureStreaming(), "AppTextureStreaming"},
        {CXStartupObjects::RenderBufferWait(), "E2 | RenderBufferWait"},
        {CXStartupObjects::RenderDepth(), "E2 | Render | Depth"},
        {CXStartupObjects::RenderMain(), "E2 | Render | Main"},
        {CXStartupObjects::RenderLights(), "E2 | Render | Lights"},
        {CXStartupObjects::RenderAlpha(), "E2 | Render | Alpha"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.scope.Name().Text(), c.name);
        EXPECT_EQ(c.scope.Nesting(), 0) << c.name;
        // Has to come before the Begin and End below, after which the main pass has an entry.
        EXPECT_FALSE(InTable(c.name)) << c.name;
    }
    CXStartupObjects::RenderMain().Begin();
    CXStartupObjects::RenderMain().End();
    EXPECT_TRUE(InTable("E2 | Render | Main"));
    EXPECT_FALSE(InTable("E2 | Render | Alpha"));
}

TEST(CXStartupObjects, InternedTextsAndTheSourceTagLock)
{
    const Zel::PString& quote = CXStartupObjects::QuotationMark();
    ASSERT_EQ(quote.Length(), 1u);
    EXPECT_EQ(quote.Text()[0], '"');
    // Interning the text anywhere gives the variable's entry.
    EXPECT_EQ(Zel::PString("\""), quote);
    EXPECT_EQ(Zel::PString("\"").Entry(), quote.Entry());

    Zel::PString& materials = CXStartupObjects::MaterialsText();
    EXPECT_TRUE(materials.IsNull());
    EXPECT_EQ(materials.Length(), 0u);

    Zel::SpinLock& lock = CXStartupObjects::SourceTagLock();
    ASSERT_TRUE(lock.Lock(-1));
    bool free = true;
    // The attempt is made from a second thread while this one holds the lock. The join comes
    // before free is read, so the two threads do not race on it.
    std::thread([&] {
        free = lock.Lock(0);
        if (free)
            lock.Unlock();
    }).join();
    EXPECT_FALSE(free);
    lock.Unlock();
}

} // namespace
