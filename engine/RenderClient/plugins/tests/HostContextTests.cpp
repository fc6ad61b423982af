/*
 * Checks the host's side of the plug-in library: the context record and its graphics object, the
 * allocator, and the labels kept in the string pool. The tests call the host functions directly
 * and compare reference counts, the live object count and pool entries, so each one releases the
 * handles it takes.
 */
#include "ORUInterface.h"
#include "host/ORUHostContext.h"

#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

TEST(HostContextTest, TheRecordIsTheLibrarysPartThenTheGraphicsObject)
{
    ORUInstallHostCallbacks();
    // Compared with the count at the end, to show that the record and the graphics object are both
    // gone.
    const int64_t live = ORUGetLiveObjectCount();
    ORUHostContext* context = ORUHostContext::Allocate();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->library.version, 420u);
    EXPECT_EQ(context->library.recordSize, 56u);
    EXPECT_EQ(context->library.log, &ORUHostLogMessage);
    EXPECT_EQ(ORUGetObjectClass(context->Handle()), ORU_CLASS_CONTEXT);
    EXPECT_EQ(context->graphics, nullptr);

    // Made on first use; each caller gets a reference of its own.
    ORUHandle first = ORUHostContext::GetGraphics(context);
    ORUHandle second = ORUHostContext::GetGraphics(context);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ORUGetObjectClass(first), ORU_CLASS_GRAPHICS);
    // One reference for the context and one for each of the two calls.
    EXPECT_EQ(ORUGetReferenceCount(first), 3);
    // Gives up the context's own reference and clears its pointer; the object lives on through the
    // callers' two.
    ORUHostContext::ReleaseObjects(context);
    EXPECT_EQ(context->graphics, nullptr);
    EXPECT_EQ(ORUGetReferenceCount(first), 2);
    ORURelease(first);
    ORURelease(second);
    ORUHostContext::End(context);
    EXPECT_EQ(ORUGetLiveObjectCount(), live);
}

TEST(HostContextTest, OurLibrarysPartHasTheExpectedSizeAndNoMemoryMakesNoRecord)
{
    EngineLogCapture log;
    ORUHostContext* context = ORUHostContext::Create(ORUAllocMem(ORUHostContext::kRecordSize, ORU_CONTEXT_TAG));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(log.Count("ORUContext size mismatch"), 0u);
    ORUHostContext::End(context);
    EXPECT_EQ(ORUHostContext::Create(nullptr), nullptr);
}

TEST(HostContextTest, TheAllocatorKeepsTheSizeBeforeTheBlockAndRefusesWhatCannotFit)
{
    void* block = ORUHostAlloc(24);
    ASSERT_NE(block, nullptr);
    uint64_t size = 0;
    // The size sits in the eight bytes just before the block.
    std::memcpy(&size, static_cast<uint8_t*>(block) - 8, 8);
    EXPECT_EQ(size, 24u);
    ORUHostFree(block);
    ORUHostFree(nullptr);
    // The largest value less 4, plus 8 for the stored size, wraps round to 3, so an unchecked sum
    // would ask for a tiny block.
    EXPECT_EQ(ORUHostAlloc(std::numeric_limits<uint64_t>::max() - 4), nullptr);
}

TEST(HostContextTest, LabelsAreInternedInTheStringPool)
{
    ORUInstallHostCallbacks();
    ORUHandle a = ORUAllocLabel("SpeedTreeInstanceData");
    ORUHandle b = ORUAllocLabel("SpeedTreeInstanceData");
    EXPECT_NE(ORUGetLabelPooled(a), nullptr);
    // Equal text shares one pool entry, so comparing pointers is enough, although a and b are each
    // released separately.
    EXPECT_EQ(ORUGetLabelPooled(a), ORUGetLabelPooled(b));
    const Zel::PString text = ORULabelText(a);
    EXPECT_STREQ(text.Text(), "SpeedTreeInstanceData");
    EXPECT_EQ(text.Entry(), ORUGetLabelPooled(a));
    ORUHandle string = ORUAllocString("not a label");
    // A string object is not a label, and gives null text just as a null handle does.
    EXPECT_EQ(ORULabelText(string).Text(), nullptr);
    EXPECT_EQ(ORULabelText(nullptr).Text(), nullptr);
    EXPECT_EQ(ORUHostInternLabel(nullptr), nullptr);
    ORUHostReleaseLabel(nullptr);
    ORURelease(string);
    ORURelease(a);
    ORURelease(b);
}

} // namespace
