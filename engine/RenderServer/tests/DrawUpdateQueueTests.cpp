// The draw update queue: records packed into nodes, commits by frame, the
// draw thread's apply in frame order, the node pool and the held targets.

#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "frame/DrawUpdateQueue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace drawupdatequeuetests {

using namespace E2;

// A buffer manager that records every upload it is asked for.
class RecordingBuffers : public RenderBufferManager
{
public:
    struct Upload
    {
        int32_t kind;
        GLSLUniformBlock* block;
        std::string bytes;
        uint32_t size, copied;
        bool copy, streamed, aligned;
    };
    bool CreateUniformData(RenderContext*, int32_t kind, GLSLUniformBlock* block, const void* data, uint32_t size,
                           uint32_t bytes, bool copy, bool streamed) override
    {
        uploads.push_back({kind, block, data ? std::string(static_cast<const char*>(data), bytes) : std::string(),
                           size, bytes, copy, streamed, (reinterpret_cast<uintptr_t>(data) & 15) == 0});
        return true;
    }
    std::vector<Upload> uploads;
};

class DrawUpdateQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = RenderBufferManager::GetPublished();
        RenderBufferManager::Publish(&m_buffers);
        m_block = GLSLUniformBlock::CreateOwned(64);
    }
    void TearDown() override
    {
        RenderBufferManager::Publish(m_previous);
        m_block->Release();
    }
    bool Add(DrawUpdateQueue& queue, const std::string& bytes)
    {
        DrawUpdateQueue::Header header;
        header.length = uint32_t(bytes.size());
        header.target = m_block;
        return queue.AddRecord(header, bytes.data());
    }

    RecordingBuffers m_buffers;
    RenderBufferManager* m_previous = nullptr;
    GLSLUniformBlock* m_block = nullptr;
};

TEST_F(DrawUpdateQueueTest, AnEmptyCommitIsAnEntryThatChangesNothing)
{
    DrawUpdateQueue queue;
    queue.CommitFrame(3);
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    EXPECT_TRUE(queue.ProcessQueue(nullptr, 3));
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_TRUE(m_buffers.uploads.empty());
}

// Each frame's records reach the buffer manager in order, with the usage
// code as the kind, the whole length sent and the data 16-byte aligned;
// later frames wait for theirs.
TEST_F(DrawUpdateQueueTest, CommitsApplyInFrameOrderAndLaterFramesWait)
{
    DrawUpdateQueue queue;
    ASSERT_TRUE(Add(queue, "first"));
    ASSERT_TRUE(Add(queue, std::string(37, 'b')));
    queue.CommitFrame(5);
    ASSERT_TRUE(Add(queue, "later"));
    queue.CommitFrame(6);

    ASSERT_TRUE(queue.ProcessQueue(nullptr, 4));
    EXPECT_TRUE(m_buffers.uploads.empty());
    ASSERT_TRUE(queue.ProcessQueue(nullptr, 5));
    ASSERT_EQ(m_buffers.uploads.size(), 2u);
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    const struct
    {
        std::string bytes;
    } expected[] = {{"first"}, {std::string(37, 'b')}, {"later"}};
    ASSERT_TRUE(queue.ProcessQueue(nullptr, 6));
    ASSERT_EQ(m_buffers.uploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RecordingBuffers::Upload& u = m_buffers.uploads[i];
        EXPECT_EQ(u.kind, 3);
        EXPECT_EQ(u.block, m_block);
        EXPECT_EQ(u.bytes, expected[i].bytes);
        EXPECT_EQ(u.size, expected[i].bytes.size());
        EXPECT_EQ(u.copied, expected[i].bytes.size());
        EXPECT_TRUE(u.copy);
        EXPECT_FALSE(u.streamed);
        EXPECT_TRUE(u.aligned);
    }
    EXPECT_EQ(queue.GetPendingCount(), 0u);
}

// Frames compare by signed difference, so the counter's wrap keeps order.
TEST_F(DrawUpdateQueueTest, FramesCompareAcrossTheCountersWrap)
{
    DrawUpdateQueue queue;
    ASSERT_TRUE(Add(queue, "x"));
    queue.CommitFrame(INT32_MAX);
    ASSERT_TRUE(queue.ProcessQueue(nullptr, INT32_MAX - 1));
    EXPECT_TRUE(m_buffers.uploads.empty());
    ASSERT_TRUE(queue.ProcessQueue(nullptr, INT32_MIN));
    EXPECT_EQ(m_buffers.uploads.size(), 1u);
}

// The largest record fills a fresh node; after any other record it opens a
// second node; one byte more is refused and nothing is recorded.
TEST_F(DrawUpdateQueueTest, ARecordFitsOneNodeOrIsRefused)
{
    const std::string largest(DrawUpdateQueue::kMaxDataBytes, 'L');
    EXPECT_EQ(largest.size(), 20440u);
    {
        DrawUpdateQueue queue;
        ASSERT_TRUE(Add(queue, largest));
        EXPECT_EQ(queue.GetOpenNodeCount(), 1u);
        ASSERT_TRUE(Add(queue, ""));
        EXPECT_EQ(queue.GetOpenNodeCount(), 2u);
    }
    {
        DrawUpdateQueue queue;
        ASSERT_TRUE(Add(queue, "small"));
        ASSERT_TRUE(Add(queue, largest));
        EXPECT_EQ(queue.GetOpenNodeCount(), 2u);
        queue.CommitFrame(1);
        ASSERT_TRUE(queue.ProcessQueue(nullptr, 1));
        ASSERT_EQ(m_buffers.uploads.size(), 2u);
        EXPECT_EQ(m_buffers.uploads[1].bytes, largest);
    }
    DrawUpdateQueue queue;
    EXPECT_FALSE(Add(queue, largest + "!"));
    EXPECT_EQ(queue.GetOpenNodeCount(), 0u);
    DrawUpdateQueue::Header noTarget;
    noTarget.length = 4;
    EXPECT_FALSE(queue.AddRecord(noTarget, "abcd"));
    DrawUpdateQueue::Header noBytes;
    noBytes.length = 4;
    noBytes.target = m_block;
    EXPECT_FALSE(queue.AddRecord(noBytes, nullptr));
    EXPECT_EQ(m_block->GetRefCount(), 1);
}

// Emptied nodes are pooled up to three and taken again before new ones.
TEST_F(DrawUpdateQueueTest, AtMostThreeEmptiedNodesStayPooled)
{
    DrawUpdateQueue queue;
    const std::string big(15000, 'n');
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Add(queue, big));
    EXPECT_EQ(queue.GetOpenNodeCount(), 5u);
    queue.CommitFrame(1);
    ASSERT_TRUE(queue.ProcessQueue(nullptr, 1));
    EXPECT_EQ(m_buffers.uploads.size(), 5u);
    EXPECT_EQ(queue.GetPooledCount(), 3u);
    ASSERT_TRUE(Add(queue, big));
    ASSERT_TRUE(Add(queue, big));
    EXPECT_EQ(queue.GetPooledCount(), 1u);
}

// A record holds its target until it is applied, or dropped with the queue.
TEST_F(DrawUpdateQueueTest, TargetsAreHeldUntilAppliedOrDropped)
{
    {
        DrawUpdateQueue queue;
        ASSERT_TRUE(Add(queue, "applied"));
        EXPECT_EQ(m_block->GetRefCount(), 2);
        queue.CommitFrame(2);
        ASSERT_TRUE(queue.ProcessQueue(nullptr, 2));
        EXPECT_EQ(m_block->GetRefCount(), 1);
    }
    {
        DrawUpdateQueue queue;
        ASSERT_TRUE(Add(queue, "pending"));
        queue.CommitFrame(9);
        ASSERT_TRUE(Add(queue, "open"));
        EXPECT_EQ(m_block->GetRefCount(), 3);
    }
    EXPECT_EQ(m_block->GetRefCount(), 1);
    EXPECT_EQ(m_buffers.uploads.size(), 1u);
}

TEST_F(DrawUpdateQueueTest, TheFirstQueueMadeIsTheGlobalOne)
{
    ASSERT_EQ(DrawUpdateQueue::GetGlobal(), nullptr);
    auto* first = new DrawUpdateQueue();
    {
        DrawUpdateQueue second;
        EXPECT_EQ(DrawUpdateQueue::GetGlobal(), first);
    }
    EXPECT_EQ(DrawUpdateQueue::GetGlobal(), first);
    delete first;
    EXPECT_EQ(DrawUpdateQueue::GetGlobal(), nullptr);
}

} // namespace drawupdatequeuetests
