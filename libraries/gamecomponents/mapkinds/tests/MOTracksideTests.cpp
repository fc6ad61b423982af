#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "graph/LayerTable.h"
#include "graph/TrackGraphObserver.h"
#include "graph/TrackVertex.h"
#include "router/GSRouter.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideAssetSpec.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace kindstest;

namespace {

const char* const kTriggerConfig = "kind \"scenery\"\ntrackside 1.5\ntrigger 1\ntrack-bump-angles 2,3\n";
const char* const kBoardConfig = "kind \"mospeedboard\"\ntrackside -2\nspeedlimit 80\nbuffer-speed 4\n";
const char* const kMarkConfig = "kind \"scenery\"\ntrackside 0\ntrackmark 1\ntrigger 1\nsearch-limit 1\n";

class TracksideTest : public ::testing::Test
{
protected:
    TwoStretchTrack track;
    TestKindWorld world{&track.cel};
    SpecMaker specs;
    CapturedLog log;

    // Objects die before the world and the specs.
    std::vector<std::unique_ptr<MOTrackside>> objects;
    MOTrackside* Make(const char* config)
    {
        SpecReference spec = specs.Make(config);
        auto* kind = MapKindSpec::Of(spec);
        EXPECT_NE(kind, nullptr);
        objects.emplace_back(static_cast<MOTrackside*>(kind->ConstructObject(&world)));
        return objects.back().get();
    }
    void TearDown() override { objects.clear(); }
    Trackpos At(uint32_t stretch, float distance, bool forward)
    {
        return Trackpos(&track.cel, stretch, distance, forward ? 1 : 0);
    }
    std::vector<uint8_t> Saved(MOTrackside& object)
    {
        CXStreamDynamicBuffer out;
        object.Save(out);
        return Bytes(out);
    }
};

// The base record of a map object at the origin, layer 0.
std::vector<uint8_t> BaseRecord()
{
    std::vector<uint8_t> out(MapKindBase::kBaseRecordSize, 0);
    out[0] = 1;
    return out;
}

// The named head (version 4, the unused word, no soup), the base record and
// the name, as an object on the track writes them before its own fields.
std::vector<uint8_t> NamedHead(const std::string& name)
{
    std::vector<uint8_t> out;
    PutU32(out, 4);
    PutU32(out, 0);
    out.push_back(0);
    const std::vector<uint8_t> base = BaseRecord();
    out.insert(out.end(), base.begin(), base.end());
    PutU32(out, uint32_t(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return out;
}

// What an unnamed object writes before its trackside fields.
const size_t kUnnamedHead = NamedHead("").size();

// A record's head and name up to end, without the base record (its placement).
std::vector<uint8_t> HeadWithoutBase(const std::vector<uint8_t>& record, size_t end)
{
    std::vector<uint8_t> out(record.begin(), record.begin() + 9);
    out.insert(out.end(), record.begin() + 9 + MapKindBase::kBaseRecordSize, record.begin() + end);
    return out;
}

} // namespace

TEST_F(TracksideTest, TheVersionThreeRecordRoundTripsByteIdentical)
{
    MOTrackside* trigger = Make(kTriggerConfig);
    trigger->SetTrackpos(At(track.second, 30.0f, true));
    trigger->SetTriggerRadii(35.0f, 12.0f);
    trigger->StoreSignalState(3, 7);
    const std::vector<uint8_t> first = Saved(*trigger);

    // The trackside record after the base record, field by field.
    std::vector<uint8_t> expected;
    PutU32(expected, 3);
    PutF32(expected, trigger->GetBumpPitch());
    PutF32(expected, trigger->GetBumpRoll());
    expected.push_back(1);
    PutF32(expected, 12.0f);
    PutF32(expected, 35.0f);
    PutU32(expected, 0);
    PutU32(expected, track.second);
    PutF32(expected, 30.0f);
    PutU32(expected, 1);
    expected.push_back(3);
    expected.push_back(7);
    ASSERT_EQ(first.size(), kUnnamedHead + expected.size());
    EXPECT_EQ(HeadWithoutBase(first, kUnnamedHead), HeadWithoutBase(NamedHead(""), kUnnamedHead));
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + kUnnamedHead, first.end()), expected);

    MOTrackside* copy = Make(kTriggerConfig);
    ReadStream in(first);
    copy->Load(in.stream);
    EXPECT_EQ(copy->GetAttachedStretch(), track.Stretch(track.second));
    EXPECT_FLOAT_EQ(copy->GetTriggerRadius(), 35.0f);
    EXPECT_FLOAT_EQ(copy->GetTriggerInnerRadius(), 12.0f);
    EXPECT_EQ(copy->GetSignalState(), 3);
    EXPECT_EQ(copy->GetSignalStateEx(), 7u);
    EXPECT_EQ(Saved(*copy), first);
}

TEST_F(TracksideTest, AnObjectThatIsNoTriggerWritesNoRadiiAndReadsBackTheDefaults)
{
    MOTrackside* board = Make(kBoardConfig);
    board->SetTrackpos(At(track.first, 40.0f, false));
    board->SetTriggerRadii(60.0f, 5.0f);
    const std::vector<uint8_t> saved = Saved(*board);
    ASSERT_EQ(saved.size(), kUnnamedHead + 4 + 8 + 1 + 16 + 2);
    EXPECT_EQ(saved[kUnnamedHead + 12], 0) << "trigger flag";

    MOTrackside* copy = Make(kBoardConfig);
    ReadStream in(saved);
    copy->Load(in.stream);
    EXPECT_FLOAT_EQ(copy->GetTriggerRadius(), 20.0f);
    EXPECT_FLOAT_EQ(copy->GetTriggerInnerRadius(), 0.0f);
    EXPECT_EQ(Saved(*copy), saved);
}

TEST_F(TracksideTest, HandMadeRecordsOfVersionsZeroToTwoLoad)
{
    struct OldRecord
    {
        const char* what;
        const char* config;
        uint32_t version;
        int radii;            // -1: no radii field; 0/1: a v2 flag byte with or without radii
        bool versionOneRadii; // version 1 carries them (trigger, not a track mark)
        float radius;
        float inner;
    };
    const OldRecord records[] = {
        {"version 0", kBoardConfig, 0, -1, false, 20.0f, 0.0f},
        {"version 1 trigger", kTriggerConfig, 1, -1, true, 45.0f, 5.0f},
        {"version 1 track mark", kMarkConfig, 1, -1, false, 20.0f, 0.0f},
        {"version 2 with radii", kBoardConfig, 2, 1, false, 30.0f, 8.0f},
        {"version 2 without", kTriggerConfig, 2, 0, false, 20.0f, 0.0f},
        {"radii clamped", kTriggerConfig, 2, 1, false, 500.0f, 30.0f},
        {"inner above outer", kTriggerConfig, 2, 1, false, 50.0f, 50.0f},
    };
    const float written[][2] = {{0, 0}, {45, 5}, {0, 0}, {30, 8}, {0, 0}, {800, 30}, {50, 80}};
    int n = 0;
    for (const OldRecord& r : records) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bytes = BaseRecord();
        PutU32(bytes, r.version);
        if (r.radii >= 0)
            bytes.push_back(uint8_t(r.radii));
        if (r.radii == 1 || r.versionOneRadii) {
            PutF32(bytes, written[n][1]);
            PutF32(bytes, written[n][0]);
        }
        PutU32(bytes, 0);
        PutU32(bytes, track.first);
        PutF32(bytes, 25.0f);
        PutU32(bytes, 1);
        bytes.push_back(2);
        bytes.push_back(0);
        MOTrackside* object = Make(r.config);
        ReadStream in(bytes);
        object->Load(in.stream);
        EXPECT_EQ(object->GetAttachedStretch(), track.Stretch(track.first));
        EXPECT_FLOAT_EQ(object->GetTrackpos().distance, 25.0f);
        EXPECT_FLOAT_EQ(object->GetTriggerRadius(), r.radius);
        EXPECT_FLOAT_EQ(object->GetTriggerInnerRadius(), r.inner);
        EXPECT_EQ(object->GetSignalState(), 2);
        EXPECT_EQ(in.stream.GetBytesLeft(), 0u) << "the whole record is read";
        ++n;
    }
}

// The name given to an object on the track is its script name too, and its
// record keeps it: a copy loaded from the record shows it and scripts find it
// by it.
TEST_F(TracksideTest, ANamedObjectsRecordKeepsItsNameAsItsScriptName)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* saved;
    };
    const Case cases[] = {
        {"named", "Up distant", "Up distant"},
        {"renamed twice", "Home", "Home"},
        {"unnamed", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOTrackside* board = Make(kBoardConfig);
        board->SetTrackpos(At(track.first, 40.0f, false));
        if (std::string(c.what) == "renamed twice")
            board->SetName("Starter");
        board->SetName(c.name);
        const std::vector<uint8_t> saved = Saved(*board);
        const std::vector<uint8_t> head = NamedHead(c.saved);
        ASSERT_GE(saved.size(), head.size());
        EXPECT_EQ(HeadWithoutBase(saved, head.size()), HeadWithoutBase(head, head.size()));

        MOTrackside* copy = Make(kBoardConfig);
        ReadStream in(saved);
        copy->Load(in.stream);
        EXPECT_EQ(in.stream.GetBytesLeft(), 0u);
        EXPECT_EQ(copy->GetScriptName(), c.saved);
        EXPECT_EQ(copy->GetDisplayName(), c.saved);
        EXPECT_EQ(copy->GetAttachedStretch(), track.Stretch(track.first));
        EXPECT_FLOAT_EQ(copy->GetTrackpos().distance, 40.0f);
        EXPECT_EQ(Saved(*copy), saved);
    }
}

// A track mark without a name of its own shows its kind's name; a script
// name, from its record, stands before that.
TEST_F(TracksideTest, TheShownNameIsTheNameElseTheScriptNameElseTheKindsName)
{
    MOTrackside* mark = Make(kMarkConfig);
    EXPECT_EQ(mark->GetDisplayName().rfind("Trackmark ", 0), 0u);
    mark->SetScriptName("Halt");
    EXPECT_EQ(mark->GetDisplayName(), "Halt");
    mark->SetName("Halt board");
    EXPECT_EQ(mark->GetDisplayName(), "Halt board");
    EXPECT_EQ(mark->GetScriptName(), "Halt") << "its script name was another";
}

// Records written before these objects kept a name (the base record first)
// still load, and a record's property soup is written back as it came.
TEST_F(TracksideTest, RecordsWithoutTheNamedHeadLoadAndASoupIsKept)
{
    std::vector<uint8_t> old = BaseRecord();
    PutU32(old, 3);
    PutF32(old, 0.0f);
    PutF32(old, 0.0f);
    old.push_back(0);
    PutU32(old, 0);
    PutU32(old, track.second);
    PutF32(old, 12.0f);
    PutU32(old, 1);
    old.push_back(4);
    old.push_back(0);
    MOTrackside* board = Make(kBoardConfig);
    ReadStream in(old);
    board->Load(in.stream);
    EXPECT_EQ(in.stream.GetBytesLeft(), 0u);
    EXPECT_EQ(board->GetAttachedStretch(), track.Stretch(track.second));
    EXPECT_FLOAT_EQ(board->GetTrackpos().distance, 12.0f);
    EXPECT_EQ(board->GetSignalState(), 4);
    EXPECT_EQ(board->GetScriptName(), "");
    // Written again with the head: the same fields after it.
    const std::vector<uint8_t> again = Saved(*board);
    ASSERT_EQ(again.size(), kUnnamedHead + old.size() - MapKindBase::kBaseRecordSize);
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + kUnnamedHead, again.end()),
              std::vector<uint8_t>(old.begin() + MapKindBase::kBaseRecordSize, old.end()));

    // A head with a soup: the soup comes back in the copy's record.
    TagContainer soup = TagContainer::MakeNew();
    soup.SetString(TagContainer::MakeTagName("aspect"), Zel::PString("caution"));
    CXStreamDynamicBuffer withSoup;
    MapKindBase::SaveRecordHead(withSoup, soup);
    std::vector<uint8_t> record = Bytes(withSoup);
    const std::vector<uint8_t> rest(again.begin() + 9, again.end());
    record.insert(record.end(), rest.begin(), rest.end());
    MOTrackside* copy = Make(kBoardConfig);
    ReadStream soupIn(record);
    copy->Load(soupIn.stream);
    EXPECT_EQ(soupIn.stream.GetBytesLeft(), 0u);
    EXPECT_EQ(std::string(copy->GetProperties().GetString(TagContainer::MakeTagName("aspect")).TextOrEmpty()),
              "caution");
    EXPECT_EQ(Saved(*copy), record);
}

TEST_F(TracksideTest, AnUnknownVersionLeavesTheObjectUnattachedWithLogLines)
{
    std::vector<uint8_t> bytes = BaseRecord();
    PutU32(bytes, 9);
    MOTrackside* object = Make(kBoardConfig);
    ReadStream in(bytes);
    object->Load(in.stream);
    EXPECT_EQ(object->GetAttachedStretch(), nullptr);
    EXPECT_TRUE(log.Has("3 MOTrackside::Load> Unknown file format version."));
    EXPECT_TRUE(log.Has("MOTrackside::Load> null trackpos on id="));
}

TEST_F(TracksideTest, TriggerRadiiFollowTheirLimits)
{
    MOTrackside* trigger = Make(kTriggerConfig);
    trigger->SetTriggerRadii(800.0f, 30.0f);
    EXPECT_FLOAT_EQ(trigger->GetTriggerRadius(), 500.0f);
    EXPECT_FLOAT_EQ(trigger->GetTriggerInnerRadius(), 30.0f);
    trigger->SetTriggerRadii(50.0f, 80.0f);
    EXPECT_FLOAT_EQ(trigger->GetTriggerInnerRadius(), 50.0f);
    // A lever attached to its junction keeps an inner zone of at least 10 m.
    trigger->SetFlagBit(MOTrackside::kBitLeverAttached, true);
    trigger->SetTriggerRadii(40.0f, 0.0f);
    EXPECT_FLOAT_EQ(trigger->GetTriggerInnerRadius(), 10.0f);
}

TEST_F(TracksideTest, PositionsWithinATenthOfAMillimetreAreTheSamePlace)
{
    MOTrackside* board = Make(kBoardConfig);
    board->SetTrackpos(At(track.first, 30.0f, true));
    TrackGraphObserver watcher;
    TrackGraphObserver::Observe(&watcher, board);
    watcher.ClearFlags();
    board->SetTrackpos(At(track.first, 30.00005f, true));
    EXPECT_EQ(watcher.GetFlags(), 0) << "nothing changed";
    board->SetTrackpos(At(track.first, 30.001f, true));
    EXPECT_EQ(watcher.GetFlags(), TrackGraphObserver::kChanged);
    EXPECT_FLOAT_EQ(board->GetTrackpos().distance, 30.001f);
}

TEST_F(TracksideTest, TheLaterOfTwoObjectsAtOnePlaceStandsFirstOnTheStretch)
{
    MOTrackside* a = Make(kBoardConfig);
    MOTrackside* b = Make(kBoardConfig);
    a->SetTrackpos(At(track.first, 50.0f, true));
    b->SetTrackpos(At(track.first, 50.0f, true));
    const auto& attached = track.Stretch(track.first)->GetAttached();
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].object, b);
    EXPECT_EQ(attached[1].object, a);
    // Backwards, the place counts from the stretch's start.
    a->SetTrackpos(At(track.first, 10.0f, false));
    EXPECT_NEAR(attached[1].fromStart, 90.0f, 1e-3f);
}

// A stretch whose length changes moves its objects in proportion: each takes
// the new place as its own and stands there, facing as before.
TEST_F(TracksideTest, ALongerStretchMovesItsObjectsInProportion)
{
    MOTrackside* ahead = Make(kBoardConfig);
    MOTrackside* behind = Make(kBoardConfig);
    ahead->SetTrackpos(At(track.first, 30.0f, true));
    behind->SetTrackpos(At(track.first, 10.0f, false));
    TrackStretch& stretch = *track.Stretch(track.first);
    stretch.OnLengthChanged(); // the length a mesh was built at: 100 m
    track.cel.GetTrackVertex(track.vertices[0])->SetPosition(kindstest::At(-100, 0));
    stretch.OnLengthChanged();
    EXPECT_NEAR(ahead->GetTrackpos().distance, 60.0f, 1e-3f);
    EXPECT_EQ(ahead->GetTrackpos().forward, 1);
    EXPECT_NEAR(ahead->GetPosition().Difference(kindstest::At(0, 0)).x, -40.0f, 1e-3f);
    EXPECT_NEAR(behind->GetTrackpos().distance, 20.0f, 1e-3f) << "counted from the end it faces away from";
    EXPECT_EQ(behind->GetTrackpos().forward, 0);
    const auto& attached = stretch.GetAttached();
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[0].object, ahead);
    EXPECT_NEAR(attached[0].fromStart, 60.0f, 1e-3f);
    EXPECT_NEAR(attached[1].fromStart, 180.0f, 1e-3f);
}

TEST_F(TracksideTest, TheSpecsParametersReachTheObjects)
{
    MOTrackside* board = Make(kBoardConfig);
    EXPECT_TRUE(board->HasFlagBit(MOTracksideSpecParams::kBitSpeedLimit));
    EXPECT_FLOAT_EQ(board->GetSpeedLimit(), 80.0f);
    EXPECT_FLOAT_EQ(board->GetBufferSpeed(), 4.0f);
    EXPECT_FLOAT_EQ(board->GetTrackOffset(), -2.0f);
    EXPECT_EQ(board->GetDefaultName(), "");

    MOTrackside* plain = Make("kind \"scenery\"\ntrackside 0\nspeedlimit \"fast\"\n");
    EXPECT_FLOAT_EQ(plain->GetSpeedLimit(), 100.0f) << "a limit that is no number";
    MOTrackside* none = Make("kind \"scenery\"\ntrackside 0\n");
    EXPECT_FALSE(none->HasFlagBit(MOTracksideSpecParams::kBitSpeedLimit));
    EXPECT_FLOAT_EQ(none->GetSpeedLimit(), 0.0f);
    none->SetSpeedLimit(0.0f);
    EXPECT_FLOAT_EQ(none->GetSpeedLimit(), 0.0f);
    none->SetSpeedLimit(-5.0f);
    EXPECT_FLOAT_EQ(none->GetSpeedLimit(), 0.0f);

    MOTrackside* mark = Make(kMarkConfig);
    EXPECT_STREQ(mark->GetTriggerMessageName(), "TrackMark");
    EXPECT_TRUE(mark->HasFlagBit(MOTracksideSpecParams::kBitSearchLimit));
    EXPECT_EQ(mark->GetDefaultName(), "Trackmark " + std::to_string(int32_t(mark->GetId())));
    MOTrackside* trigger = Make(kTriggerConfig);
    EXPECT_STREQ(trigger->GetTriggerMessageName(), "Trigger");
    EXPECT_EQ(trigger->GetDefaultName().rfind("Trigger ", 0), 0u);
    EXPECT_EQ(trigger->GetCategoryMask(), 1u | 8u | 2u);
    // The configured pitch is stored inverted.
    EXPECT_NEAR(trigger->GetBumpPitch() * 180.0f / 3.14159265f, -2.0f, 1e-4f);
    EXPECT_NEAR(trigger->GetBumpRoll() * 180.0f / 3.14159265f, 3.0f, 1e-4f);
}

TEST_F(TracksideTest, PlacementFollowsTheTrackWithTheOffsetToTheRight)
{
    MOTrackside* board = Make(kBoardConfig); // 2 m to the left
    auto where = [&] { return board->GetPosition().Difference(kindstest::At(0, 0)); };
    board->SetTrackpos(At(track.first, 30.0f, true));
    EXPECT_NEAR(where().x, 30.0f, 1e-3f);
    EXPECT_NEAR(where().y, 2.0f, 1e-3f);
    board->SetTrackOffset(3.0f);
    EXPECT_NEAR(where().y, -3.0f, 1e-3f);
    // Facing backwards, right is the other side, and the distance counts from the end.
    board->SetTrackpos(At(track.first, 30.0f, false));
    EXPECT_NEAR(where().x, 70.0f, 1e-3f);
    EXPECT_NEAR(where().y, 3.0f, 1e-3f);
    // The render position is the same place relative to the render origin.
    EXPECT_NEAR(board->GetRenderPosition()[0], 70.0f, 1e-3f);
    EXPECT_NEAR(board->GetRenderPosition()[1], 3.0f, 1e-3f);
}

TEST_F(TracksideTest, LayersOfTheStretchKeepAndHideTheObject)
{
    LayerTable layers;
    uint8_t second = 0;
    layers.EnsureDefaultLayer(1);
    ASSERT_TRUE(layers.AddLayer("upper", 1, second));
    world.SetLayers(&layers);
    track.Stretch(track.first)->SetLayer(second);
    MOTrackside* board = Make(kBoardConfig);
    board->SetTrackpos(At(track.first, 30.0f, true));
    board->SetLayer(0, 0);
    EXPECT_EQ(board->GetLayer(), 0) << "below its stretch's layer, flag 0 keeps it";
    board->SetLayer(second, 0);
    EXPECT_EQ(board->GetLayer(), second);
    board->SetLayer(0, 1);
    EXPECT_EQ(board->GetLayer(), 0);
    board->UpdateLayerState();
    EXPECT_FALSE(board->IsHidden());
    layers.SetVisible(second, false);
    board->UpdateLayerState();
    EXPECT_TRUE(board->IsHidden()) << "its stretch's layer is hidden";
}

// The layer questions of a stretch see the attached object's own layer,
// whatever the stretch's is.
TEST_F(TracksideTest, TheStretchsLayerQuestionsSeeTheObjectsOwnLayer)
{
    LayerTable layers;
    uint8_t second = 0;
    layers.EnsureDefaultLayer(1);
    ASSERT_TRUE(layers.AddLayer("upper", 1, second));
    world.SetLayers(&layers);
    TrackStretch* stretch = track.Stretch(track.first);
    stretch->SetLayer(second);
    MOTrackside* board = Make(kBoardConfig);
    board->SetTrackpos(At(track.first, 30.0f, true));
    ASSERT_EQ(board->GetAttachedStretch(), stretch);
    board->SetLayer(second, 0);
    EXPECT_EQ(board->GetObjectLayer(), second);
    EXPECT_TRUE(stretch->HasObjectsInLayerRange(second, 255, false));
    board->SetLayer(0, 1);
    EXPECT_EQ(board->GetObjectLayer(), 0);
    EXPECT_FALSE(stretch->HasObjectsInLayerRange(second, 255, false)) << "an object of an earlier layer";
    EXPECT_TRUE(stretch->HasObjectsInLayerRange(0, 0, false));
}

// A stretch deleted under the objects on it (the track edited away before
// they heard of it) lets them go: each no longer names it, answers layer
// and line questions as an object on no track, and later moves onto other
// track and goes without ever reaching the deleted stretch again.
TEST_F(TracksideTest, AStretchDeletedUnderItsObjectsLetsThemGo)
{
    struct Case
    {
        const char* name;
        const char* config;
    };
    const Case cases[] = {
        {"speed board", kBoardConfig},
        {"trigger", kTriggerConfig},
        {"track mark", kMarkConfig},
        {"signal", "kind \"mosignal\"\ntrackside 2\n"},
        {"circuit detector", "kind \"trackcircuitdetector\"\ntrackside 0\n"},
        {"circuit insulator", "kind \"trackcircuitinsulator\"\ntrackside 0\n"},
    };
    for (const Case& c : cases) {
        TwoStretchTrack own;
        TestKindWorld ownWorld{&own.cel};
        SpecReference spec = specs.Make(c.config);
        MapKindSpec* kind = MapKindSpec::Of(spec);
        ASSERT_NE(kind, nullptr) << c.name;
        std::unique_ptr<MOTrackside> object(dynamic_cast<MOTrackside*>(kind->ConstructObject(&ownWorld)));
        ASSERT_NE(object, nullptr) << c.name;
        object->SetTrackpos(Trackpos(&own.cel, own.second, 30.0f, 1));
        ASSERT_EQ(object->GetAttachedStretch(), own.Stretch(own.second)) << c.name;

        own.cel.DeleteTrackStretch(own.second);
        ASSERT_EQ(own.Stretch(own.second), nullptr) << c.name;
        EXPECT_EQ(object->GetAttachedStretch(), nullptr) << c.name;
        uint8_t layer = 77;
        EXPECT_FALSE(object->IsTrackLayerInRange(0, 255, &layer)) << c.name;
        EXPECT_EQ(layer, 77) << c.name;
        EXPECT_TRUE(object->IsAlignedWithTrackLine()) << c.name;

        // Onto the stretch that is left: attached there once.
        object->SetTrackpos(Trackpos(&own.cel, own.first, 20.0f, 1));
        TrackStretch* first = own.Stretch(own.first);
        EXPECT_EQ(object->GetAttachedStretch(), first) << c.name;
        size_t listed = 0;
        for (const TrackStretch::Attached& a : first->GetAttached())
            listed += a.object == object.get() ? 1 : 0;
        EXPECT_EQ(listed, 1u) << c.name;

        // That one goes too, then the object.
        own.cel.DeleteTrackStretch(own.first);
        EXPECT_EQ(object->GetAttachedStretch(), nullptr) << c.name;
        object.reset();
    }
}
