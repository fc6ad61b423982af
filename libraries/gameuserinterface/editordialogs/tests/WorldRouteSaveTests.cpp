// The save dialogs' answers carried out on a real world holding the sample
// route (its objects in the world's object list) over the asset database:
// a route saved as new reloads with the same objects, a save over the user's
// own route writes its changes, another author's route is not written over,
// and a session saved with it names the saved route.

#include "save/WorldRouteSave.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "SampleRouteDatabase.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "coordinates/WorldCoordinate.h"
#include "kuid/KUIDGenerator.h"
#include "objects/MapKindBase.h"
#include "persistence/SessionData.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace worldroutesavetests
{

using editortest::kSampleRoute;
using editortest::kSampleSession;

// An object as the test compares it: asset, layer and place.
using Seen = std::tuple<KUID, uint8_t, int16_t, int16_t, float, float, float>;

// The world's object files and the objects' record kinds, installed for a test.
struct ObjectServices
{
    // Both are installed by address, so this struct has to outlive each world that uses them. The
    // fixture holds it as a member, while the worlds are locals of the test bodies and go first.
    MapObjectItemServices items;
    MapObjectFiles files;
    ObjectServices()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&items);
        W2ObjectFiles::Install(&files);
    }
    // The destructor body runs before the members are destroyed, so the installed pointers are
    // null by the time the two objects go.
    ~ObjectServices()
    {
        W2ObjectFiles::Install(nullptr);
        WorldItemKindServices::Install(nullptr);
    }
};

// A headless world with an object list, as the editor's world has one.
struct RouteWorld
{
    // Declared before the object list, which is built on it: members are destroyed in reverse
    // order, so the world goes last.
    std::unique_ptr<W2WorldState> world =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("save"));
    std::unique_ptr<Objects> objects;
    RouteWorld()
    {
        // The list is made inside a posted job, like the other work on the world here, so that it
        // happens on the world's thread.
        Run([&] { objects = std::make_unique<Objects>(world.get()); });
    }
    ~RouteWorld()
    {
        // The route and the session spec are let go first, while the object list is still there
        // for the route's objects. The list follows, and the world itself goes after this body.
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            world->GetLoadSave()->SetSessionSpec(SpecReference());
            objects.reset();
        });
    }
    template <typename F>
    void Run(F&& body)
    {
        // A failed ASSERT returns from Run only, and needs Run to return void. The failure is
        // recorded but the caller carries on, so results set inside the body need a sensible
        // starting value outside it.
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    // Returns whether the route loaded; it stays false if the job never ran. The session's spec is
    // set without affecting that result, and a null session leaves the world's session spec alone.
    bool Load(const KUID& route, const KUID& session = KUID::Null())
    {
        bool loaded = false;
        Run([&] {
            W2WorldStateLoadSave& files = *world->GetLoadSave();
            loaded = files.LoadRoute(W2AssetServices::Get().GetSpec(route, &SpecTypeTestFor<MapSpec>));
            if (!session.IsNull())
                files.SetSessionSpec(W2AssetServices::Get().GetSpec(session, &SpecTypeTestFor<ProfileSpec>));
        });
        return loaded;
    }
    // On the world's thread.
    std::map<uint32_t, Seen> Contents()
    {
        // Keyed by object id, so two worlds compare equal only if the ids match as well as asset,
        // layer and place.
        std::map<uint32_t, Seen> seen;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* o = dynamic_cast<MapKindBase*>(item))
            {
                WorldCoordinate at = o->GetPosition();
                // One place can be written with different pairs of cell and offset. Normalising
                // gives a single form, so that equal places also compare equal field by field.
                at.Normalise();
                seen[o->GetId()] = Seen{o->GetAssetKUID(), o->GetLayer(), at.cellX, at.cellY, at.x, at.y, at.z};
            }
        });
        return seen;
    }
};

// Looks for an entry whose whole text equals the given one; a part of a message does not match.
// Changing a message in the save code therefore means changing it in these tests.
bool Said(ResultsLog& log, const std::string& text)
{
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        if (log.GetEntry(i).text.View() == text)
            return true;
    return false;
}

class WorldRouteSaveTest : public ::testing::Test
{
protected:
    // The generator's base makes new assets belong to user 400, which the tests check on saved
    // routes and sessions. An ASSERT that fails here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 8000, 0)));
    }
    ObjectServices services;
};

TEST_F(WorldRouteSaveTest, ARouteSavedAsNewReloadsWithTheSameObjectsAndTheWorldHoldsIt)
{
    RouteWorld w;
    ASSERT_TRUE(w.Load(kSampleRoute));
    std::map<uint32_t, Seen> before;
    KUID saved, held;
    ResultsLog log;
    w.Run([&] {
        // Taken in the same job, just before the save, so it is the state that the reloaded route
        // has to match.
        before = w.Contents();
        saved = WorldRouteSave(*w.world).SaveRouteAsNew("Saved Route", log);
        held = w.world->GetLoadSave()->GetRouteKUID();
    });
    // Without a lower bound, a route that loaded no objects would compare equal to an empty reload
    // and the test would pass for nothing.
    ASSERT_GE(before.size(), 3u) << "the sample route's objects were loaded";
    ASSERT_FALSE(saved.IsNull()) << log.GetText().Text();
    EXPECT_EQ(saved.userId, 400);
    EXPECT_EQ(held, saved) << "the world takes the saved route's spec";
    const TagContainer config = KOBGetAssetConfig(saved);
    ASSERT_TRUE(config.IsAssigned());
    EXPECT_EQ(std::string(config.GetString(Zel::PString("kind")).TextOrEmpty()), "map");
    EXPECT_EQ(std::string(config.GetString(Zel::PString("username")).TextOrEmpty()), "Saved Route");

    // A second world loads the route by its KUID, so the objects come from the saved asset and not
    // from the first world's memory.
    RouteWorld again;
    ASSERT_TRUE(again.Load(saved));
    std::map<uint32_t, Seen> reloaded;
    again.Run([&] { reloaded = again.Contents(); });
    // The tuples are compared with ==, floats included and with no tolerance: positions have to
    // survive the save and reload exactly.
    EXPECT_EQ(reloaded, before);
}

TEST_F(WorldRouteSaveTest, ASaveOverTheUsersOwnRouteWritesItsChangesAndAnotherAuthorsIsRefused)
{
    RouteWorld w;
    ASSERT_TRUE(w.Load(kSampleRoute));
    ResultsLog log;
    // refused starts as a KUID that is not null, so the IsNull check below passes only if
    // SaveRouteOver really returned null.
    KUID saved, refused = KUID(1, 1, 1), over;
    size_t count = 0;
    w.Run([&] {
        WorldRouteSave save(*w.world);
        // Tried while the sample route is still the loaded one. The save as new that follows makes
        // the world hold the user's own copy, which the later save over writes to.
        refused = save.SaveRouteOver(kSampleRoute, log);
        saved = save.SaveRouteAsNew("Mine", log);
        // One object goes, then the route is saved over itself.
        std::map<uint32_t, Seen> now = w.Contents();
        WorldListItem* first = w.objects->GetList().GetItem(now.begin()->first);
        // Taken off the list first and deleted after, so the list never holds a pointer to a dead
        // object.
        w.objects->GetList().Remove(first);
        delete first;
        count = w.Contents().size();
        RouteSaveAnswer answer;
        // Choice 2 saves over the loaded route, which by now is Mine; choice 3, in the next test,
        // saves as new. The resulting KUID must therefore equal saved.
        answer.routeChoice = 2;
        over = save.Apply(answer, log) ? w.world->GetLoadSave()->GetRouteKUID() : KUID::Null();
    });
    EXPECT_TRUE(refused.IsNull()) << "the sample route is not the user's";
    EXPECT_TRUE(Said(log, "WorldRouteSave::Save> another author's asset is not written over"));
    ASSERT_FALSE(saved.IsNull());
    EXPECT_EQ(over, saved);
    RouteWorld again;
    ASSERT_TRUE(again.Load(saved));
    size_t reloaded = 0;
    again.Run([&] { reloaded = again.Contents().size(); });
    EXPECT_EQ(reloaded, count);
    RouteWorld sample;
    ASSERT_TRUE(sample.Load(kSampleRoute));
    size_t original = 0;
    sample.Run([&] { original = sample.Contents().size(); });
    // One object was removed before the save over, so the untouched sample must hold one more than
    // the saved route: if it has 5, the saved one has 4.
    EXPECT_EQ(original, count + 1) << "the sample route kept its objects";
}

TEST_F(WorldRouteSaveTest, ARouteAndSessionSavedTogetherNameEachOtherAndBadAnswersSaveNothing)
{
    RouteWorld w;
    ASSERT_TRUE(w.Load(kSampleRoute, kSampleSession));
    ResultsLog log;
    bool done = false;
    KUID route, session;
    struct Bad
    {
        int32_t routeChoice;
        std::string name;
    };
    // Choice 0 asks for no route save at all, and choice 3 asks for a new route but gives an empty
    // name. Each is refused with its own message, checked below.
    const Bad bad[] = {{0, "Unasked"}, {3, ""}};
    bool badSaved = false;
    w.Run([&] {
        WorldRouteSave save(*w.world);
        for (const Bad& b : bad)
        {
            RouteSaveAnswer answer;
            answer.routeChoice = b.routeChoice;
            answer.newRouteName = b.name;
            // The |= always calls Apply, so both answers are tried, and a single accepted one is
            // enough to make badSaved true.
            badSaved |= save.Apply(answer, log);
        }
        RouteSaveAnswer answer;
        answer.routeChoice = 3;
        answer.newRouteName = "Route With Session";
        // Session choice 2 goes with a new session name, so this one answer saves both a new route
        // and a new session.
        answer.sessionChoice = 2;
        answer.newSessionName = "Its Session";
        done = save.Apply(answer, log);
        route = w.world->GetLoadSave()->GetRouteKUID();
        const SpecReference& spec = w.world->GetLoadSave()->GetSessionSpec();
        // The reference can be empty, so it is tested before Get; a session that was not saved
        // shows up as a null KUID and fails the user id check.
        session = spec ? spec.Get()->GetKUID() : KUID::Null();
    });
    EXPECT_FALSE(badSaved);
    EXPECT_TRUE(Said(log, "WorldRouteSave::Apply> the answer names no route save"));
    EXPECT_TRUE(Said(log, "WorldRouteSave::Save> a new asset needs a name"));
    ASSERT_TRUE(done) << log.GetText().TextOrEmpty();
    EXPECT_EQ(route.userId, 400);
    EXPECT_EQ(session.userId, 400);
    const TagContainer config = KOBGetAssetConfig(session);
    ASSERT_TRUE(config.IsAssigned());
    EXPECT_EQ(std::string(config.GetString(Zel::PString("kind")).TextOrEmpty()), "profile");
    // The session's config must name the newly saved route. If it still named the sample route it
    // was loaded with, this comparison would fail.
    EXPECT_EQ(config.GetAsKUID(Zel::PString("map-kuid"), KUID::Null()), route);
    EXPECT_EQ(std::string(config.GetString(Zel::PString("username")).TextOrEmpty()), "Its Session");
}

} // namespace worldroutesavetests
