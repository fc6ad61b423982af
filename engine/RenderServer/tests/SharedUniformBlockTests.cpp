/*
 * Checks the registration of the shared uniform blocks against a table of names, byte sizes and
 * binding points, looking each one up by name in a fresh manager. It then registers a second time
 * to show that a refused registration leaves the block count unchanged.
 */
#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBufferManager.h"
#include "buffers/SharedUniformBlocks.h"

#include <gtest/gtest.h>

#include <string>

using namespace E2;

TEST(SharedUniformBlocks, TheGlobalBlocksAreRegisteredAtTheirPoints)
{
    RenderBufferManager manager;
    ASSERT_TRUE(RegisterSharedUniformBlocks(manager));
    const struct
    {
        const char* name;
        uint32_t bytes, point;
        // True when index 1 holds a block of its own under this name; otherwise only index 0 has
        // one.
        bool both;
    } expected[] = {
        {"SizeData", 16, 18, true},
        {"BlitData", 28, 19, true},
        {"ScaleOffset", 16, 20, true},
        {"TransformBuffer", 240, 3, false},
        {"GlobalLightData", 1056, 1, false},
        {"ViewParameters", 592, 0, false},
        {"ObjectLightData", 32, 5, false},
        {"PSSMGenPerObjectData", 400, 6, false},
        {"ObjectDebugOutputData", 16, 7, false},
    };
    size_t count = 0;
    GetSharedUniformBlocks(&count);
    EXPECT_EQ(count, sizeof expected / sizeof expected[0]);
    EXPECT_EQ(manager.GetSharedBlockCount(), count);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Zel::PString name(e.name);
        // No row uses 99, so a lookup that succeeds without writing the point fails the comparison
        // below.
        uint32_t point = 99;
        ASSERT_TRUE(manager.GetSharedBinding(name, &point));
        EXPECT_EQ(point, e.point);
        GLSLUniformBlock* draw = manager.FindSharedBlock(name, 0);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->GetSize(), e.bytes);
        EXPECT_EQ(draw->GetRefCount(), 1); // the registry is the only owner
        // Both strings get an explicit length because the expected bytes are all zero; a C-string
        // comparison would end at the first byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(draw->GetData()), e.bytes), std::string(e.bytes, '\0'));
        GLSLUniformBlock* swap = manager.FindSharedBlock(name, 1);
        if (e.both) {
            ASSERT_NE(swap, nullptr);
            EXPECT_NE(swap, draw); // each context writes its own
            EXPECT_EQ(swap->GetSize(), e.bytes);
        } else {
            EXPECT_EQ(swap, nullptr);
        }
    }
    // A second registration finds every slot taken.
    EXPECT_FALSE(RegisterSharedUniformBlocks(manager));
    EXPECT_EQ(manager.GetSharedBlockCount(), count);
}
