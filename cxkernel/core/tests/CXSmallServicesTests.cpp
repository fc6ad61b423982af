/*
 * Tests several small services that do not depend on each other: a pointer list kept in blocks, a
 * socket address, atomic arithmetic, a linked list whose nodes sit inside the items, and exit
 * handlers. The first four are checked in place through return values, links and bytes in memory.
 * The exit handler tests fork, because what they examine ends the process; the parent learns the
 * outcome from a pipe or from the child's exit status.
 */
#include "system/CXAtExit.h"
#include "memory/CXAtomic.h"
#include "memory/CXLinkedList.h"
#include "net/CXSocketAddress.h"
#include "memory/PtrBlockList.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(PtrBlockList, BlocksOfThirteenInARing)
{
    // Only the addresses of these are used; their values are never read.
    int items[30];
    PtrBlockList list;
    EXPECT_FALSE(list.Remove(&items[0]));
    for (int i = 0; i < 14; ++i)
        list.Append(&items[i]);
    ASSERT_NE(list.First(), nullptr);
    // Of the 14 pointers, 13 fill the first block and the last one opens a second. With two blocks
    // in the ring, next and previous lead to the same neighbour.
    const PtrBlockList::Block* first = list.First();
    EXPECT_EQ(first->count, 13u);
    ASSERT_NE(first->next, first);
    EXPECT_EQ(first->next->count, 1u);
    EXPECT_EQ(first->previous, first->next);
    EXPECT_EQ(first->next->next, first);

    EXPECT_FALSE(list.Remove(&items[20]));
    // Later pointers of the block move down; an emptied block goes.
    EXPECT_TRUE(list.Remove(&items[13]));
    // The second block held only items[13], so it is gone and the remaining block links to itself.
    EXPECT_EQ(list.First()->next, list.First());
    EXPECT_TRUE(list.Remove(&items[0]));
    std::vector<void*> order;
    list.ForEach([&](void* p) { order.push_back(p); });
    // 14 appended less items 13 and 0 leaves items 1 to 12, still in the order they were added.
    ASSERT_EQ(order.size(), 12u);
    EXPECT_EQ(order.front(), &items[1]);
    EXPECT_EQ(order.back(), &items[12]);

    // Emptying the first block makes the next one first.
    PtrBlockList two;
    for (int i = 0; i < 15; ++i)
        two.Append(&items[i]);
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(two.Remove(&items[i]));
    EXPECT_EQ(two.Count(), 2u);
    EXPECT_EQ(two.First()->items[0], &items[13]);
    EXPECT_TRUE(two.Remove(&items[13]));
    EXPECT_TRUE(two.Remove(&items[14]));
    EXPECT_TRUE(two.IsEmpty());
    // A list that has been emptied takes pointers again.
    two.Append(&items[1]);
    EXPECT_TRUE(two.Contains(&items[1]));
}

TEST(CXSocketAddress, TextAndLayout)
{
    CXSocketAddress address;
    address.FromText("192.168.1.20", 80);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address);
    // The family comes first with its low byte leading, then port 80 as 0x0050 with its high byte
    // leading, then the four address bytes and eight zeros.
    const uint8_t expected[16] = {2, 0, 0x00, 0x50, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_STREQ(address.ToText().Text(), "192.168.1.20");
    EXPECT_EQ(address.Port(), 80);
    EXPECT_TRUE(address.IsSet());

    // The address set above is still in place here, so this shows that empty text clears it.
    address.FromText("", 80);
    EXPECT_FALSE(address.IsSet());
    address.FromText(nullptr, 80);
    EXPECT_FALSE(address.IsSet());
    address.FromText("10.300", 8080);
    // Each part keeps its low eight bits, so 300 becomes 300 - 256 = 44, and the parts not given
    // are zero.
    EXPECT_STREQ(address.ToText().Text(), "10.44.0.0");

    CXSocketAddress loopback;
    const uint8_t word[4] = {127, 0, 0, 1};
    uint32_t networkWord;
    // Copying the bytes gives a word in network order on any machine, which is the form Init
    // takes, while the port is passed as an ordinary number.
    std::memcpy(&networkWord, word, 4);
    loopback.Init(networkWord, 443);
    EXPECT_STREQ(loopback.ToText().Text(), "127.0.0.1");
    CXSocketAddress copy;
    copy.Copy(loopback);
    EXPECT_EQ(std::memcmp(&copy, &loopback, 16), 0);
    EXPECT_EQ(copy.Port(), 443);

    // The system's record holds the same address, port and family, and comes back whole.
    const sockaddr_in native = loopback.ToNative();
    EXPECT_EQ(native.sin_family, AF_INET);
    EXPECT_EQ(ntohs(native.sin_port), 443);
    EXPECT_EQ(ntohl(native.sin_addr.s_addr), INADDR_LOOPBACK);
    const CXSocketAddress back = CXSocketAddress::FromNative(native);
    EXPECT_EQ(std::memcmp(&back, &loopback, 16), 0);
}

TEST(CXAtomic, ReturnValues)
{
    int32_t n = 5;
    EXPECT_EQ(AtomicIncrement(&n), 6);
    EXPECT_EQ(AtomicDecrement(&n), 5);
    int64_t w = 10;
    CXAtomicIncrement64(&w);
    // Fetch-first calls return the value before the change: w goes from 10 to 11, this returns 11
    // and leaves 12, and the next call returns the new 13.
    EXPECT_EQ(CXAtomicFetchIncrement64(&w), 11);
    EXPECT_EQ(CXAtomicIncrementFetch64(&w), 13);
    CXAtomicDecrement64(&w);
    EXPECT_EQ(CXAtomicDecrementFetch64(&w), 11);
    AtomicAdd64(&w, 4);
    // 11 + 4 = 15 is returned and 20 is left, so adding -20 then returns 0.
    EXPECT_EQ(CXAtomicFetchAdd64(&w, 5), 15);
    EXPECT_EQ(CXAtomicAddFetch64(&w, -20), 0);
    // This value needs more than 32 bits, so a store or load that cut it short would show.
    CXAtomicExchange64(&w, int64_t(1) << 40);
    EXPECT_EQ(CXAtomicLoad64(&w), int64_t(1) << 40);
}

TEST(CXLinkedList, EndsFollowRemovals)
{
    struct Item
    {
        CXLinkedListNode<Item> node{this};
    };
    Item a, b, c;
    CXLinkedListHead<Item> list;
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushFront(c.node);
    // The order is c, a, b at this point, and a node that moved would replace b as the last.
    list.PushBack(c.node); // already linked: stays where it is
    EXPECT_EQ(list.First()->Owner(), &c);
    EXPECT_EQ(list.Last()->Owner(), &b);
    b.node.Remove();
    EXPECT_EQ(list.Last()->Owner(), &a);
    EXPECT_FALSE(b.node.IsLinked());
    // Removing a node that is not linked leaves the list as it was.
    b.node.Remove();
    c.node.Remove();
    EXPECT_EQ(list.First()->Owner(), &a);
    EXPECT_EQ(a.node.Previous(), nullptr);
    a.node.Remove();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Last(), nullptr);
}

// Exit handlers take no arguments, so the child leaves the pipe's writing end here for them.
int g_exitPipe = -1;

void ExitA()
{
    (void)!write(g_exitPipe, "a", 1);
}
void ExitB()
{
    (void)!write(g_exitPipe, "b", 1);
}
void ExitC()
{
    (void)!write(g_exitPipe, "c", 1);
    // Registered while the handlers run: runs next.
    CXAtExit(ExitA);
}

TEST(CXAtExit, LastRegisteredRunsFirstAtExit)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    // The child's handlers run as C, B, A, but C registers A once more and that one goes before B,
    // which gives "caba".
    if (child == 0) {
        close(fds[0]);
        g_exitPipe = fds[1];
        CXAtExit(ExitA);
        CXAtExit(ExitB);
        CXAtExit(ExitC);
        // exit runs the handlers, which _exit would not, and keeps the child from going on into
        // the rest of the test program.
        std::exit(0);
    }
    // The parent has to close its own writing end, or the read loop below would never see the end
    // of the pipe.
    close(fds[1]);
    std::string order;
    char c;
    while (read(fds[0], &c, 1) == 1)
        order.push_back(c);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(order, "caba");
}

TEST(CXAtExit, TooManyHandlersStopTheProcess)
{
    const pid_t child = fork();
    if (child == 0) {
        // Starts from the handlers already registered and goes one past the limit: with a capacity
        // of 4 and a count of 1, i runs from 1 to 4 and the last call is the fifth handler.
        for (uint32_t i = CXAtExitCount(); i <= kCXAtExitCapacity; ++i)
            CXAtExit(ExitA);
        // Reached only if the extra handler was accepted; the parent then sees a normal exit
        // instead of SIGABRT.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
}

} // namespace
