// Replacing a trackside object: the new asset's object takes the old one's
// place on the track, its layer and its name; trackside replaces only
// trackside.

#include "MapObjectAssetSpec.h"
#include "Objects.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamStaticBuffer.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideAssetSpec.h"

#include <gtest/gtest.h>

#include <string>

namespace objectstracksidetest {

// The text is parsed behind a "holvar-build 3.5" line, so each caller gives only the tags its own
// asset needs.
TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(("holvar-build 3.5\n" + text).c_str()));
    c.LoadFromStream(in, false);
    return c;
}

TEST(Objects, ATracksideObjectIsReplacedInItsPlaceOnTheTrackKeepingItsLayerAndName)
{
    AssetIndex::Global().StartEmptySettings();
    MOTracksideAssetSpec board{KUID(800, 70, 0), nullptr, Config("kind \"scenery\"\ntrackside 3\n")};
    board.Init();
    // The offsets 3 and -2 differ in sign and size, so the place of the new object shows which of
    // the two specs it was computed from.
    MOTracksideAssetSpec sign{KUID(800, 71, 0), nullptr, Config("kind \"scenery\"\ntrackside -2\n")};
    sign.Init();
    MapObjectAssetSpec hut{KUID(800, 72, 0), nullptr, Config("kind \"scenery\"\n")};
    hut.Init();

    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, false));
    const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 100.0f, 0.0f, 0.0f, false));
    const uint32_t stretch = cel.Connect(a, b);
    Objects list(nullptr);
    // The last argument is the layer. The sign is never given one, so the 3 found after the
    // replacement can only come from the old object.
    MapKindBase* old = list.CreateTracksideObject(SpecReference(&board), Trackpos(&cel, stretch, 40.0f, 1), 3);
    ASSERT_NE(old, nullptr);
    old->SetName("Speed 40");
    EXPECT_EQ(old->GetLayer(), 3);
    EXPECT_EQ(list.CreateTracksideObject(SpecReference(&hut), Trackpos(&cel, stretch, 60.0f, 1), 3), nullptr)
        << "plain scenery makes no trackside object";

    // A refused replacement must leave the old object in the list, because the next call finds it
    // again by its id.
    EXPECT_EQ(list.ReplaceObject(old->GetId(), SpecReference(&hut)), nullptr) << "trackside only by trackside";
    // From here on old is not touched: a replacement that succeeds takes it out of the list.
    MapKindBase* made = list.ReplaceObject(old->GetId(), SpecReference(&sign));
    ASSERT_NE(made, nullptr);
    auto* onTrack = dynamic_cast<MOTrackside*>(made);
    ASSERT_NE(onTrack, nullptr);
    EXPECT_EQ(made->GetAssetKUID(), sign.GetKUID());
    EXPECT_EQ(onTrack->GetTrackpos().stretchId, stretch);
    EXPECT_FLOAT_EQ(onTrack->GetTrackpos().distance, 40.0f);
    EXPECT_EQ(made->GetLayer(), 3);
    EXPECT_EQ(made->GetName(), "Speed 40");
    // Its place follows its own trackside offset at the same spot on the track.
    EXPECT_NEAR(made->GetPosition().x, 40.0f, 1e-3f);
    // The stretch runs along x and the object faces direction 1, so the sign's offset of -2 lands
    // at y = 2.
    EXPECT_NEAR(made->GetPosition().y, 2.0f, 1e-3f);
    // Counting what the list visits shows that the new object did not simply join the old one.
    size_t count = 0;
    list.GetList().ForEach([&](WorldListItem*) { ++count; });
    EXPECT_EQ(count, 1u) << "the old object went";
}

} // namespace objectstracksidetest
