// The drive's part of its saved games: written and read back whole, and
// every damaged form refused with its reason, the state left as it was; the
// first form still read; the train found from the end of a whole file.

#include "DriveSampleContent.h"
#include "DriveSavedState.h"
#include "DriveSession.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace drivesavedstate {

// Gives the block exactly as Write leaves it. The stream's position after writing is the block's
// size, so it is taken before the rewind, and the rewind lets the same stream be read from its
// start.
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
    // Writing leaves the position at the end, so without this rewind Read would start behind the
    // block instead of at its tag.
    buffer.Seek(0, 0);
    return into.Read(buffer, cel, error);
}

// Overwrites bytes in place and never lengthens the string. Nothing checks the range, so at + size
// must not pass the end of bytes.
void Put(std::string& bytes, size_t at, const void* value, size_t size)
{
    std::memcpy(bytes.data() + at, value, size);
}

// The consist of a whole file of these bytes.
bool ConsistOf(const std::string& file, std::vector<KUID>& consist, std::string& error)
{
    CXStreamDynamicBuffer buffer;
    buffer.Write(file.data(), file.size());
    buffer.Seek(0, 0);
    return drive::DriveSavedState::ReadConsist(buffer, consist, error);
}

constexpr KUID kTank{-1, 990006, 127}, kRedWagon{-1, 990001, 127}, kBlueWagon{-1, 990002, 127};

// The body on the sample session's track cell, given where its train's front stands.
void OnSampleTrack(const std::function<void(WorldCel&, uint32_t, float)>& body)
{
    // A failed assert here returns from this helper only, not from the test that called it, so
    // tests keep whatever needs the track inside body.
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    uint32_t stretch = 0;
    float distance = 0.0f;
    ASSERT_TRUE(session.FrontPosition(stretch, distance));
    // The session is local to this helper, so body must not keep the cell for use after it
    // returns.
    ASSERT_TRUE(session.WithTrackAndGround([&](WorldCel& cel, Ground&) { body(cel, stretch, distance); }));
}

// Writes one block with a distinct value in nearly every field, reads it back, then damages one
// field at a time by its byte offset. Each damaged copy must fail for its own reason, so a check
// that goes missing shows up as one named case.
TEST(DriveSavedState, ABlockReadsBackWholeAndEveryDamagedOneIsRefusedUnchanged)
{
    std::string error;
    OnSampleTrack([&](WorldCel& cel, uint32_t stretch, float distance) {
        drive::DriveSavedState written;
        // The two vehicles differ in distance and facing, so positions swapped or read at the
        // wrong stride would be noticed.
        written.vehicles = {Trackpos(&cel, stretch, distance, 1), Trackpos(&cel, stretch, distance + 0.5f, 0)};
        written.consist = {kTank, kRedWagon};
        written.turned = {false, true};
        written.velocity = -3.25f;
        written.throttle = 0.5f;
        written.reverser = 0;
        written.brakeSetting = 4.0f;
        written.trackDistance = 123.5;
        written.physicsDistance = 124.25;
        written.steam = true;
        written.regulator = 0.75f;
        written.steamReverser = -0.5f;
        const std::string bytes = Bytes(written);
        // 60 bytes are fixed: 8 for the tag and count in front, 52 for the handles, length and
        // closing tag behind. Each vehicle adds 28: 16 for its position, 8 for its asset and 4 for
        // its facing. Two vehicles make 116.
        ASSERT_EQ(bytes.size(), 60u + 2u * 28u);
        EXPECT_EQ(bytes.substr(0, 4), "DRV3");
        EXPECT_EQ(bytes.substr(bytes.size() - 4), "DRV3");

        drive::DriveSavedState read;
        ASSERT_TRUE(ReadBack(bytes, &cel, read, error)) << error;
        ASSERT_EQ(read.vehicles.size(), 2u);
        EXPECT_EQ(read.vehicles[1].stretchId, int32_t(stretch));
        EXPECT_FLOAT_EQ(read.vehicles[1].distance, distance + 0.5f);
        EXPECT_EQ(read.vehicles[1].forward, 0);
        EXPECT_EQ(read.vehicles[0].forward, 1);
        EXPECT_EQ(read.consist, written.consist);
        EXPECT_EQ(read.turned, written.turned);
        EXPECT_FLOAT_EQ(read.velocity, -3.25f);
        EXPECT_FLOAT_EQ(read.throttle, 0.5f);
        EXPECT_EQ(read.reverser, 0);
        EXPECT_FLOAT_EQ(read.brakeSetting, 4.0f);
        EXPECT_DOUBLE_EQ(read.trackDistance, 123.5);
        EXPECT_DOUBLE_EQ(read.physicsDistance, 124.25);
        EXPECT_TRUE(read.steam);
        EXPECT_FLOAT_EQ(read.regulator, 0.75f);
        EXPECT_FLOAT_EQ(read.steamReverser, -0.5f);

        // Offsets for two vehicles: the facings start at 8 + 32 + 16 = 56 and the handles at 56 +
        // 8 = 64. These and the tail offsets below must follow any change to the block's layout.
        const size_t facings = 8 + 2 * 16 + 2 * 8, tail = facings + 2 * 4;
        const float two = 2.0f, nan = std::numeric_limits<float>::quiet_NaN();
        // The count is one past the limit, so the limit itself is what gets tested. The length, 60
        // + 3 * 28 = 144, is a valid one, but for three vehicles instead of two.
        const uint32_t none = 0, many = drive::DriveSavedState::kMaxVehicles + 1, five = 5, farStretch = 0x7F000000,
                       longer = 60 + 3 * 28;
        std::string wrongTag = bytes, noVehicles = bytes, tooMany = bytes, offTrack = bytes, facing = bytes,
                    fast = bytes, throttle = bytes, reverser = bytes, steamFlag = bytes, regulator = bytes,
                    steamReverser = bytes, length = bytes, closing = bytes;
        wrongTag[0] = 'X';
        // The second vehicle's facing, at 56 + 4 = 60; the first one stays valid, so the check has
        // to reach past the first entry.
        Put(facing, facings + 4, &five, 4);
        Put(noVehicles, 4, &none, 4);
        Put(tooMany, 4, &many, 4);
        Put(offTrack, 8 + 4, &farStretch, 4);
        // NaN compares false with everything, so a range check written as "below the least or
        // above the most" would let it through.
        Put(fast, tail, &nan, 4);
        Put(throttle, tail + 4, &two, 4);
        Put(reverser, tail + 8, &five, 4);
        Put(steamFlag, tail + 32, &five, 4);
        Put(regulator, tail + 36, &two, 4);
        Put(steamReverser, tail + 40, &nan, 4);
        // The length stands at 64 + 44 = 108, just before the closing tag at 112.
        Put(length, tail + 44, &longer, 4);
        // Turns the closing "DRV3" into "DRV1", a tag that is known but belongs to another form.
        closing[closing.size() - 1] = '1';
        drive::DriveSavedState unnamed = written;
        // Write does not refuse a null asset, so this block is well formed in size and tags, and
        // the refusal has to come from Read.
        unnamed.consist = {kTank, KUID::Null()};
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
            {"a vehicle of no asset", Bytes(unnamed), "names no asset"},
            {"a vehicle facing no way", facing, "faces no way"},
            {"no velocity", fast, "out of range"},
            {"a throttle past full", throttle, "out of range"},
            {"no such reverser", reverser, "out of range"},
            {"no such steam flag", steamFlag, "steam handles"},
            {"a regulator past full", regulator, "steam handles"},
            {"a steam reverser of no number", steamReverser, "steam handles"},
            {"another train's length", length, "closing length"},
            {"another closing tag", closing, "closing length"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            drive::DriveSavedState kept;
            // A mark unlike the default. Together with the empty vehicles below it shows that Read
            // stores nothing before its last check, even when only the closing tag is wrong.
            kept.trackDistance = 7.0;
            std::string why;
            EXPECT_FALSE(ReadBack(c.bytes, &cel, kept, why));
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
            EXPECT_TRUE(kept.vehicles.empty());
            EXPECT_DOUBLE_EQ(kept.trackDistance, 7.0) << "left as it was";
        }
    });
}

// A second block ("DRV2": no facings) still reads, every vehicle forward,
// and its file's consist too; a second block's tag closing a third's
// length is refused.
TEST(DriveSavedState, ASecondBlockReadsWithEveryVehicleForward)
{
    std::string error;
    OnSampleTrack([&](WorldCel& cel, uint32_t stretch, float distance) {
        drive::DriveSavedState written;
        written.vehicles = {Trackpos(&cel, stretch, distance, 1), Trackpos(&cel, stretch, distance + 0.5f, 0)};
        written.consist = {kTank, kBlueWagon};
        // Both are turned in the third form, so the forward facings expected below can't be left
        // over from it.
        written.turned = {true, true};
        written.throttle = 0.25f;
        const std::string third = Bytes(written);
        // The same block as the second form wrote it: no facings, its own length and tags.
        const size_t facings = 8 + 2 * 16 + 2 * 8;
        // Cuts out bytes 56 to 63, the two facings, which leaves 116 - 8 = 108 bytes, the same as
        // 60 + 2 * 24.
        std::string second = third.substr(0, facings) + third.substr(facings + 2 * 4);
        const uint32_t tag = drive::DriveSavedState::kSecondTag, length = 60 + 2 * 24;
        Put(second, 0, &tag, 4);
        Put(second, second.size() - 4, &tag, 4);
        // Counted from the end of the shortened string: the length is the last field but one,
        // before the four bytes of the tag.
        Put(second, second.size() - 8, &length, 4);

        drive::DriveSavedState read;
        // A stale facing, which Read has to clear although a second block has none to put in its
        // place.
        read.turned = {true};
        ASSERT_TRUE(ReadBack(second, &cel, read, error)) << error;
        EXPECT_EQ(read.consist, written.consist);
        EXPECT_TRUE(read.turned.empty()) << "every vehicle forward";
        EXPECT_FLOAT_EQ(read.throttle, 0.25f);

        std::vector<KUID> consist;
        std::vector<bool> turned = {true};
        CXStreamDynamicBuffer file;
        const std::string whole = std::string(40, 'w') + second;
        file.Write(whole.data(), whole.size());
        // The stream is still at its end here, not rewound as in ConsistOf, so ReadConsist has to
        // find the block whatever the position it is given.
        ASSERT_TRUE(drive::DriveSavedState::ReadConsist(file, consist, error, &turned)) << error;
        EXPECT_EQ(consist, written.consist);
        // Unlike Read, which leaves the list empty for a second block, ReadConsist fills in one
        // false for each vehicle.
        EXPECT_EQ(turned, (std::vector<bool>{false, false}));
        ASSERT_TRUE(ConsistOf(third, consist, error)) << error;

        // A third block's length closed by the second's tag.
        std::string mixed = third;
        // Only the closing tag changes: the opening tag and the length of 116 still say third
        // form, so both readers must compare the two ends.
        Put(mixed, mixed.size() - 4, &tag, 4);
        drive::DriveSavedState kept;
        EXPECT_FALSE(ReadBack(mixed, &cel, kept, error));
        EXPECT_FALSE(ConsistOf(mixed, consist, error));
    });
}

// A first block ("DRV1": positions and handles, neither the train's assets,
// the steam handles nor a closing length) still reads, keeping no consist.
TEST(DriveSavedState, AFirstBlockReadsWithNoConsistAndNoSteamHandles)
{
    std::string error;
    OnSampleTrack([&](WorldCel& cel, uint32_t stretch, float distance) {
        // Built by hand, since Write makes the third form only.
        CXStreamDynamicBuffer buffer;
        const uint32_t head[2] = {drive::DriveSavedState::kFirstTag, 1};
        buffer.Write(head, sizeof head);
        Trackpos(&cel, stretch, distance, 1).Write(buffer);
        const float handles[4] = {2.5f, 0.25f, 0.0f, 0.0f};
        const uint32_t forward = 2;
        const double distances[2] = {10.0, 11.0};
        // The order is velocity and throttle, then the reverser as an integer, then the third
        // float and the two distances: 8 + 4 + 4 + 16 = 32 bytes behind the position.
        buffer.Write(handles, 8);
        buffer.Write(&forward, 4);
        buffer.Write(handles + 2, 4);
        buffer.Write(distances, sizeof distances);
        std::string bytes(size_t(buffer.GetPosition()), '\0');
        buffer.Seek(0, 0);
        buffer.ReadBytes(bytes.data(), bytes.size());
        ASSERT_EQ(bytes.size(), 8u + 16u + 32u);

        drive::DriveSavedState read;
        // Old values that must not survive: a first block has no field for either, so Read has to
        // reset them itself.
        read.consist = {kTank};
        read.steam = true;
        ASSERT_TRUE(ReadBack(bytes, &cel, read, error)) << error;
        ASSERT_EQ(read.vehicles.size(), 1u);
        EXPECT_TRUE(read.consist.empty());
        EXPECT_FALSE(read.steam);
        EXPECT_FLOAT_EQ(read.velocity, 2.5f);
        EXPECT_FLOAT_EQ(read.throttle, 0.25f);
        EXPECT_EQ(read.reverser, 2);
        EXPECT_DOUBLE_EQ(read.physicsDistance, 11.0);

        // A file ending in it names no train; one ending in a block does.
        std::vector<KUID> consist = {kRedWagon};
        std::string why;
        // This block ends in the bytes of its last distance, with no length or closing tag, so
        // nothing at the file's end leads back to its start.
        EXPECT_FALSE(ConsistOf(std::string(100, 'w') + bytes, consist, why));
        EXPECT_NE(why.find("no drive"), std::string::npos) << why;
        EXPECT_EQ(consist, std::vector<KUID>{kRedWagon}) << "left as it was";
    });
}

// The train a saved game keeps is read from the end of its whole file,
// whatever comes before the drive's block; a file whose end is no whole
// block gives none, with the reason.
TEST(DriveSavedState, TheConsistIsReadFromTheBlockThatEndsTheFile)
{
    drive::DriveSavedState written;
    // Default positions are enough, because ReadConsist takes no cell and so cannot check them
    // against a track; this test loads no session.
    written.vehicles = {Trackpos(), Trackpos(), Trackpos()};
    written.consist = {kTank, kRedWagon, kBlueWagon};
    const std::string bytes = Bytes(written);
    // An odd size, so the block does not start at a multiple of four bytes.
    const std::string world(301, 'w');
    std::vector<KUID> consist;
    std::string why;
    ASSERT_TRUE(ConsistOf(world + bytes, consist, why)) << why;
    EXPECT_EQ(consist, written.consist);
    // The smallest whole file: the length, 60 + 3 * 28 = 144, equals the file's size and the block
    // starts at 0.
    ASSERT_TRUE(ConsistOf(bytes, consist, why)) << why << ": the block alone";
    EXPECT_EQ(consist, written.consist);

    std::string longer = world + bytes, headless = world + bytes;
    // The file has 301 + 144 = 445 bytes and the length says 446, so the start would fall one byte
    // before the file.
    const uint32_t past = uint32_t(longer.size() + 1);
    Put(longer, longer.size() - 8, &past, 4);
    // Byte 301 is the first of the opening tag. The length and closing tag stay right, so only a
    // look at the block's start can tell.
    headless[world.size()] = 'X';
    struct Case
    {
        const char* what;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", std::string(), "too short"},
        {"the world's part only", world, "no drive"},
        {"cut short", world + bytes.substr(0, bytes.size() - 1), "no drive"},
        {"a length past the file's start", longer, "no drive"},
        {"no block where its length points", headless, "not that of its train"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A consist already in the caller's list, which a failed read must neither clear nor add
        // to.
        std::vector<KUID> kept = {kRedWagon};
        std::string reason;
        EXPECT_FALSE(ConsistOf(c.file, kept, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(kept, std::vector<KUID>{kRedWagon}) << "left as it was";
    }
}

} // namespace drivesavedstate
