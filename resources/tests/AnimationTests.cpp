/*
 * Checks the reading of 'kin' animation files, the animation cache and the animation player. Tests
 * build a Kin in memory, write it to a temporary folder and open it again through a folder
 * accessor, so the reader sees real files. A player pushes its matrices into a RecordingTarget and
 * its events into an EventLog, and the checks read those records. The cache outlives a single
 * test, so the AnimationFiles fixture purges it before and after each one and ages its entries
 * with a test clock; the player tests pass elapsed seconds to the updater instead.
 */
#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "animation/Animation.h"
#include "animation/AnimationCache.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using meshtest::AnimBone;
using meshtest::Frame;
using meshtest::Key;
using meshtest::Kin;

// The render client's geometry node as the player sees it: records the
// influence buffers and bone matrices it is given.
class RecordingTarget final : public AnimationTarget
{
public:
    // An empty lod is allowed: GetAnimatedLOD then gives null, which the opening test uses for a
    // target without a level.
    static CXAutoReference<RecordingTarget> Make(CXAutoReference<HolvarIndexedMeshDefinition> lod)
    {
        auto target = CXAutoReference<RecordingTarget>::Adopt(new RecordingTarget());
        target->lod = lod;
        return target;
    }
    const HolvarIndexedMeshDefinition* GetAnimatedLOD() const override { return lod.Get(); }
    void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) override
    {
        // Keyed by bone name, so a later matrix for the same bone replaces the earlier one.
        boneMatrices[bone.TextOrEmpty()] = matrix;
    }
    void AttachInfluenceMatrices(std::vector<Zel::Matrix4> matrices) override
    {
        // Appended, not replaced: the number of buffers tells how many times the player has
        // applied a pose.
        buffers.push_back(std::move(matrices));
    }
    bool GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const override
    {
        std::copy(boxMin, boxMin + 3, minimum);
        std::copy(boxMax, boxMax + 3, maximum);
        return true;
    }
    void SetMeshBox(const float (&minimum)[3], const float (&maximum)[3]) override
    {
        std::copy(minimum, minimum + 3, boxMin);
        std::copy(maximum, maximum + 3, boxMax);
    }

    CXAutoReference<HolvarIndexedMeshDefinition> lod;
    std::map<std::string, Zel::Matrix4> boneMatrices;
    std::vector<std::vector<Zel::Matrix4>> buffers;
    // The starting box, a cube from -1 to 1, is what UpdateBounds reads through GetMeshBox and
    // widens through SetMeshBox.
    float boxMin[3] = {-1, -1, -1};
    float boxMax[3] = {1, 1, 1};
};

class EventLog final : public AnimationObserver
{
public:
    void OnAnimationEvent(uint32_t value, const Zel::PString&) override { values.push_back(value); }
    // Swapping empties the log, so each Take gives only the events fired since the one before.
    std::vector<uint32_t> Take()
    {
        std::vector<uint32_t> out;
        out.swap(values);
        return out;
    }
    std::vector<uint32_t> values;
};

Zel::PString Name(const char* text)
{
    return Zel::PString(text);
}

// A skinned level with the bones given (name, parent, bind position).
CXAutoReference<HolvarIndexedMeshDefinition> Level(std::vector<std::tuple<const char*, const char*, float>> bones,
                                                   bool skinWeights = true)
{
    auto lod = HolvarIndexedMeshDefinition::Create(CXString("rig.im"));
    lod->skinned = true;
    // Set apart from skinned because the player treats them differently: without skin weights the
    // influence matrices go out without the inverse bind.
    lod->hasSkinWeights = skinWeights;
    for (const auto& [name, parent, x] : bones) {
        MeshBone bone;
        bone.name = Name(name);
        // A null parent marks the root and becomes an empty name instead of being passed on as
        // text.
        bone.parent = parent ? Name(parent) : Zel::PString();
        bone.position[0] = x;
        lod->bones.push_back(bone);
    }
    return lod;
}

// A key on the x axis, turned by angleZ radians about z. The quaternion is x, y, z, w and takes
// half the angle: a quarter turn gives about 0.707 for both z and w, and 0 gives the identity 0,
// 0, 0, 1.
Key At(float x, float angleZ = 0.0f)
{
    Key k;
    k.position = {x, 0, 0};
    k.rotation = {0, 0, std::sin(angleZ / 2), std::cos(angleZ / 2)};
    return k;
}

// Gives each test an empty cache, a clock that moves only when told and an accessor on the folder
// "asset". Write puts files into that folder and Open reads them from it.
class AnimationFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock goes in before the cache is first touched and comes out after the last purge,
        // so the entries in between are stamped with test time.
        m_clock.Install();
        PurgeAnimationCache();
        std::filesystem::create_directories(Asset());
        m_accessor = Accessor("asset");
    }
    void TearDown() override
    {
        PurgeAnimationCache();
        m_clock.Uninstall();
    }
    std::filesystem::path Asset() const { return std::filesystem::path(m_temp.Path()) / "asset"; }
    CXAutoReference<HolvarAssetAccessor> Accessor(const char* folder)
    {
        // Creates the folder when it is missing, so a test can ask for a second asset by name
        // alone.
        std::filesystem::create_directories(std::filesystem::path(m_temp.Path()) / folder);
        return CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(
            CXString((std::filesystem::path(m_temp.Path()) / folder).c_str()), CXString(folder)));
    }
    void Write(const std::string& name, const Kin& kin) { meshtest::WriteFile(Asset() / name, kin.File().Data()); }
    // Returns the resource whether or not the file could be read; a test judges the outcome by its
    // contents or by the log.
    CXAutoReference<AnimationResource> Open(const std::string& name)
    {
        auto resource = AnimationResource::Create();
        resource->Open(m_accessor.Get(), CXString(name.c_str()));
        return resource;
    }

    // Members are destroyed in reverse order, so the accessor's reference goes before the folder
    // and the clock.
    CXTestClock m_clock;
    vosktest::TempFolder m_temp{"vosk-anim"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};

} // namespace

TEST_F(AnimationFiles, TheReaderTakesTheSkeletonEventsAndKeys)
{
    Kin kin;
    kin.infoVersion = 100;
    // The names cover the prefix rule: "B." and "b." are dropped whatever their case, while "b"
    // alone and "bone" have no dot after the letter and stay whole.
    kin.root = AnimBone{"B.Root", {AnimBone{"b.arm", {}}, AnimBone{"b", {}}, AnimBone{"bone", {}}}};
    // Out of frame order on purpose: they must come back sorted by frame, with the two at frame 3
    // still in file order.
    kin.events = {{3, 30, "third"}, {1, 10, "first"}, {3, 31, "again"}};
    Key turned;
    turned.rotation = {0.6f, 0, 0, 0.8f};
    // Two of the three frames carry the number 4. The frame count is therefore 3, as it counts
    // what the file holds, while each bone ends with keys at 0 and 4 only.
    kin.frames = {Frame{0, {turned, At(1), At(2), At(3)}}, Frame{4, {At(0), At(5), At(6), At(7)}},
                  Frame{4, {At(0), At(8), At(9), At(10)}}};
    Write("walk.kin", kin);
    auto resource = Open("walk.kin");
    EXPECT_EQ(resource->GetFrameCount(), 3u);
    EXPECT_EQ(resource->GetBoneCount(), 4u);
    const AnimationBone& root = resource->GetRoot();
    EXPECT_STREQ(root.name.Text(), "Root");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_STREQ(root.children[0].name.Text(), "arm");
    EXPECT_STREQ(root.children[1].name.Text(), "b");
    EXPECT_STREQ(root.children[2].name.Text(), "bone");
    // Version 100 rotations are stored conjugated.
    const AnimationKey& first = root.keys.at(0);
    EXPECT_FLOAT_EQ(first.rotation[0], -0.6f);
    EXPECT_FLOAT_EQ(first.rotation[3], 0.8f);
    EXPECT_EQ(root.keys.size(), 2u);
    // The root has no offset or turn at frame 4, so making the key parent-relative leaves the 8
    // unchanged.
    EXPECT_FLOAT_EQ(root.children[0].keys.at(4).position[0], 8.0f) << "the second frame 4 replaces the first";
    std::vector<std::string> events;
    for (const auto& [frame, event] : resource->GetEvents())
        events.push_back(std::to_string(frame) + event.name.Text());
    EXPECT_EQ(events, (std::vector<std::string>{"1first", "3third", "3again"}));
    EXPECT_TRUE(resource->GetFlags() & AnimationResource::kParentRelative) << "converted after all frames";
    EXPECT_STREQ(resource->GetName().Text(), (std::string("fld:") + Asset().string() + "|asset : walk.kin").c_str());

    // The same data under version 101 keeps its sign, which ties the conjugation to version 100.
    kin.infoVersion = 101;
    Write("walk101.kin", kin);
    EXPECT_FLOAT_EQ(Open("walk101.kin")->GetRoot().keys.at(0).rotation[0], 0.6f);
}

TEST_F(AnimationFiles, KeysBelowTheRootBecomeParentRelative)
{
    Kin kin;
    kin.infoVersion = 102; // stored rotations as they are, no flags: converted
    kin.root = AnimBone{"root", {AnimBone{"child", {}}}};
    // Half of a quarter turn, as the quaternion needs.
    const float half = float(M_PI / 4);
    Key parent;
    parent.position = {1, 0, 0};
    parent.rotation = {0, 0, std::sin(half), std::cos(half)};
    Key child;
    child.position = {1, 1, 0};
    child.rotation = parent.rotation;
    kin.frames = {Frame{0, {parent, child}}};
    Write("rel.kin", kin);
    auto resource = Open("rel.kin");
    // The child lies (0, 1, 0) from its parent; undoing the parent's quarter turn takes that to
    // (1, 0, 0). Both have the same rotation, so the relative one is the identity with w at 1.
    const AnimationKey& key = resource->GetRoot().children[0].keys.at(0);
    EXPECT_NEAR(key.position[0], 1.0f, 1e-6);
    EXPECT_NEAR(key.position[1], 0.0f, 1e-6);
    EXPECT_NEAR(key.rotation[2], 0.0f, 1e-6);
    EXPECT_NEAR(key.rotation[3], 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(resource->GetRoot().keys.at(0).position[0], 1.0f) << "the root's keys stay";
}

TEST_F(AnimationFiles, DamagedFilesStopWithTheirLines)
{
    struct Case
    {
        const char* file;
        Kin kin;
        const char* line;
    };
    Kin newer;
    newer.infoVersion = 103;
    Kin wide;
    wide.root.name = "root";
    // One more than the 256 children a bone may have; the full.kin case below sits exactly on the
    // limit.
    wide.root.children.resize(257);
    Kin scaledOld;
    scaledOld.infoVersion = 102;
    scaledOld.flags = 2;
    scaledOld.root.name = "root";
    // The flags are refused by the frame reader, so the file needs at least one frame to get that
    // far.
    scaledOld.frames = {Frame{0, {At(0)}}};
    Kin deep;
    deep.root.name = "root";
    // Goes down 300 levels with one child each. Resizing a bone's children does not move the bone
    // itself, so the pointer stays valid from step to step.
    AnimBone* at = &deep.root;
    for (int i = 0; i < 300; ++i) {
        at->children.resize(1);
        at = &at->children[0];
    }
    const Case cases[] = {
        {"newer.kin", newer, "AnimationResource::ReadInfoChunk> unsupported info chunk version 103 in 'kin' file"},
        {"wide.kin", wide, "AnimationResource::ReadBoneChunk> child limit exceeded"},
        {"scaled.kin", scaledOld, "AnimationResource::ReadFrameChunk> invalid flags for this chunk version"},
        {"deep.kin", deep, "AnimationResource::ReadBoneChunk> bone tree too deep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, c.kin);
        // A fresh capture for each case, begun after the file is written, so the single line
        // counted comes from opening it.
        LogCapture log;
        Open(c.file);
        const auto lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
    }
    Kin full;
    full.root.name = "root";
    full.root.children.resize(256);
    Write("full.kin", full);
    // 256 children and the root.
    EXPECT_EQ(Open("full.kin")->GetBoneCount(), 257u);

    LogCapture log;
    Open("walk.anim");
    Open("absent.kin");
    std::vector<std::string> lines;
    // Keeps the reader's own lines and drops what other parts may log about the missing file.
    for (const auto& line : log.Take())
        if (line.text.rfind("AnimationResource", 0) == 0)
            lines.push_back(line.text);
    // The reader says nothing of a missing file (the accessor may).
    EXPECT_EQ(lines,
              (std::vector<std::string>{"AnimationResource::Open> missing 'kin' extension on filepath: walk.anim"}));
}

TEST_F(AnimationFiles, AFileWithoutFramesOrCutShortIsNotConverted)
{
    Kin none;
    none.infoVersion = 100;
    none.root.name = "root";
    Write("none.kin", none);
    auto empty = Open("none.kin");
    // With no frames there is nothing to convert, so the parent-relative flag stays unset although
    // version 100 data is otherwise converted.
    EXPECT_EQ(empty->GetFrameCount(), 0u);
    EXPECT_EQ(empty->GetFlags(), 0u);
    EXPECT_EQ(empty->GetDuration(), 0.0f);

    Kin cut;
    cut.infoVersion = 100;
    cut.root = AnimBone{"root", {AnimBone{"child", {}}}};
    cut.frames = {Frame{0, {At(0), At(1)}}, Frame{1, {At(0), At(2)}}, Frame{2, {At(0), At(3)}}};
    // Dropping the last ten bytes cuts into the child's key of frame 2, the last thing in the
    // file.
    std::vector<uint8_t> bytes = cut.File().Data();
    bytes.resize(bytes.size() - 10);
    meshtest::WriteFile(Asset() / "cut.kin", bytes);
    auto resource = Open("cut.kin");
    // The root's key of the cut frame was read before the cut; the child's not.
    EXPECT_EQ(resource->GetRoot().keys.size(), 3u);
    EXPECT_EQ(resource->GetRoot().children[0].keys.size(), 2u);
    EXPECT_FLOAT_EQ(resource->GetRoot().children[0].keys.at(1).position[0], 2.0f) << "stored as read: not converted";
    EXPECT_EQ(resource->GetFlags() & AnimationResource::kParentRelative, 0u);
    // The root's key at frame 2 still counts: two steps at 30 frames a second.
    EXPECT_FLOAT_EQ(resource->GetDuration(), 2.0f / 30.0f);
}

TEST_F(AnimationFiles, TheCacheLoadsOnceAndCallsRequestersBackInAddressOrder)
{
    Kin kin;
    kin.root.name = "root";
    kin.frames = {Frame{0, {At(0)}}};
    Write("idle.kin", kin);
    // Elements of one array have a known address order. The requests come in as 1 then 0, so a
    // callback order of 0 then 1 shows that addresses decide, not arrival.
    int requesters[2];
    std::vector<std::string> calls;
    const CXString path("idle.kin");
    EXPECT_TRUE(RequestAnimationResource(&requesters[1], m_accessor.Get(), path,
                                         [&](const auto&) { calls.push_back("second"); }));
    EXPECT_TRUE(RequestAnimationResource(&requesters[0], m_accessor.Get(), path,
                                         [&](const auto&) { calls.push_back("first, replaced"); }));
    // The same requester asking again for the same file replaces its callback, so only this one
    // runs.
    EXPECT_TRUE(RequestAnimationResource(&requesters[0], m_accessor.Get(), path,
                                         [&](const auto& r) { calls.push_back(r ? "first" : "null"); }));
    // A request without an accessor is refused and leaves the waiting ones alone: the three
    // accepted requests still share one queued load, and requester 0 is still called back below.
    EXPECT_FALSE(RequestAnimationResource(&requesters[0], nullptr, path, nullptr));
    EXPECT_EQ(CountQueuedAnimationLoads(), 1u);
    EXPECT_TRUE(calls.empty());
    ProcessAnimationLoadRequest();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    // The resource is loaded by now, so the callback runs inside the request and no load has to be
    // processed.
    RequestAnimationResource(&requesters[0], m_accessor.Get(), path, [&](const auto&) { calls.push_back("at once"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"at once"}));
    auto a = GetAnimationResource(m_accessor.Get(), path);
    auto b = GetAnimationResource(m_accessor.Get(), path);
    EXPECT_EQ(a.Get(), b.Get());
    // The same path in another asset is another entry.
    auto other = Accessor("other");
    meshtest::WriteFile(std::filesystem::path(m_temp.Path()) / "other/idle.kin", kin.File().Data());
    EXPECT_NE(GetAnimationResource(other.Get(), path).Get(), a.Get());
    EXPECT_EQ(CountAnimationCacheEntries(), 2u);
}

TEST_F(AnimationFiles, UnheldAnimationsGoAfterTenSecondsAndHeldOnesAreRestamped)
{
    Kin kin;
    kin.root.name = "root";
    Write("a.kin", kin);
    Write("b.kin", kin);
    auto held = GetAnimationResource(m_accessor.Get(), CXString("a.kin"));
    // The returned reference is dropped at once, so b.kin is held by the cache alone while a.kin
    // stays held by the test.
    GetAnimationResource(m_accessor.Get(), CXString("b.kin"));
    m_clock.AdvanceMillis(10000);
    AnimationCacheHousekeeping(false);
    EXPECT_EQ(CountAnimationCacheEntries(), 2u) << "10 000 ms is not more than 10 000";
    // Now at 10 001 ms, b.kin goes; a.kin is just as old but held, so housekeeping stamps it with
    // the present time.
    m_clock.AdvanceMillis(1);
    AnimationCacheHousekeeping(false);
    EXPECT_EQ(CountAnimationCacheEntries(), 1u);
    held = CXAutoReference<AnimationResource>();
    // 5000 ms after the restamp. Counted from its load a.kin would be 15 001 ms old and gone; the
    // next 5001 ms bring it to 10 001 since the restamp, and it goes.
    m_clock.AdvanceMillis(5000);
    AnimationCacheHousekeeping(false);
    EXPECT_EQ(CountAnimationCacheEntries(), 1u) << "restamped while it was held";
    m_clock.AdvanceMillis(5001);
    AnimationCacheHousekeeping(false);
    EXPECT_EQ(CountAnimationCacheEntries(), 0u);

    // A request whose entry is purged before its load loses its waiter.
    bool called = false;
    // The address of called doubles as the requester's identity, which is why the cancel at the
    // end is given the same address.
    RequestAnimationResource(&called, m_accessor.Get(), CXString("a.kin"), [&](const auto&) { called = true; });
    // True clears entries whatever their age: this one was requested a moment ago.
    AnimationCacheHousekeeping(true);
    EXPECT_EQ(CountAnimationCacheEntries(), 0u);
    ProcessAnimationLoadRequest();
    EXPECT_FALSE(called);
    EXPECT_EQ(CountAnimationCacheEntries(), 1u) << "the late load made a fresh entry";
    CancelAnimationRequests(&called);
}

namespace {

// One bone "arm" (bind x = 1) below "root" (bind x = 0); the animation keys
// the arm at frames 0 and 10 (x from 1 to 5, a quarter turn about z) and
// carries events at frames 0 to 10 whose values are their frames.
struct Player
{
    // The frame count should be no smaller than the number of key frames, or the file holds more
    // frames than asked for. The defaults give 11 frames, which makes the length 10.
    explicit Player(bool skinWeights = true, uint32_t frames = 11, std::vector<uint32_t> keyFrames = {0, 10})
        : target(RecordingTarget::Make(Level({{"root", nullptr, 0.0f}, {"arm", "root", 1.0f}}, skinWeights)))
    {
        Kin kin;
        kin.root = AnimBone{"root", {AnimBone{"arm", {}}}};
        // Every frame of the count is a FRAM chunk; repeats of the first key
        // frame (each replacing the last) leave keys at the key frames only.
        for (size_t i = keyFrames.size(); i < frames; ++i)
            kin.frames.push_back(Frame{keyFrames[0], {At(0), At(1)}});
        // With 11 frames and keys at 0 and 10, nine repeats of frame 0 come first, then frames 0
        // and 10: eleven chunks but two keys. The first key has the arm at x 1 unturned, each
        // later one at x 5 with a quarter turn.
        for (size_t i = 0; i < keyFrames.size(); ++i)
            kin.frames.push_back(Frame{keyFrames[i], {At(0), i == 0 ? At(1) : At(5, float(M_PI / 2))}});
        for (uint32_t f = 0; f <= 10; ++f)
            kin.events.push_back({f, f, "e"});
        meshtest::WriteFile(std::filesystem::path(temp.Path()) / "p.kin", kin.File().Data());
        accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("")));
        resource = AnimationResource::Create();
        resource->Open(accessor.Get(), CXString("p.kin"));
        // An EXPECT because the ASSERT forms return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(animation.Open(&updater, resource.Get(), target.Get()));
        animation.AddObserver(&events);
    }
    // The arm's pose now: translation x and the rotation's z angle.
    std::pair<float, float> Arm()
    {
        const std::vector<Zel::Matrix4> pose = animation.EvaluatePose();
        // Poses follow the bone order of the level, root then arm. Element 12 is the x
        // translation, and the first two elements are the turned x axis, from which atan2 gets the
        // angle about z.
        const Zel::Matrix4& m = pose.at(1);
        return {m.m[12], std::atan2(m.m[1], m.m[0])};
    }

    vosktest::TempFolder temp{"vosk-player"};
    CXAutoReference<HolvarAssetAccessor> accessor;
    CXAutoReference<AnimationResource> resource;
    CXAutoReference<RecordingTarget> target;
    // Declared before the animation, so it is still there when the animation is destroyed.
    AnimationUpdater updater;
    Animation animation;
    EventLog events;
};

} // namespace

TEST(AnimationPlayer, ThePoseInterpolatesBetweenKeysAndHoldsAtTheEnds)
{
    Player p(false);
    p.animation.SetLooping(false);
    // A quarter of the way from frame 0 to 10: x is 1 + 0.25 * 4 = 2, and the angle a quarter of
    // 90 degrees.
    p.animation.SetTime(2.5f);
    auto [x, angle] = p.Arm();
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_NEAR(angle, float(M_PI / 8), 1e-5);
    // Without looping a time before the start is held at 0.
    p.animation.SetTime(-3.0f);
    EXPECT_EQ(p.animation.GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(p.Arm().first, 1.0f);

    Player late(false, 11, {2, 8});
    late.animation.SetLooping(false);
    EXPECT_FLOAT_EQ(late.Arm().first, 1.0f) << "before the first key: the first key";
    late.animation.SetTime(9.0f);
    EXPECT_FLOAT_EQ(late.Arm().first, 5.0f) << "after the last, not looping: the last key";
    // The time is still 9, one frame into the four of the way back, so x is 5 - 0.25 * 4 = 4.
    late.animation.SetLooping(true);
    // From the key at 8 back to the one at 2 over 10 + 2 - 8 = 4 frames.
    EXPECT_FLOAT_EQ(late.Arm().first, 4.0f);

    Player wrap(false, 11, {0, 8});
    // Looping is the default. The way back from 8 takes 10 + 0 - 8 = 2 frames, and 9 is one of
    // them, so x is midway between 5 and 1.
    wrap.animation.SetTime(9.0f);
    EXPECT_FLOAT_EQ(wrap.Arm().first, 3.0f) << "half way from the key at 8 back to the key at 0";
}

TEST(AnimationPlayer, SkinnedMeshesGetTheInverseBind)
{
    Player skinned(true);
    skinned.animation.SetTime(10.0f);
    skinned.animation.ApplyAnimationToMesh();
    ASSERT_EQ(skinned.target->buffers.size(), 1u);
    const std::vector<Zel::Matrix4>& sent = skinned.target->buffers[0];
    ASSERT_EQ(sent.size(), 2u);
    // Arm posed at x 5 turned a quarter, times the inverse of its bind at x 1.
    EXPECT_NEAR(sent[1].m[12], 5.0f, 1e-5);
    // The inverse bind moves a point by -1 along x; the quarter turn carries that to -1 along y,
    // and the arm's own position adds 5 along x.
    EXPECT_NEAR(sent[1].m[13], -1.0f, 1e-5);
    EXPECT_NEAR(skinned.target->boneMatrices.at("arm").m[12], 5.0f, 1e-5);
    EXPECT_FALSE(skinned.animation.IsDirty());

    Player plain(false);
    // The same pose as above, so the differences below come from the skin weights alone.
    plain.animation.SetTime(10.0f);
    plain.animation.ApplyAnimationToMesh();
    EXPECT_NEAR(plain.target->buffers.at(0)[1].m[12], 5.0f, 1e-5);
    EXPECT_NEAR(plain.target->buffers.at(0)[1].m[13], 0.0f, 1e-5) << "no inverse bind without skin weights";
    EXPECT_NEAR(plain.target->boneMatrices.at("arm").m[13], -1.0f, 1e-5) << "the bone table has it whatever";

    plain.animation.UpdateBounds();
    // Bounds grow by the bind positions, not by the pose: the arm stands at x 5 now, yet the box
    // only goes from 1 to 2. The root's bind at 0 leaves the lower side at -1.
    EXPECT_EQ(plain.target->boxMax[0], 2.0f) << "the arm's bind reaches x 1";
    EXPECT_EQ(plain.target->boxMin[0], -1.0f);
}

TEST(AnimationPlayer, MovingFiresTheEventsPassedInTheDirectionOfTravel)
{
    Player p;
    p.animation.SetLooping(false);
    // The starting frame does not fire but the one arrived at does: going up gives 1 to 5, and
    // coming back from 5 gives 4 to 0.
    p.animation.MoveTo(5.0f);
    EXPECT_EQ(p.events.Take(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    p.animation.MoveTo(0.0f);
    EXPECT_EQ(p.events.Take(), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    // Setting the time fires nothing; only moving does.
    p.animation.SetTime(10.0f);
    // The move stops at the last frame, 10, where the player already stands. The next move
    // confirms it by starting with 9.
    p.animation.MoveTo(20.0f);
    EXPECT_TRUE(p.events.Take().empty());
    p.animation.MoveTo(6.5f);
    EXPECT_EQ(p.events.Take(), (std::vector<uint32_t>{9, 8, 7}));
}

TEST(AnimationPlayer, LoopingSeeksWrapAndFireWholeListsAtMostFourTimes)
{
    Player p;
    p.animation.SetTime(8.0f);
    // From 8 to 35 is 27 frames: 2 to the end, two whole lengths, then 5 into the next. Whole
    // passes fire frame 0; the last stretch begins after it, so its events are 1 to 5.
    p.animation.Seek(35.0f);
    std::vector<uint32_t> expected{9, 10};
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t f = 0; f <= 10; ++f)
            expected.push_back(f);
    for (uint32_t f = 1; f <= 5; ++f)
        expected.push_back(f);
    EXPECT_EQ(p.events.Take(), expected);
    EXPECT_EQ(p.animation.GetTime(), 5.0f);

    p.animation.SetTime(0.0f);
    // The limit holds back repeated events, not the time: 75 less seven lengths of 10 still gives
    // 5.
    p.animation.Seek(75.0f); // seven lengths
    const std::vector<uint32_t> fired = p.events.Take();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 0u), 4) << "four whole passes, each with frame 0";
    EXPECT_EQ(p.animation.GetTime(), 5.0f);

    // The target is a time, not a step from the present 5: -3 wraps to 10 - 3 = 7.
    p.animation.Seek(-3.0f); // backwards round the start
    EXPECT_EQ(p.animation.GetTime(), 7.0f);

    // A looping animation of one frame has no length to wrap: time stays 0.
    Player still(true, 1, {0});
    still.animation.Seek(3.0f);
    still.animation.Seek(-2.0f);
    EXPECT_EQ(still.animation.GetTime(), 0.0f);
}

TEST(AnimationPlayer, UpdatesRunThroughTheOwnersUpdaterWhileEnabledAndVisible)
{
    Player p;
    p.animation.SetSpeed(1.0f);
    EXPECT_EQ(p.updater.Count(), 1u);
    p.updater.Update(0.1f); // 30 frames a second: three frames
    EXPECT_FLOAT_EQ(p.animation.GetTime(), 3.0f);
    EXPECT_EQ(p.target->buffers.size(), 1u);

    // A hidden player stands still: the same tenth of a second now moves nothing.
    p.animation.SetVisible(false);
    p.updater.Update(0.1f);
    EXPECT_FLOAT_EQ(p.animation.GetTime(), 3.0f);
    // Leaves the pose out of date while hidden. Switching the player off and on must not push it;
    // only becoming visible does.
    p.animation.SetTime(4.0f);
    p.animation.SetEnabled(false);
    p.animation.SetEnabled(true);
    EXPECT_EQ(p.target->buffers.size(), 1u) << "not applied while invisible";
    p.animation.SetVisible(true);
    EXPECT_EQ(p.target->buffers.size(), 2u) << "applied at once when it becomes visible dirty";

    p.animation.Close();
    EXPECT_EQ(p.updater.Count(), 0u);
    EXPECT_TRUE(p.animation.GetBoneMap().empty());
    // Closing dropped the bone map and left the updater, and opening again rebuilds the map:
    // skeleton bones 0 and 1 go to influences 0 and 1.
    EXPECT_TRUE(p.animation.Open(&p.updater, p.resource.Get(), p.target.Get()));
    EXPECT_EQ(p.animation.GetBoneMap(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(p.animation.GetInverseBind().size(), 2u);
}

namespace {

// Closes another player when it hears the first event.
class Closer final : public AnimationObserver
{
public:
    explicit Closer(Animation* victim) : m_victim(victim) {}
    void OnAnimationEvent(uint32_t, const Zel::PString&) override
    {
        // The victim is forgotten after the first event, since one update can fire several and the
        // close should happen once.
        if (m_victim)
            m_victim->Close();
        m_victim = nullptr;
    }

private:
    Animation* m_victim;
};

} // namespace

TEST(AnimationPlayer, APlayerClosedDuringTheWalkIsNotReachedAgain)
{
    Player p;
    Player* a = &p;
    // Declared after the player that owns the updater, so these players are destroyed before it.
    std::vector<std::unique_ptr<Animation>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::make_unique<Animation>());
        ASSERT_TRUE(others.back()->Open(&a->updater, a->resource.Get(), a->target.Get()));
        others.back()->SetSpeed(1.0f);
    }
    p.animation.SetSpeed(1.0f);
    // Every player closes the next one in address order when its events fire.
    std::vector<Animation*> order{&p.animation};
    for (auto& other : others)
        order.push_back(other.get());
    // The updater walks its players by address, so this order tells which ones have not had their
    // turn when a closer fires.
    std::sort(order.begin(), order.end());
    std::vector<std::unique_ptr<Closer>> closers;
    // Steps in pairs: of five players, the first closes the second, the third closes the fourth,
    // and the fifth has no partner.
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
        // Held through pointers, so the observers' addresses stay the same while the vector grows.
        closers.push_back(std::make_unique<Closer>(order[i + 1]));
        order[i]->AddObserver(closers.back().get());
    }
    // A tenth of a second is three frames, enough to pass events and set the closers off; a player
    // reached after its close would show time 3 instead of 0.
    p.updater.Update(0.1f);
    for (size_t i = 1; i < order.size(); i += 2)
        EXPECT_EQ(order[i]->GetTime(), 0.0f) << "closed before its turn";
    // Five players less the two closed leaves three.
    EXPECT_EQ(p.updater.Count(), uint32_t((order.size() + 1) / 2));
    // The closers are destroyed before the players, so they are taken off the observer lists
    // first.
    for (size_t i = 0; i < order.size(); ++i)
        for (auto& closer : closers)
            order[i]->RemoveObserver(closer.get());
}

TEST(AnimationPlayer, OpeningNeedsATargetAResourceAndALevel)
{
    LogCapture log;
    Animation player;
    // Has read no file; Open still accepts it once the target has a level.
    auto resource = AnimationResource::Create();
    auto target = RecordingTarget::Make(CXAutoReference<HolvarIndexedMeshDefinition>());
    EXPECT_FALSE(player.Open(nullptr, resource.Get(), nullptr));
    EXPECT_FALSE(player.Open(nullptr, nullptr, target.Get()));
    EXPECT_FALSE(player.Open(nullptr, resource.Get(), target.Get()));
    auto unskinned = HolvarIndexedMeshDefinition::Create(CXString("flat.im"));
    auto flat = RecordingTarget::Make(unskinned);
    // A level that is not skinned does not stop the opening, and neither does the missing updater.
    // The trouble is logged, and applying a pose logs its own line.
    EXPECT_TRUE(player.Open(nullptr, resource.Get(), flat.Get()));
    player.ApplyAnimationToMesh();
    std::vector<std::string> lines;
    for (const auto& line : log.Take())
        lines.push_back(line.text);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Animation::Open> target node is not geometry",
                                        "Animation::Open> unable to open animation file",
                                        "Animation::DetermineSkeletonBoneToInfluenceMapping> mesh is not animatable",
                                        "Animation::ApplyAnimationToMesh> mesh was not loaded animated"}));
}
