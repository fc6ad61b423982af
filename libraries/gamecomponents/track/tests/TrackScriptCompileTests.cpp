#include "TrackTestSupport.h"

#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TrackGraphLine.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "items/WorldList.h"
#include "permits/GameMutex.h"
#include "router/GSRouter.h"
#include "values/GSObject.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace GSRuntime;

namespace {

namespace fs = std::filesystem;

// The classes the track's script sources build on, reduced to what they need:
// the runtime binds the GameObject natives.
const char* const kStandIns[][2] = {
    {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void SendMessage(GameObject dst, string major, string minor);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)"},
    {"permit.gs", "include \"gs.gs\"\nclass Permit isclass GSObject {};\n"},
    {"gstracksearch.gs", "include \"gs.gs\"\nclass GSTrackSearch isclass GSObject {};\n"},
    {"train.gs", "include \"gs.gs\"\ngame class Train isclass GameObject {};\n"},
    {"mapobject.gs", "include \"gs.gs\"\ngame class MapObject isclass GameObject {};\n"},
    {"trackside.gs", "include \"mapobject.gs\"\ngame class Trackside isclass MapObject {};\n"},
};

// A script that drives the track objects it is handed.
const char* const kProgram = R"(
include "track.gs"
include "junctionbase.gs"
include "trackcircuitblock.gs"
class Prog isclass GameObject {
  public int Priority(Track t, int p) { t.SetTrackPriorityNumber(p); return t.GetTrackPriorityNumber(); }
  public int Touches(Track t, Track other) { return t.GetDirectionToTrack(other); }
  public bool Occupied(TrackCircuitBlock b) { return b.IsOccupied(); }
  public string Name(TrackCircuitBlock b) { return b.GetName(); }
  public bool PermitFor(Track t, GameObject g, bool way) { Permit p = t.RequestPermit(g, way); return p != null; }
  public bool LinePermitFor(Track t, GameObject g) { Permit p = t.RequestPermit(g); return p != null; }
};
)";

// Drops the messages of the circuit block, as the test reads its state directly.
class NoSink : public TrackCircuitSink
{
public:
    void SendMessage(const TrackCircuitBlock&, const char*, const char*) override {}
};

// Hands out permit numbers 1, 2, 3 and so on, and ignores the notices that a permit was granted.
class CountingPermitHost : public GamePermitHost
{
public:
    uint32_t IssuePermitNumber(uint32_t) override { return next++; }
    void PostPermitGranted(uint32_t, uint32_t) override {}
    uint32_t next = 1;
};

// Game objects are the routed script objects; permits become objects of the
// script class "Permit", kept here.
class PermitHost : public TrackScriptHost
{
public:
    bool GetGameObjectNode(GSObjectReference* object, uint32_t& node) const override
    {
        // The cast gives null for a null object or one of another class; node is then left
        // unchanged.
        auto* game = dynamic_cast<GSGameObject*>(object);
        if (!game)
            return false;
        node = game->nodeId;
        return true;
    }
    GSObjectReference* MakePermitObject(std::unique_ptr<GamePermit> permit) override
    {
        auto* object = new GSObject();
        // If the class cannot be set, the new object is deleted here and the permit is destroyed
        // with the parameter, so neither outlives the failed call.
        if (!object->SetScriptClass(permitClass, context)) {
            delete object;
            return nullptr;
        }
        // The permit stays with the host and not with the script object, so the test can still
        // inspect it after the script has dropped its reference. The newest is at the back.
        permits.push_back(std::move(permit));
        return object;
    }
    GSObjectReference* MakeTrackSearchObject(const Trackpos&, GSObjectReference*) override { return nullptr; }
    GSObjectReference* GetMapObject(const JunctionBase&) const override { return nullptr; }
    GSObjectReference* GetDetectorObject(const TrackCircuitDetector&) const override { return nullptr; }
    std::string GetDisplayName(const TrackCircuitDetector&) const override { return ""; }

    // The class and context must be set before a script requests a permit, because
    // MakePermitObject uses both.
    GSClass* permitClass = nullptr;
    GSContext* context = nullptr;
    std::vector<std::unique_ptr<GamePermit>> permits;
};

// The track's natives, registered before the classes that link with them.
struct TrackNatives
{
    TrackNatives() { TrackScriptNatives::RegisterNatives(); }
};

std::vector<vosktest::ScriptLibraries::Source> TrackStandIns()
{
    std::vector<vosktest::ScriptLibraries::Source> sources;
    // Each pair holds a file name and the source text for it.
    for (const auto& s : kStandIns)
        sources.emplace_back(s[0], s[1]);
    sources.emplace_back("prog.gs", kProgram);
    return sources;
}

class TrackScriptCompileTest : public ::testing::Test
{
protected:
    static GSClass* Find(const char* library, const char* cls) { return vosktest::ScriptLibraries::Find(library, cls); }
    GSGameObject* Make(GSClass* cls) { return scripts.Make(cls); }
    static uint64_t Arg(GSGameObject* object) { return vosktest::ScriptLibraries::Arg(object); }

    // Must stay above scripts: members are initialised in the order they are declared, and the
    // natives have to be registered before the libraries link.
    TrackNatives natives;
    // The last list follows the includes, with a library after those it builds on: mapobject comes
    // before trackside, and prog, which uses the track classes, is last.
    vosktest::ScriptLibraries scripts{"track-scripts",
                                      TrackStandIns(),
                                      {"track.gs", "junctionbase.gs", "trackcircuitblock.gs"},
                                      {"gs", "permit", "gstracksearch", "train", "mapobject", "trackside", "track",
                                       "junctionbase", "trackcircuitblock", "prog"}};
    // Refers to a member of scripts, so it is declared after it.
    GSContext& context = scripts.context;
};

} // namespace

TEST_F(TrackScriptCompileTest, EveryDeclaredNativeLinksAndACompiledScriptCallsThem)
{
    // Linking binds every declared native: a signature the natives do not
    // register would leave the class unlinked.
    GSClass* track = Find("track.gsl", "Track");
    GSClass* junction = Find("junctionbase.gsl", "JunctionBase");
    GSClass* block = Find("trackcircuitblock.gsl", "TrackCircuitBlock");
    GSClass* prog = Find("prog.gsl", "Prog");
    // A class that failed to compile or link would be missing here, so these checks come before an
    // object is made from it.
    ASSERT_NE(track, nullptr);
    ASSERT_NE(junction, nullptr);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(prog, nullptr);

    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    const uint32_t first = cel.Connect(a, b);
    const uint32_t far = cel.Connect(b, cel.NewTrackVertex(At(200, 30)));
    cel.Connect(b, cel.NewTrackVertex(At(200, -30)));
    // Three stretches meet at b, so it is a branch, and the graph line of the first stretch does
    // not run on into the next. The test needs two distinct lines that touch.
    TrackGraphLine* line = cel.GetTrackStretch(first)->EnsureGraphLine();
    TrackGraphLine* other = cel.GetTrackStretch(far)->EnsureGraphLine();
    ASSERT_NE(line, other);

    GSGameObject* p = Make(prog);
    GSGameObject* t = Make(track);
    GSGameObject* u = Make(track);
    GSGameObject* k = Make(block);
    // Each script object must be bound before a native is called on it: t and u stand for the two
    // lines, and k for the circuit block.
    TrackScriptNatives::Bind(t, line);
    TrackScriptNatives::Bind(u, other);
    NoSink sink;
    TrackCircuitBlock circuit(&cel, "Siding", &sink);
    TrackScriptNatives::Bind(k, &circuit);

    const struct
    {
        int32_t asked, kept;
    } priorities[] = {{3, 3}, {0, 1}, {9, 3}, {2, 2}};
    // Priorities are held within 1 to 3: 0 is raised to 1, 9 is lowered to 3, and 2 and 3 stay.
    for (const auto& c : priorities) {
        // Starts at a value that no case expects, so a call that writes no result is noticed.
        int32_t result = -1;
        // The signature gives the return type, class, method and parameter types, and the result
        // variable has to fit it: int32_t for int, uint8_t for bool and a 64-bit reference for
        // string.
        ASSERT_TRUE(GSCallScriptFunction(prog, p->Header(), &context, "$int@Prog::Priority(Track,int)", &result, Arg(t),
                                         c.asked));
        EXPECT_EQ(result, c.kept) << c.asked;
        // Reads the C++ line itself, to show that the script changed the bound object and not just
        // a value of its own.
        EXPECT_EQ(line->GetPriority(), c.kept);
    }
    int32_t touches = -1;
    ASSERT_TRUE(GSCallScriptFunction(prog, p->Header(), &context, "$int@Prog::Touches(Track,Track)", &touches, Arg(t),
                                     Arg(u)));
    EXPECT_EQ(touches, line->GetDirectionToTrack(other));
    // The two lines share the vertex b, so the direction cannot be 0; without this check, two
    // zeros would pass as equal.
    EXPECT_NE(touches, 0);

    // 2 is neither false nor true, so an unwritten result would fail the check.
    uint8_t occupied = 2;
    ASSERT_TRUE(GSCallScriptFunction(prog, p->Header(), &context, "$bool@Prog::Occupied(TrackCircuitBlock)", &occupied,
                                     Arg(k)));
    EXPECT_EQ(occupied, 0);
    const int train = 0;
    // The address alone serves as the occupant here, and the same address has to be given to
    // RemoveOccupant.
    circuit.AddOccupant(&train);
    ASSERT_TRUE(GSCallScriptFunction(prog, p->Header(), &context, "$bool@Prog::Occupied(TrackCircuitBlock)", &occupied,
                                     Arg(k)));
    EXPECT_EQ(occupied, 1);
    circuit.RemoveOccupant(&train);
    uint64_t name = 0;
    ASSERT_TRUE(GSCallScriptFunction(prog, p->Header(), &context, "$string@Prog::Name(TrackCircuitBlock)", &name,
                                     Arg(k)));
    GSString* text = GSString::FromReference(name);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->text.Text(), text->text.Length()), "Siding");
    // The returned string reference is the caller's to release. The text is compared first,
    // because it may be gone afterwards.
    GSReleaseReference(name);

    // Permits, with the overload the script names.
    CountingPermitHost permitHost;
    WorldList mutexes(nullptr, 1, 0);
    // The cel needs its permit services before UpdateMutex is called, which then gives the line
    // the mutex that permits are requested from.
    cel.SetPermitServices(&mutexes, &permitHost);
    line->UpdateMutex();
    ASSERT_NE(line->GetGameMutex(), nullptr);
    PermitHost host;
    host.permitClass = Find("permit.gsl", "Permit");
    host.context = &context;
    ASSERT_NE(host.permitClass, nullptr);
    // Installed only once the host has its class and context, since the script calls below go
    // straight to it.
    TrackScriptNatives::SetHost(&host);
    const struct
    {
        const char* signature;
        int way; // -1: the form without a direction
        // The expected mask has the top bit set plus bit 0 for way 1 or bit 1 for way 0. The form
        // without a direction gives 0.
        uint32_t mask;
    } permits[] = {{"$bool@Prog::PermitFor(Track,GameObject,bool)", 1, 0x80000001u},
                   {"$bool@Prog::PermitFor(Track,GameObject,bool)", 0, 0x80000002u},
                   {"$bool@Prog::LinePermitFor(Track,GameObject)", -1, 0}};
    for (const auto& c : permits) {
        uint8_t got = 0;
        // The two overloads take different numbers of arguments, so the call without a direction
        // must not pass one.
        const bool called = c.way < 0 ? GSCallScriptFunction(prog, p->Header(), &context, c.signature, &got, Arg(t), Arg(p))
                                      : GSCallScriptFunction(prog, p->Header(), &context, c.signature, &got, Arg(t),
                                                             Arg(p), c.way);
        ASSERT_TRUE(called) << c.signature;
        // Prog returns p != null, so 1 means that the host made a permit object and the native
        // handed it back.
        EXPECT_EQ(got, 1) << c.signature;
        // Each request adds one permit and earlier ones are kept, so the last in the list belongs
        // to this case.
        ASSERT_FALSE(host.permits.empty());
        EXPECT_EQ(uint32_t(host.permits.back()->GetMask()), c.mask) << c.signature;
        // The recipient is the node id that GetGameObjectNode read from p.
        EXPECT_EQ(host.permits.back()->GetRecipient(), p->nodeId);
    }
    // The host is taken out before it goes out of scope, and the permits are dropped while the
    // mutex list and the cel still exist.
    TrackScriptNatives::SetHost(nullptr);
    host.permits.clear();

    // The script objects come from the fixture, while the lines and the circuit are locals of this
    // test, so the links are cut before those are destroyed.
    for (GSGameObject* o : {t, u, k})
        TrackScriptNatives::Unbind(o);
}
