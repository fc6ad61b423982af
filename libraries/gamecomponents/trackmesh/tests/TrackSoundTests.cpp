/*
 * Checks how track sound records are registered, ordered, matched and removed, and how a sound
 * spec reads its levels. Records go into one registry shared by the whole process, keyed by an
 * owner pointer, and lookups answer from whatever is there at that moment. A test that registers
 * records therefore unregisters its owners before it ends, since others count on an empty registry
 * or on the built-in sound.
 */
#include "specs/TrackSoundSpec.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <thread>

TEST(TrackSoundTests, RecordsAreSearchedByPriorityInRegistrationOrder)
{
    // Only the addresses of these ints are passed on, as keys for removing the records later.
    int ownerA = 0, ownerB = 0;
    RegisterTrackSounds(MeshTestConfig(R"(a
{
  priority 5
  track-sound <kuid:1:5>
}
b
{
  priority 1
  track-sound <kuid:1:1>
}
c
{
  priority 5
  track-sound <kuid:1:50>
}
)"),
                        &ownerA);
    // Shares priority 5 with a and c but is registered after them, so it sorts last: 1:1 (priority
    // 1), then 1:5, 1:50 and 2:5.
    RegisterTrackSounds(MeshTestConfig("d\n{\n  priority 5\n  track-sound <kuid:2:5>\n}\n"), &ownerB);
    std::vector<TrackSoundRecord> records = TrackSoundRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].trackSound, KUID(1, 1, 0));
    EXPECT_EQ(records[1].trackSound, KUID(1, 5, 0));
    EXPECT_EQ(records[2].trackSound, KUID(1, 50, 0));
    EXPECT_EQ(records[3].trackSound, KUID(2, 5, 0));
    // The first record matches everything (its fields are null).
    EXPECT_EQ(FindTrackSoundKUID(KUID(7, 7, 0), KUID::Null(), KUID(8, 8, 0)), KUID(1, 1, 0));
    // Takes out the three records of this owner at once and leaves the other owner's single one.
    UnregisterTrackSounds(&ownerA);
    records = TrackSoundRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].trackSound, KUID(2, 5, 0));
    UnregisterTrackSounds(&ownerB);
    // Nothing registered: the built-in track sound.
    EXPECT_EQ(FindTrackSoundKUID(KUID(7, 7, 0), KUID::Null(), KUID::Null()), KUID(-3, 10194, 127));
}

TEST(TrackSoundTests, AParentRecordWinsForEveryBogeyOnThatParent)
{
    int owner = 0;
    RegisterTrackSounds(MeshTestConfig(R"(parent
{
  track-parent <kuid:9:9>
  track-sound <kuid:1:2>
}
other
{
  track <kuid:3:3>
  priority 1
  track-sound <kuid:1:3>
}
)"),
                        &owner);
    EXPECT_EQ(FindTrackSoundKUID(KUID(4, 4, 0), KUID(9, 9, 0), KUID(5, 5, 0)), KUID(1, 2, 0));
    EXPECT_EQ(FindTrackSoundKUID(KUID(4, 4, 0), KUID(9, 9, 0), KUID(6, 6, 0)), KUID(1, 2, 0));
    // Both records fit this call, other by track 3:3 and parent by 9:9. The parent's sound wins
    // although other states priority 1.
    EXPECT_EQ(FindTrackSoundKUID(KUID(3, 3, 0), KUID(9, 9, 0), KUID(6, 6, 0)), KUID(1, 2, 0));
    EXPECT_EQ(FindTrackSoundKUID(KUID(4, 4, 0), KUID::Null(), KUID(6, 6, 0)), KUID(-3, 10194, 127));
    UnregisterTrackSounds(&owner);
}

namespace {

// Every stretch belongs to the scenery asset <kuid:9:9>.
KUID TrackSoundTestOwner(const TrackStretch&)
{
    return KUID(9, 9, 0);
}

} // namespace

TEST(TrackSoundTests, AStretchTakesItsOwnersRecordWhenNoBridgeCarriesIt)
{
    int owner = 0;
    RegisterTrackSounds(MeshTestConfig("parent\n{\n  track-parent <kuid:9:9>\n  track-sound <kuid:1:2>\n}\n"), &owner);
    MeshTestWorld w;
    TrackStretch& s = w.Connect(w.Vertex(0, 0), w.Vertex(10, 0));
    // Without the scenery layer's lookup a plain stretch has no parent.
    EXPECT_EQ(FindTrackSoundKUIDFor(s, KUID(5, 5, 0)), KUID(-3, 10194, 127));
    SetTrackSoundOwnerLookup(&TrackSoundTestOwner);
    EXPECT_EQ(FindTrackSoundKUIDFor(s, KUID(5, 5, 0)), KUID(1, 2, 0));
    // The lookup is global state, so it is cleared before a later test can see a stretch with this
    // parent.
    SetTrackSoundOwnerLookup(nullptr);
    UnregisterTrackSounds(&owner);
}

TEST(TrackSoundTests, LevelsStopAtTheFirstMissingTagAndEndWithTheSentinel)
{
    TrackSoundSpec spec(
        KUID(1, 77, 0), nullptr,
        MeshTestConfig("kind \"tracksound\"\nmin-distance 5\nmax-distance 300\nlevels\n{\n  0 0.5\n  2 0.9\n}\n"));
    ASSERT_EQ(spec.GetLevels().size(), 3u);
    EXPECT_FLOAT_EQ(spec.GetLevels()[0], 0.5f);
    EXPECT_FLOAT_EQ(spec.GetLevels()[1], 0.0f); // "1" is missing; "2" is never read
    EXPECT_FLOAT_EQ(spec.GetLevels()[2], TrackSoundSpec::kLevelsEnd);
    EXPECT_FLOAT_EQ(spec.GetMaxDistance(), 300.0f);
}

TEST(TrackSoundTests, TheRegistryIsSafeAcrossThreads)
{
    // The writer makes 800 register and unregister pairs while this thread searches 2000 times.
    // The lookup results are ignored, because either the record or the built-in sound may be found
    // at a given moment. The join must come before the final check, which expects the last removal
    // to be done.
    const TagContainer sounds = MeshTestConfig("a\n{\n  priority 2\n  track-sound <kuid:1:2>\n}\n");
    int owners[4];
    std::thread writer([&] {
        for (int round = 0; round < 200; ++round)
            for (int& o : owners) {
                RegisterTrackSounds(sounds, &o);
                UnregisterTrackSounds(&o);
            }
    });
    for (int i = 0; i < 2000; ++i)
        FindTrackSoundKUID(KUID(1, 1, 0), KUID::Null(), KUID::Null());
    writer.join();
    EXPECT_TRUE(TrackSoundRecords().empty());
}
