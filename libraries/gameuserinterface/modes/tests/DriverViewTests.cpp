/*
 * Checks the binary view block that the driving module writes with WriteView and reads back with
 * ReadView. A typical test writes the view of one OneTrainWorld to a memory stream and reads it
 * into a second, fresh world, so the state can travel through nothing but the bytes. Other tests
 * build blocks by hand or cut them short, to pin down how older versions and missing tails are
 * read. Writing leaves the stream at its end, so a Seek to 0 has to come between writing and
 * reading.
 */
#include "DriverFakes.h"

#include "LogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace driverviewtests {
using namespace driverfakes;

// Little-endian writers for hand-made blocks.
void PutU32(CXStreamDynamicBuffer& s, uint32_t v)
{
    // The bytes go out as they lie in memory, so the block is little-endian because the host is.
    s.Write(&v, 4);
}
void PutF32(CXStreamDynamicBuffer& s, float v)
{
    s.Write(&v, 4);
}

TEST(DriverView, WriteThenReadRestoresTheExternalView)
{
    OneTrainWorld a;
    HolvarDriverInterface& m = *a.module;
    m.SetCameraTarget(&a.train);
    m.SetScriptCameraFlags(0xB7);
    a.cameras.externalYaw = 0.75f;
    a.cameras.externalPitch = 0.5f;
    a.cameras.externalDistance = 120.0f;
    // The HUD keeps the id although this test gives world a no such driver; world b gets driver 9
    // before it reads the block.
    a.module->GetHUD()->SelectDriverById(9);
    CXStreamDynamicBuffer stream;
    // Nine four-byte fields and the one-byte underwater flag make the 37, so the later parts start
    // at the odd offsets 37, 49 and 53.
    ASSERT_TRUE(m.WriteView(stream));
    // Fields 1-10, the external view, the mask and an empty navigation-point record.
    EXPECT_EQ(stream.GetSize(), 37u + 12u + 4u + 4u);
    // The first three words are the version 4, the mode 2 (external) and the focus train's id 4.
    // Copying them out avoids reading words through a byte pointer.
    uint32_t head[3];
    std::memcpy(head, stream.GetData(), sizeof head);
    EXPECT_EQ(head[0], 4u);
    EXPECT_EQ(head[1], 2u);
    EXPECT_EQ(head[2], 4u);

    OneTrainWorld b;
    FakeDriver driver;
    driver.id = 9;
    driver.train = &b.train;
    b.world.drivers.push_back(&driver);
    stream.Seek(0, 0);
    EXPECT_EQ(b.module->ReadView(stream), &b.train);
    EXPECT_EQ(b.module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(b.module->GetFocusTrain(), &b.train);
    EXPECT_EQ(b.module->GetScriptCameraFlags(), 0xB7u);
    EXPECT_FLOAT_EQ(b.cameras.externalYaw, 0.75f);
    EXPECT_FLOAT_EQ(b.cameras.externalPitch, 0.5f);
    EXPECT_FLOAT_EQ(b.cameras.externalDistance, 120.0f);
    EXPECT_EQ(b.module->GetHUD()->GetSelectedDriverId(), 9);
    EXPECT_EQ(b.module->GetEditorModeMask(), 0u);
    // Reader and writer must agree on the block's length, or whatever is read next from the same
    // stream would start in the wrong place.
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
}

// The car mode does not come back as itself: it is written as 6, which reads as roaming. The
// values are set after the switch, so they are what the block has to carry.
TEST(DriverView, TheCarCameraIsSavedAsRoamingWithItsState)
{
    OneTrainWorld a;
    a.module->SwitchCameraMode(HolvarDriverInterface::kModeCar);
    a.cameras.roamingDistance = 333.0f;
    a.cameras.roamingYaw = 1.25f;
    CXStreamDynamicBuffer stream;
    a.module->WriteView(stream);
    uint32_t mode = 0;
    // The mode is the second word, right after the version.
    std::memcpy(&mode, stream.GetData() + 4, 4);
    EXPECT_EQ(mode, 6u);

    OneTrainWorld b;
    stream.Seek(0, 0);
    EXPECT_EQ(b.module->ReadView(stream), nullptr) << "no train: no target";
    EXPECT_EQ(b.module->GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_FLOAT_EQ(b.cameras.roamingDistance, 333.0f);
    EXPECT_FLOAT_EQ(b.cameras.roamingYaw, 1.25f);
}

TEST(DriverView, VersionOneBlockRestoresTheBasics)
{
    // Version 1: no rates, no external view, no mask; mode 6 still has the
    // roaming camera's record.
    CXStreamDynamicBuffer block;
    PutU32(block, 1);
    PutU32(block, 6);
    PutU32(block, 4);
    PutU32(block, 0x9F);
    // A 7 instead of a 1 shows that the reader does not insist on 1 for true.
    const uint8_t under = 7;
    block.Write(&under, 1);
    PutF32(block, 0.5f);
    PutU32(block, 3);
    // The distance is the last of the five floats: the 77 comes back as roamingDistance.
    const float roaming[5] = {10.0f, 20.0f, 0.9f, 0.1f, 77.0f};
    block.Write(roaming, sizeof roaming);

    OneTrainWorld w;
    FakeDriver driver;
    driver.id = 3;
    driver.train = &w.train;
    w.world.drivers.push_back(&driver);
    // Set before the read so that it can be seen to survive; a reader that took the absent mask
    // for zero would leave 0 here.
    w.module->SetEditorModeMask(0x55);
    block.Seek(0, 0);
    // Capture starts right before the read, so lines[0] is the first line that ReadView itself
    // logs.
    LogCapture log;
    EXPECT_EQ(w.module->ReadView(block), &w.train);
    EXPECT_EQ(w.module->GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_EQ(w.module->GetScriptCameraFlags(), 0x9Fu);
    EXPECT_TRUE(w.module->IsUnderwater());
    EXPECT_FLOAT_EQ(w.module->GetUnderwaterFade(), 0.5f);
    EXPECT_EQ(w.module->GetHUD()->GetSelectedDriverId(), 3);
    EXPECT_FLOAT_EQ(w.cameras.roamingDistance, 77.0f);
    EXPECT_EQ(w.module->GetEditorModeMask(), 0x55u) << "a version-1 block has no mask";
    EXPECT_FLOAT_EQ(w.module->GetExternalYawRate(), 0.0f);
    const auto lines = log.Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "ReadView> scriptCameraFlags=0x0000009f");
    EXPECT_EQ(lines[0].level, 1);
}

TEST(DriverView, TruncatedBlocksReadMissingFieldsAsZero)
{
    struct Case
    {
        // Number of leading bytes kept from the whole block; the other two members are the flags
        // and mode expected after reading them.
        size_t keep;
        uint32_t flags;
        int32_t mode;
    };
    // A whole block of mode 2 for train 4 with the default flags.
    OneTrainWorld a;
    a.module->SetCameraTarget(&a.train);
    CXStreamDynamicBuffer full;
    a.module->WriteView(full);
    // The flags lie at bytes 24 to 27, behind three words and three rates. Keeping 12 bytes loses
    // them, which gives 0 and not the default 0xBF. Keeping 30 saves them and the underwater byte
    // at 28, and cuts the fade after its first byte.
    const Case cases[] = {
        {12, 0u, HolvarDriverInterface::kModeExternal}, // cut after the focus train: flags 0
        {2, 0u, HolvarDriverInterface::kModeRoaming},   // a short version reads as 0: mode 0, nothing to view
        {30, 0xBFu, HolvarDriverInterface::kModeExternal},
    };
    for (const Case& c : cases) {
        CXStreamDynamicBuffer cut;
        cut.Write(full.GetData(), c.keep);
        cut.Seek(0, 0);
        OneTrainWorld w;
        w.module->ReadView(cut);
        EXPECT_EQ(w.module->GetScriptCameraFlags(), c.flags) << c.keep;
        EXPECT_EQ(w.module->GetCameraMode(), c.mode) << c.keep;
    }
    // An empty stream reads nothing at all.
    OneTrainWorld e;
    // The two-byte block above sets the flags to 0, whereas an empty stream leaves the default
    // 0xBF standing.
    CXStreamDynamicBuffer empty;
    EXPECT_EQ(e.module->ReadView(empty), nullptr);
    EXPECT_EQ(e.module->GetScriptCameraFlags(), 0xBFu);
}

TEST(DriverView, ADeletedFocusTrainEndsInTheRoamingCamera)
{
    OneTrainWorld a;
    a.module->SetCameraTarget(&a.train);
    CXStreamDynamicBuffer stream;
    a.module->WriteView(stream);
    OneTrainWorld b;
    // The block names train 4, so the lookup by id fails and the saved external mode has nothing
    // to orbit.
    b.train.id = 99; // the saved train is gone
    stream.Seek(0, 0);
    EXPECT_EQ(b.module->ReadView(stream), nullptr);
    EXPECT_EQ(b.module->GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    EXPECT_EQ(b.module->GetFocusTrainId(), HolvarDriverInterface::kNoTrain);
}

TEST(DriverView, BeginDrivingReadsTheSavedGamesView)
{
    OneTrainWorld a;
    a.module->SetCameraTarget(&a.train);
    CXStreamDynamicBuffer stream;
    a.module->WriteView(stream);
    stream.Seek(0, 0);
    // Passing false puts off the loading, so the stream can be handed to the world before Load
    // starts the module that reads it.
    OneTrainWorld b(false);
    b.world.loadingStream = &stream;
    b.Load();
    EXPECT_EQ(b.module->GetFocusTrain(), &b.train);
    EXPECT_EQ(b.module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
}

TEST(DriverView, TheNavigationPointRecordEndsTheBlockFromVersionThree)
{
    OneTrainWorld a;
    a.module->SetCameraTarget(&a.train);
    a.world.navPoints = {7, 8};
    CXStreamDynamicBuffer stream;
    ASSERT_TRUE(a.module->WriteView(stream));
    ASSERT_EQ(stream.GetSize(), 37u + 12u + 4u + 12u);
    uint32_t tail[3];
    // The record starts at 37 + 12 + 4 = 53 and holds a count followed by that many ids, here 2,
    // 7, 8.
    std::memcpy(tail, stream.GetData() + 53, sizeof tail);
    EXPECT_EQ(tail[0], 2u);
    EXPECT_EQ(tail[1], 7u);
    EXPECT_EQ(tail[2], 8u);
    OneTrainWorld b;
    stream.Seek(0, 0);
    EXPECT_EQ(b.module->ReadView(stream), &b.train);
    ASSERT_EQ(b.world.navPointReads.size(), 1u);
    EXPECT_EQ(b.world.navPointReads[0], (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(stream.GetBytesLeft(), 0u);

    // Hand-made blocks of mode 2: the record follows the external view
    // (version 3 has no mask) and is read only from version 3 on.
    struct Case
    {
        uint32_t version;
        size_t reads;
        uint32_t left;
    };
    // Both versions get the same 57 bytes. Version 2 stops behind the external view at 49 and
    // leaves the 8 bytes of the record; version 3 goes on to take the count 1 and the id 42 and
    // ends at 57.
    const Case cases[] = {{2, 0, 8}, {3, 1, 0}};
    for (const Case& c : cases) {
        CXStreamDynamicBuffer block;
        PutU32(block, c.version);
        PutU32(block, 2);
        PutU32(block, 4);
        for (int i = 0; i < 3; ++i)
            PutF32(block, 0.0f);
        PutU32(block, 0xBF);
        const uint8_t dry = 0;
        block.Write(&dry, 1);
        PutF32(block, 0.0f);
        PutU32(block, uint32_t(-1));
        PutF32(block, 0.25f);
        PutF32(block, 0.5f);
        PutF32(block, 90.0f);
        PutU32(block, 1);
        PutU32(block, 42);
        block.Seek(0, 0);
        OneTrainWorld w;
        EXPECT_EQ(w.module->ReadView(block), &w.train) << c.version;
        ASSERT_EQ(w.world.navPointReads.size(), c.reads) << c.version;
        if (c.reads) {
            EXPECT_EQ(w.world.navPointReads[0], std::vector<uint32_t>{42});
        }
        EXPECT_EQ(block.GetBytesLeft(), c.left) << c.version;
        EXPECT_FLOAT_EQ(w.cameras.externalDistance, 90.0f) << c.version;
    }

    // The writer's failure is the block's failure.
    OneTrainWorld f;
    f.world.navPointWriteFails = true;
    CXStreamDynamicBuffer failed;
    EXPECT_FALSE(f.module->WriteView(failed));
    // The module clears the navigation points when it ends.
    EXPECT_EQ(f.world.navPointClears, 0);
    // The module is ended by hand while its world still lives, so the counter can be read
    // afterwards.
    f.module.reset();
    EXPECT_EQ(f.world.navPointClears, 1);
}

} // namespace driverviewtests
