/*
 * Follows an object's smoke effects from configuration text to running emitters.
 * PFXObjectEffectSpecs turns the numbered containers into registered specs and hands out their
 * ids; PFXObjectEmitters takes those ids, finds an attachment point for each and has the manager
 * create the emitters. The specs must stay registered until the emitters are started, since the
 * ids are looked up in the shared registry. Emitters live on the manager's thread, so the tests
 * inspect them there and copy plain values back.
 */
#include "ParticleTestSupport.h"
#include "PFXEmitterRegistry.h"
#include "PFXEmitterSmoke.h"
#include "PFXObjectEffects.h"
#include "ScriptedFrameClock.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "variables/SPVariable.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

using namespace particletest;

// Parses text into a container by way of a memory stream. A parse error is reported with EXPECT
// because ASSERT returns without a value, which a function returning a container does not allow.
TagContainer Config(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    // Writing leaves the stream at its end; without going back to the start the load would find
    // nothing to read.
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// Two usable effects, an empty container that only moves the name on, one
// that fails (no attachment), and one past the first missing name.
const char* const kEffects = "smoke0\n{\n  attachment \"a.chimney\"\n  rate 5\n}\n"
                             "smoke1\n{\n}\n"
                             "smoke2\n{\n  attachment \"a.exhaust\"\n  rate 2\n}\n"
                             "smoke3\n{\n  rate 2\n}\n"
                             "smoke5\n{\n  attachment \"a.never\"\n}\n";

TEST(PFXObjectEffectSpecs, EffectContainersRegisterInOrderWithTheirCollisionTagsAndLeaveWithTheSpecs)
{
    const TagContainer config = Config(kEffects);
    for (const bool vehicle : {true, false}) {
        // Kept outside the inner scope, so the ids can still be looked up after the specs object
        // has been destroyed.
        std::vector<uint64_t> ids;
        {
            PFXObjectEffectSpecs specs;
            specs.Register(config, SpecReference(), vehicle);
            ids = specs.GetIds();
            ASSERT_EQ(ids.size(), 2u) << vehicle;
            const char* names[] = {"a.chimney", "a.exhaust"};
            for (size_t i = 0; i < ids.size(); ++i) {
                const CXAutoReference<PFXEmitterSpec> spec = PFXManagerStatic::Get().FindEmitterSpec(ids[i]);
                ASSERT_TRUE(spec.Get());
                EXPECT_STREQ(spec->attachment.TextOrEmpty(), names[i]);
                // The text has no collision tags, so all three values come from the vehicle
                // argument. Both passes use the same container, and a tag written into it by the
                // first would show up in the second.
                EXPECT_EQ(spec->groundCollision, vehicle);
                EXPECT_EQ(spec->staticCollision, vehicle);
                EXPECT_EQ(spec->dynamicCollision, vehicle);
            }
        }
        for (const uint64_t id : ids)
            EXPECT_FALSE(PFXManagerStatic::Get().FindEmitterSpec(id).Get()) << id;
    }
    // The stored configuration is read, not written.
    EXPECT_FALSE(config.GetSoup(TagContainer::MakeTagName("smoke0")).HasTag(TagContainer::MakeTagName("ground-collision")));
}


TEST(PFXObjectEmitters, EmittersStandAtTheirNamedPointsOrTheObjectsOwnAndGoWithTheObject)
{
    PFXObjectEffectSpecs specs;
    specs.Register(Config(kEffects), SpecReference(), true);
    ASSERT_EQ(specs.GetIds().size(), 2u);

    RunningManager m;
    ASSERT_TRUE(m.manager.IsRunning(true));
    W2AttachmentPoint root;
    // The chimney is placed relative to its parent: (10, 0, 0) plus (1, 2, 3) gives the (11, 2, 3)
    // expected of its emitter.
    root.SetLocalPosition({10, 0, 0});
    auto* chimney = new W2AttachmentPoint(); // the root owns it
    chimney->SetName(Zel::PString("a.chimney"));
    root.AddChild(chimney);
    chimney->SetLocalPosition({1, 2, 3});

    auto variables = std::make_shared<SPVariableGroup>();
    // The weak pointer shows when the last owner lets go; it does not keep the variables alive
    // itself.
    std::weak_ptr<SPVariableGroup> watched = variables;
    // The manager may have emitters of its own, so the counts below are compared with this one.
    const size_t before = m.OnItsThread([&] { return m.manager.GetEmitterCount(); });
    // Declared after the manager and the root point, and therefore destroyed before either of
    // them.
    PFXObjectEmitters emitters;
    std::vector<Zel::PString> asked;
    const auto find = [&](const Zel::PString& name) {
        asked.push_back(name);
        return root.FindChild(name);
    };
    // The variables are moved in, so the test keeps no share that would hold them alive past Stop.
    ASSERT_EQ(emitters.Start(m.manager, nullptr, specs.GetIds(), root, find, std::move(variables), 31), 2u);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_STREQ(asked[1].TextOrEmpty(), "a.exhaust");

    struct Seen
    {
        bool smoke = false;
        uint64_t owner = 0;
        float x = 0, y = 0, z = 0;
    };
    // Looks the emitter up on the manager's thread and returns copies, so no emitter is touched
    // from the test's thread. A key that is not found leaves owner at 0, which fails the
    // comparison with 31.
    const auto seen = [&](uint64_t key) {
        return m.OnItsThread([&] {
            Seen s;
            const CXAutoReference<PFXEmitter> e = m.manager.FindEmitter(key);
            if (e.Get()) {
                s.smoke = dynamic_cast<PFXEmitterSmoke*>(e.Get()) != nullptr;
                s.owner = e->id;
                s.x = e->position.x;
                s.y = e->position.y;
                s.z = e->position.z;
            }
            return s;
        });
    };
    const Seen atChimney = seen(emitters.GetKeys()[0]);
    EXPECT_TRUE(atChimney.smoke);
    EXPECT_EQ(atChimney.owner, 31u);
    EXPECT_FLOAT_EQ(atChimney.x, 11);
    EXPECT_FLOAT_EQ(atChimney.y, 2);
    EXPECT_FLOAT_EQ(atChimney.z, 3);
    const Seen atRoot = seen(emitters.GetKeys()[1]); // no "a.exhaust": the object's own point
    EXPECT_TRUE(atRoot.smoke);
    EXPECT_FLOAT_EQ(atRoot.x, 10);
    EXPECT_FLOAT_EQ(atRoot.z, 0);
    EXPECT_EQ(m.OnItsThread([&] { return m.manager.GetEmitterCount(); }), before + 2);

    // Switching off reaches both; stopping takes them away and the manager's
    // thread lets go of the variables once it has passed the commands.
    emitters.SetEnabled(false);
    EXPECT_FALSE(m.OnItsThread([&] {
        bool any = false;
        for (const uint64_t key : emitters.GetKeys())
            any |= m.manager.FindEmitter(key)->enabled;
        return any;
    }));
    emitters.Stop();
    EXPECT_TRUE(emitters.GetKeys().empty());
    // The count is also a round trip: once it returns, the commands posted by Stop have run, so
    // the check of the variables must come after it.
    EXPECT_EQ(m.OnItsThread([&] { return m.manager.GetEmitterCount(); }), before);
    EXPECT_TRUE(watched.expired());
}

// A spec that left the registry makes no emitter; an object whose point is
// gone leaves its emitter where it was.
TEST(PFXObjectEmitters, ARemovedSpecMakesNothingAndAGonePointGivesNoTransform)
{
    PFXObjectEffectSpecs specs;
    specs.Register(Config("smoke0\n{\n  attachment \"a.chimney\"\n}\n"), SpecReference(), false);
    ASSERT_EQ(specs.GetIds().size(), 1u);
    // Copied before Clear, which takes the specs out of the registry and leaves these ids pointing
    // at nothing.
    const std::vector<uint64_t> ids = specs.GetIds();
    specs.Clear();
    RunningManager m;
    W2AttachmentPoint root;
    PFXObjectEmitters emitters;
    EXPECT_EQ(emitters.Start(m.manager, nullptr, ids, root, nullptr, nullptr, 1), 0u);

    // Allocated on its own, without a parent, so that it can be deleted while the attachment still
    // refers to it.
    auto* point = new W2AttachmentPoint();
    point->SetLocalPosition({4, 5, 6});
    PFXPointAttachment attachment(*point, nullptr);
    WorldCoordinate position;
    Zel::Quaternion orientation;
    bool visible = true;
    ASSERT_TRUE(attachment.GetTransform(1, position, orientation, visible));
    EXPECT_FLOAT_EQ(position.y, 5);
    delete point;
    // The flip comes between the deletion and the next query, and carries the same number 2 as
    // that query.
    W2AttachmentPointSnapshot::FlipAll(nullptr, 2);
    // Reset so that the zero below proves the failed call wrote nothing; otherwise the 5 from the
    // first call would still be there.
    position = WorldCoordinate();
    EXPECT_FALSE(attachment.GetTransform(2, position, orientation, visible));
    EXPECT_EQ(position.y, 0);
}

} // namespace
