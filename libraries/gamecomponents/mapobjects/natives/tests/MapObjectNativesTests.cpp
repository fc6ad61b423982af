/*
 * Runs the MapObject natives from real script code. A small script class, Prog, is compiled
 * against reduced versions of the classes it needs; each test calls Prog's methods by signature
 * and checks what comes back, what the C++ object holds afterwards, or both. The fixture registers
 * the natives, builds the script libraries and then tells the native side which script classes
 * stand for positions and orientations. Each test puts its objects on the context's router before
 * calling and takes them off before they are destroyed.
 */
#include "MapObjectNatives.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "products/ProductQueue.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "args/GSNativeArgs.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "router/GSRouter.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace GSRuntime;

namespace
{

namespace fs = std::filesystem;

// The classes the script builds on, reduced to what it needs; the value
// classes are the installed ones.
const char* const kStandIns[][2] = {
    {"gs.gs", "class GSObject {};\ngame class GameObject isclass GSObject {};\n"},
    {"productqueue.gs", "include \"gs.gs\"\nclass ProductQueue isclass GSObject {};\n"},
    {"drivercharacter.gs", "include \"gs.gs\"\ngame class DriverCharacter isclass GameObject {};\n"},
    {"mapobject.gs", R"(include "gs.gs"
include "worldcoordinate.gs"
include "orientation.gs"
include "productqueue.gs"
include "drivercharacter.gs"
game class MapObject isclass GameObject {
  public native DriverCharacter GetDriverCharacter();
  public native void PlaySoundScriptEvent(string name);
  public native void StopSoundScriptEvent(string name);
  public native ProductQueue GetQueue(string name);
  public native ProductQueue[] GetQueues();
  public native string GetLocalisedName();
  public native float GetPFXEmitterRate(int a, int b);
  public native void SetMapObjectPosition(WorldCoordinate position);
  public native WorldCoordinate GetMapObjectPosition();
  public native void AdjustMapObjectPosition(float dx, float dy, float dz);
  public native void SetMapObjectOrientation(Orientation orientation);
  public native Orientation GetMapObjectOrientation();
};
)"},
    {"prog.gs", R"(include "mapobject.gs"
class Prog isclass GameObject {
  public float MoveTo(MapObject m, int cx, float x, float y, float z) {
    WorldCoordinate c = new WorldCoordinate();
    c.cellX = cx; c.cellY = 0; c.x = x; c.y = y; c.z = z;
    m.SetMapObjectPosition(c);
    WorldCoordinate back = m.GetMapObjectPosition();
    return back.x + back.y * 1000.0 + back.cellX * 1000000.0;
  }
  public float Height(MapObject m) { return m.GetMapObjectPosition().z; }
  public float Step(MapObject m, float dx) { m.AdjustMapObjectPosition(dx, 0.0, 0.0); return m.GetMapObjectPosition().x; }
  public float Turn(MapObject m, float yaw) {
    Orientation o = new Orientation(); o.rz = yaw;
    m.SetMapObjectOrientation(o);
    return m.GetMapObjectOrientation().rz;
  }
  public string Name(MapObject m) { return m.GetLocalisedName(); }
  public ProductQueue Queue(MapObject m, string name) { return m.GetQueue(name); }
  public int CountQueues(MapObject m) { return m.GetQueues().size(); }
  public ProductQueue QueueAt(MapObject m, int i) { return m.GetQueues()[i]; }
  public DriverCharacter Driver(MapObject m) { return m.GetDriverCharacter(); }
  public void Sound(MapObject m, string name, bool stop) {
    if (stop) m.StopSoundScriptEvent(name);
    else m.PlaySoundScriptEvent(name);
  }
};
)"},
};

// A placed object of no particular kind.
class Placed : public MapKindBase
{
public:
    // Null world and empty spec, so the tests see what the base class does by itself; PlacedIn is
    // the variant that belongs to a world.
    Placed() : MapKindBase(nullptr, SpecReference(), MapKindSpecParams()) {}
};

// A queue the world made as a script object.
class ScriptQueue final : public GSObject, public ProductQueue
{
};

// A placed object with goods: its queues by name, in order.
class Stocked : public Placed
{
public:
    size_t CountQueues() const override { return queues.size(); }
    // An index past the end gives null instead of reading outside the vector.
    ProductQueue* GetQueue(size_t i) const override { return i < queues.size() ? queues[i].second.get() : nullptr; }
    // Exact, case-sensitive match: with "coal" stored, "Coal" gives -1. Of two queues with the
    // same name the first one wins.
    int32_t FindQueue(const std::string& name) const override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].first == name)
                return int32_t(i);
        return -1;
    }
    // A vector of pairs, not a map, because position matters: the index is the queue's number in
    // the two methods above. The object owns its queues, so clearing the vector destroys them.
    std::vector<std::pair<std::string, std::unique_ptr<ProductQueue>>> queues;
};

// A placed object that notes the sound events its script plays and stops.
class Sounding : public Placed
{
public:
    // Both kinds of event go into one list, so a test checks their order as well as their names.
    // TextOrEmpty keeps a null name from breaking the note: if one got this far it would show up
    // as "play " with nothing after it.
    void PlaySoundScriptEvent(const Zel::PString& name) override { events.push_back(std::string("play ") + name.TextOrEmpty()); }
    void StopSoundScriptEvent(const Zel::PString& name) override { events.push_back(std::string("stop ") + name.TextOrEmpty()); }
    std::vector<std::string> events;
};

// A world whose scripts keep a driver object for one seated object.
class SeatingWorld final : public MapKindWorld
{
public:
    SeatingWorld() : MapKindWorld(nullptr, nullptr, nullptr) {}
    GSRuntime::GSObjectReference* GetDriverScriptObject(MapKindBase& object) override
    {
        // Compares addresses, so exactly the one object set as seated gets the driver and others
        // get null.
        return &object == seated ? driver : nullptr;
    }
    // Neither pointer is owned; the test sets both and keeps the objects alive for its calls.
    MapKindBase* seated = nullptr;
    GSRuntime::GSObjectReference* driver = nullptr;
};

// A placed object of a world.
class PlacedIn : public MapKindBase
{
public:
    explicit PlacedIn(MapKindWorld* world) : MapKindBase(world, SpecReference(), MapKindSpecParams()) {}
};

// The natives, registered before the classes that link with them.
struct MapObjectNativesRegistered
{
    // Registration sits in a constructor so that a fixture member can run it before the members
    // declared after it are built.
    MapObjectNativesRegistered() { MapObjectNatives::RegisterNatives(); }
};

// Turns the file name and text pairs into the source list that ScriptLibraries takes, keeping
// their order.
std::vector<vosktest::ScriptLibraries::Source> MapObjectStandIns()
{
    std::vector<vosktest::ScriptLibraries::Source> sources;
    for (const auto& s : kStandIns)
        sources.emplace_back(s[0], s[1]);
    return sources;
}

// GoogleTest builds a new fixture for each test, so libraries, context and router are not shared
// between tests.
class MapObjectScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cannot happen earlier: the classes are found in the libraries that the scripts member
        // has built. GetMapObjectPosition and GetMapObjectOrientation return objects of these two
        // classes, so they must be known before a script calls them.
        MapObjectNatives::SetWorldCoordinateClass(Find("worldcoordinate.gsl", "WorldCoordinate"));
        GSNativeArgs::SetOrientationClass(Find("orientation.gsl", "Orientation"));
    }
    void TearDown() override
    {
        // These setters are static and would keep pointers into this fixture's libraries. TearDown
        // runs before the members are destroyed, so the pointers are cleared while the classes
        // still exist.
        MapObjectNatives::SetWorldCoordinateClass(nullptr);
        GSNativeArgs::SetOrientationClass(nullptr);
    }
    static GSClass* Find(const char* library, const char* cls) { return vosktest::ScriptLibraries::Find(library, cls); }
    template <class T>
    T* Route(T* object, GSClass* cls)
    {
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions work only in functions
        // returning void, and this one returns the object.
        EXPECT_TRUE(object->SetScriptClass(cls, &context));
        EXPECT_TRUE(context.router->AddNode(object));
        return object;
    }
    static uint64_t Arg(GSGameObject* object) { return vosktest::ScriptLibraries::Arg(object); }

    // Members are built in the order they are declared, so the natives are registered before the
    // scripts that declare them are compiled. Moving this below scripts would leave those
    // declarations without natives to link with.
    MapObjectNativesRegistered natives;
    vosktest::ScriptLibraries scripts{"mapobject-scripts",
                                      MapObjectStandIns(),
                                      {"worldcoordinate.gs", "orientation.gs"},
                                      {"gs", "worldcoordinate", "orientation", "productqueue", "drivercharacter",
                                       "mapobject", "prog"}};
    // Declared last, so it is destroyed first, while the script libraries its objects used are
    // still there.
    GSContext context;
};

} // namespace

// One object goes through a move, a turn, a step and a name query, so the later checks rest on the
// earlier calls: the step starts at x 10.5 and y 20 with the yaw that Turn has set.
TEST_F(MapObjectScriptTest, AScriptSetsTheObjectsPositionAndReadsItBack)
{
    GSClass* mapObject = Find("mapobject.gsl", "MapObject");
    GSClass* prog = Find("prog.gsl", "Prog");
    ASSERT_NE(mapObject, nullptr) << "every declared native links";
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(MapObjectNatives::CountRegistered(), MapObjectNatives::kNativeCount);

    auto program = std::make_unique<GSGameObject>();
    Route(program.get(), prog);
    auto object = std::make_unique<Placed>();
    Route(object.get(), mapObject);
    object->SetName("Water tower");

    float packed = 0.0f;
    // The address for the result comes right after the signature, then the script's parameters in
    // order. A void function has no such slot, as the call to Prog::Sound shows.
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context,
                                     "$float@Prog::MoveTo(MapObject,int,float,float,float)", &packed, Arg(object.get()),
                                     2, 10.5f, 20.0f, 7.0f));
    // MoveTo packs three values into one float: 10.5 + 20 * 1000 + 2 * 1000000 = 2020010.5. That
    // is below 2^21, where a float still has steps of 0.125, so the half survives.
    EXPECT_FLOAT_EQ(packed, 10.5f + 20.0f * 1000.0f + 2 * 1000000.0f);
    EXPECT_EQ(object->GetPosition().cellX, 2);
    EXPECT_FLOAT_EQ(object->GetPosition().x, 10.5f);
    EXPECT_FLOAT_EQ(object->GetHeightOffset(), 0.0f) << "no ground: the object stands where asked";
    float height = 0.0f;
    // Read by a call of its own, because the packed result of MoveTo leaves z out.
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$float@Prog::Height(MapObject)", &height,
                                     Arg(object.get())));
    EXPECT_FLOAT_EQ(height, 7.0f);

    float yaw = 0.0f;
    // The angle is a quarter turn in radians. It is checked twice, as the script reads it back and
    // as the C++ object reports it, so a wrong conversion in just one direction would show.
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$float@Prog::Turn(MapObject,float)", &yaw,
                                     Arg(object.get()), 1.5707964f));
    EXPECT_NEAR(yaw, 1.5707964f, 1e-4f);
    EXPECT_NEAR(object->GetYaw(), 1.5707964f, 1e-4f);
    // One metre forward in the object's own frame, turned a quarter about z.
    float x = 0.0f;
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$float@Prog::Step(MapObject,float)", &x,
                                     Arg(object.get()), 1.0f));
    // The step (1, 0) turned by a quarter becomes (0, 1): x stays 10.5 and y goes from 20 to 21. A
    // step along the world's axes would give x 11.5 and y 20 instead.
    EXPECT_NEAR(object->GetPosition().x, 10.5f, 1e-3f) << "x unchanged by a step along the turned axis";
    EXPECT_NEAR(object->GetPosition().y, 21.0f, 1e-3f);

    uint64_t name = 0;
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$string@Prog::Name(MapObject)", &name,
                                     Arg(object.get())));
    GSString* text = GSString::FromReference(name);
    ASSERT_NE(text, nullptr);
    // Built from pointer and length, so the comparison covers the string's stated length and not
    // just the text up to a terminator.
    EXPECT_EQ(std::string(text->text.Text(), text->text.Length()), "Water tower");
    // Gives back the reference the call returned; the text must not be read after this.
    GSReleaseReference(name);

    // The context belongs to the fixture and outlives the local objects, so without this the
    // router would be left holding nodes that are already destroyed.
    context.router->RemoveNode(object.get());
    context.router->RemoveNode(program.get());
}

// Calls the same script function as the free move above, but on an object whose position is
// locked, to show which part of the request still has an effect.
TEST_F(MapObjectScriptTest, AnObjectThatMayNotMoveKeepsItsPlaceButTakesTheHeightAsOffset)
{
    GSClass* mapObject = Find("mapobject.gsl", "MapObject");
    GSClass* prog = Find("prog.gsl", "Prog");
    ASSERT_NE(mapObject, nullptr);
    auto program = std::make_unique<GSGameObject>();
    Route(program.get(), prog);
    auto object = std::make_unique<Placed>();
    Route(object.get(), mapObject);
    // The stored height of 3 is the base from which the offset below is measured.
    object->StorePosition(WorldCoordinate(0, 0, 1.0f, 2.0f, 3.0f, false));
    object->SetFlagBit(MapKindBase::kBitPositionEditable, false);
    float packed = 0.0f;
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context,
                                     "$float@Prog::MoveTo(MapObject,int,float,float,float)", &packed, Arg(object.get()),
                                     0, 50.0f, 60.0f, 10.0f));
    EXPECT_FLOAT_EQ(object->GetPosition().x, 1.0f);
    // The script asked for height 10 and the object stands at 3, so the offset is 10 - 3 = 7. The
    // horizontal part of the request is dropped: x is still 1, not 50.
    EXPECT_FLOAT_EQ(object->GetHeightOffset(), 7.0f);
    context.router->RemoveNode(object.get());
    context.router->RemoveNode(program.get());
}

TEST_F(MapObjectScriptTest, AScriptFindsTheObjectsProductQueuesByNameAndInOrder)
{
    GSClass* mapObject = Find("mapobject.gsl", "MapObject");
    GSClass* prog = Find("prog.gsl", "Prog");
    GSClass* queueClass = Find("productqueue.gsl", "ProductQueue");
    ASSERT_NE(mapObject, nullptr);
    ASSERT_NE(prog, nullptr);
    ASSERT_NE(queueClass, nullptr);
    auto program = std::make_unique<GSGameObject>();
    Route(program.get(), prog);
    auto object = std::make_unique<Stocked>();
    Route(object.get(), mapObject);
    // A plain queue (a world without scripts made it) is not handed out.
    for (const char* name : {"coal", "plain", "gravel"}) {
        std::unique_ptr<ProductQueue> queue;
        if (std::string(name) == "plain") {
            queue = std::make_unique<ProductQueue>();
        } else {
            // Setting a script class gives the queue the instance a script can receive; the plain
            // queue has none, which is why the natives pass it over.
            auto scripted = std::make_unique<ScriptQueue>();
            EXPECT_TRUE(scripted->SetScriptClass(queueClass, &context));
            queue = std::move(scripted);
        }
        object->queues.emplace_back(name, std::move(queue));
    }
    // The cast to a reference throws for a queue that is not a ScriptQueue, so this may be used
    // for 0 and 2 but not for 1, the plain one.
    const auto instanceOf = [&](size_t i) {
        return dynamic_cast<ScriptQueue&>(*object->queues[i].second).instance;
    };
    const auto text = [](const char* t) { return (new GSString(nullptr, t))->GetInstance(); };

    const struct
    {
        const char* name;
        // The expected reference, 0 meaning null. "plain" is found by name but has no script
        // object, "Coal" differs in case, and the empty name matches nothing.
        uint64_t queue;
    } byName[] = {{"coal", instanceOf(0)}, {"gravel", instanceOf(2)}, {"plain", 0}, {"Coal", 0}, {"", 0}};
    for (const auto& c : byName) {
        // Starts at 1 so that a call which never writes its result cannot pass for the null that
        // three of the cases expect.
        uint64_t got = 1;
        ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context,
                                         "$ProductQueue@Prog::Queue(MapObject,string)", &got, Arg(object.get()),
                                         text(c.name)));
        EXPECT_EQ(got, c.queue) << c.name;
        GSReleaseReference(got);
    }

    int32_t count = -1;
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$int@Prog::CountQueues(MapObject)", &count,
                                     Arg(object.get())));
    EXPECT_EQ(count, 2);
    // The script's list closes the gap left by the plain queue: its index 1 is the object's queue
    // 2. The references are copied here, before the queues are cleared below.
    const uint64_t inOrder[] = {instanceOf(0), instanceOf(2)};
    for (int32_t i = 0; i < 2; ++i) {
        uint64_t got = 0;
        ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$ProductQueue@Prog::QueueAt(MapObject,int)",
                                         &got, Arg(object.get()), i));
        EXPECT_EQ(got, inOrder[i]) << i;
        GSReleaseReference(got);
    }

    // count still holds 2 from the earlier call, so reading 0 afterwards proves that the call
    // wrote a new answer.
    object->queues.clear();
    ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$int@Prog::CountQueues(MapObject)", &count,
                                     Arg(object.get())));
    EXPECT_EQ(count, 0) << "an object without goods gives an empty list";
    context.router->RemoveNode(object.get());
    context.router->RemoveNode(program.get());
}

TEST_F(MapObjectScriptTest, AScriptGetsTheDriverSeatedInTheObjectAndNoneElsewhere)
{
    GSClass* mapObject = Find("mapobject.gsl", "MapObject");
    GSClass* prog = Find("prog.gsl", "Prog");
    GSClass* driverClass = Find("drivercharacter.gsl", "DriverCharacter");
    ASSERT_NE(mapObject, nullptr);
    ASSERT_NE(prog, nullptr);
    ASSERT_NE(driverClass, nullptr);
    auto program = std::make_unique<GSGameObject>();
    Route(program.get(), prog);
    // Declared before the objects placed in it, so it is destroyed after them; they were given its
    // address.
    SeatingWorld world;
    auto seat = std::make_unique<PlacedIn>(&world);
    auto empty = std::make_unique<PlacedIn>(&world);
    auto alone = std::make_unique<Placed>();
    // The casts give the list one element type, without which the loop could not deduce it from
    // three different pointers.
    for (MapKindBase* o : {static_cast<MapKindBase*>(seat.get()), static_cast<MapKindBase*>(empty.get()),
                           static_cast<MapKindBase*>(alone.get())})
        Route(o, mapObject);
    auto driver = std::make_unique<GSGameObject>();
    Route(driver.get(), driverClass);
    // Set after the objects have been routed and before the first call, since the world is asked
    // for the driver during the script call.
    world.seated = seat.get();
    world.driver = driver.get();

    const struct
    {
        const char* what;
        MapKindBase* object;
        // What the script should get: the driver's own instance for the seated object, and 0 where
        // the world has no driver for the object or there is no world to ask.
        uint64_t driver;
    } cases[] = {
        {"the seated object", seat.get(), driver->GetInstance(nullptr)},
        {"an object of the world without a driver", empty.get(), 0},
        {"an object of no world", alone.get(), 0},
    };
    for (const auto& c : cases) {
        uint64_t got = 1;
        ASSERT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$DriverCharacter@Prog::Driver(MapObject)",
                                         &got, Arg(static_cast<GSGameObject*>(c.object))));
        EXPECT_EQ(got, c.driver) << c.what;
        GSReleaseReference(got);
    }
    // The list names its type because the five pointers are of different classes; they share the
    // base GSGameObject that the router works with.
    for (GSGameObject* o : std::initializer_list<GSGameObject*>{seat.get(), empty.get(), alone.get(), driver.get(),
                                                               program.get()})
        context.router->RemoveNode(o);
}

TEST_F(MapObjectScriptTest, TheSoundEventsAScriptPlaysAndStopsReachTheObject)
{
    GSClass* mapObject = Find("mapobject.gsl", "MapObject");
    GSClass* prog = Find("prog.gsl", "Prog");
    ASSERT_NE(mapObject, nullptr);
    ASSERT_NE(prog, nullptr);
    auto program = std::make_unique<GSGameObject>();
    Route(program.get(), prog);
    auto object = std::make_unique<Sounding>();
    Route(object.get(), mapObject);
    // Unlike the helper in the queue test, this one takes a null pointer and passes it on as 0,
    // the script's null string.
    const auto text = [](const char* t) { return t ? (new GSString(nullptr, t))->GetInstance() : uint64_t(0); };
    const struct
    {
        const char* name;
        // Passed as an int, the form in which a script bool travels; 1 takes the branch of
        // Prog::Sound that stops the sound.
        int stop;
    } calls[] = {{"bell", 0}, {"bell", 1}, {nullptr, 0}, {"horn", 1}};
    for (const auto& c : calls)
        EXPECT_TRUE(GSCallScriptFunction(prog, program->Header(), &context, "$void@Prog::Sound(MapObject,string,bool)",
                                         Arg(object.get()), text(c.name), c.stop));
    // Four calls, three events. The call with a null name leaves no trace, not even "play " with
    // an empty name. Stopping "horn", which was never played, still arrives: the natives pass
    // events on without tracking what is playing.
    EXPECT_EQ(object->events, (std::vector<std::string>{"play bell", "stop bell", "stop horn"}))
        << "a null name is no event";
    context.router->RemoveNode(object.get());
    context.router->RemoveNode(program.get());
}
