// The drive's part of its saved games: written and read back whole, and
// every damaged form refused with its reason, the state left as it was.

#include "DriveSampleContent.h"
#include "DriveSavedState.h"
#include "DriveSession.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace drivesavedstate {

std::string Bytes(const drive::DriveSavedState& state)
{
    CXStreamDynamicBuffer buffer;
    state.Write(buffer);
    std::string bytes(size_t(buffer.GetPosition()), '\0');
    buffer.Seek(0, 0);
    buffer.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

// The block read from bytes into a state that holds a mark; false with the reason.
bool ReadBack(const std::string& bytes, WorldCel* cel, drive::DriveSavedState& into, std::string& error)
{
    CXStreamDynamicBuffer buffer;
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
    return into.Read(buffer, cel, error);
}

void Put(std::string& bytes, size_t at, const void* value, size_t size)
{
    std::memcpy(bytes.data() + at, value, size);
}

TEST(DriveSavedState, ABlockReadsBackWholeAndEveryDamagedOneIsRefusedUnchanged)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    uint32_t stretch = 0;
    float distance = 0.0f;
    ASSERT_TRUE(session.FrontPosition(stretch, distance));
    ASSERT_TRUE(session.WithTrackAndGround([&](WorldCel& cel, Ground&) {
        drive::DriveSavedState written;
        written.vehicles = {Trackpos(&cel, stretch, distance, 1), Trackpos(&cel, stretch, distance + 0.5f, 0)};
        written.velocity = -3.25f;
        written.throttle = 0.5f;
        written.reverser = 0;
        written.brakeSetting = 4.0f;
        written.trackDistance = 123.5;
        written.physicsDistance = 124.25;
        const std::string bytes = Bytes(written);
        ASSERT_EQ(bytes.size(), 8u + 2u * 16u + 32u);

        drive::DriveSavedState read;
        ASSERT_TRUE(ReadBack(bytes, &cel, read, error)) << error;
        ASSERT_EQ(read.vehicles.size(), 2u);
        EXPECT_EQ(read.vehicles[1].stretchId, int32_t(stretch));
        EXPECT_FLOAT_EQ(read.vehicles[1].distance, distance + 0.5f);
        EXPECT_EQ(read.vehicles[1].forward, 0);
        EXPECT_EQ(read.vehicles[0].forward, 1);
        EXPECT_FLOAT_EQ(read.velocity, -3.25f);
        EXPECT_FLOAT_EQ(read.throttle, 0.5f);
        EXPECT_EQ(read.reverser, 0);
        EXPECT_FLOAT_EQ(read.brakeSetting, 4.0f);
        EXPECT_DOUBLE_EQ(read.trackDistance, 123.5);
        EXPECT_DOUBLE_EQ(read.physicsDistance, 124.25);

        const size_t tail = 8 + 2 * 16;
        const float two = 2.0f, nan = std::numeric_limits<float>::quiet_NaN();
        const uint32_t none = 0, many = drive::DriveSavedState::kMaxVehicles + 1, five = 5, farStretch = 0x7F000000;
        std::string wrongTag = bytes, noVehicles = bytes, tooMany = bytes, offTrack = bytes, fast = bytes,
                    throttle = bytes, reverser = bytes;
        wrongTag[0] = 'X';
        Put(noVehicles, 4, &none, 4);
        Put(tooMany, 4, &many, 4);
        Put(offTrack, 8 + 4, &farStretch, 4);
        Put(fast, tail, &nan, 4);
        Put(throttle, tail + 4, &two, 4);
        Put(reverser, tail + 8, &five, 4);
        struct Case
        {
            const char* what;
            std::string bytes;
            const char* reason;
        };
        const Case cases[] = {
            {"another tag", wrongTag, "no drive"},
            {"no vehicles", noVehicles, "does not fit"},
            {"too many vehicles", tooMany, "does not fit"},
            {"cut short", bytes.substr(0, bytes.size() - 1), "does not fit"},
            {"empty", std::string(), "no drive"},
            {"off the track", offTrack, "off the route's track"},
            {"no velocity", fast, "out of range"},
            {"a throttle past full", throttle, "out of range"},
            {"no such reverser", reverser, "out of range"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            drive::DriveSavedState kept;
            kept.trackDistance = 7.0;
            std::string why;
            EXPECT_FALSE(ReadBack(c.bytes, &cel, kept, why));
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_TRUE(kept.vehicles.empty());
            EXPECT_DOUBLE_EQ(kept.trackDistance, 7.0) << "left as it was";
        }
    }));
}

} // namespace drivesavedstate
