/*
 * Compiles two small script libraries once per process, binds native probes to them, and wraps
 * each test in a fixture that swaps in its own asset and soup makers. Scripts report back through
 * process-wide vectors: numbers given to Probe.Note land in Notes(), arguments read by the
 * ArgProbe natives in Reads(), and log text in ScriptLog(). GameLibrary() comes first: it adds the
 * natives, compiles "gs" and then "game", and registers the output folder, after which GameClass()
 * can look classes up. The fixture clears Notes() and ScriptLog() but not Reads(), so a test that
 * compares Reads() has to empty it itself.
 */
#pragma once

#include "TestSupport.h"
#include "args/GSNativeArgs.h"
#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "driver/GSCLibrary.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "manager/SpecsManager.h"
#include "natives/GSNativeFunction.h"
#include "objects/GSPropertySoup.h"
#include "objects/ScriptableObject.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace gametest {

// The standard classes as a script declares them; the runtime binds their natives.
inline const char* const kStandard = R"(
game class GameObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void AddHandler(GameObject target, string major, string minor, string function);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)";

// The game's bases as small stand-ins, and the objects the tests run.
inline const char* const kGame = R"(
include "gs.gs"
class Asset { public int id; };
class Soup { public int n; };
static class Probe { public native void Note(int v); };
class PropertyObject isclass GameObject {
  public void SetProperties(Soup soup) { if (soup) Probe.Note(50 + soup.n); else Probe.Note(50); }
  public string GetPropertyType(string name) { return name + "-type"; }
  public void SetPropertyValue(string name, int value) { Probe.Note(value); }
  public void SetPropertyValue(string name, float value) { Probe.Note(2); }
  public void SetPropertyValue(string name, string value) { Probe.Note(value.size()); }
};
class HolvarGameObject isclass PropertyObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset() { return m_asset; }
};
class Actor isclass HolvarGameObject {
  thread void Greet() { Probe.Note(20); }
  void OnReady(Message msg) { Probe.Note(30); }
  public void Init(Asset asset) {
    inherited(asset);
    Probe.Note(10 + asset.id);
    AddHandler(me, "Actor", "Ready", "OnReady");
    PostMessage(me, "Actor", "Ready", 0.0);
    Greet();
  }
};
class Angles { public float x, y, z; };
static class ArgProbe {
  public native Angles MakeAngles();
  public native void Strings(string a, string b);
  public native void LooseStrings(string a, string b);
  public native void Orient(object o);
  public native void Obj(object a);
};
class Pair { public float a, b; };
class Caller {
  public void Both() { ArgProbe.Strings("x", "yz"); }
  public void NullSecond() { string none; ArgProbe.Strings("x", none); }
  public void EmptyFirst() { ArgProbe.Strings("", "y"); }
  public void Loose() { string none; ArgProbe.LooseStrings("", none); }
  public void Orientation() { Angles o = new Angles(); o.z = 1.5; ArgProbe.Orient(o); }
  public void NotOrientation() { ArgProbe.Orient(new Pair()); }
  public void RoundTrip() { ArgProbe.Orient(ArgProbe.MakeAngles()); }
  public void PlainObject() { ArgProbe.Obj(new Pair()); }
  public void NullObject() { Pair none; ArgProbe.Obj(none); }
};
class Forgetful isclass HolvarGameObject {
  public void Init(Asset asset) { Probe.Note(11); }
};
)";

// The local static of an inline function is one object for the whole program, so the natives and
// the test files share this vector. The numbers tell which script step ran: in Actor, 10 + the
// asset id marks Init, 20 Greet and 30 OnReady, while SetProperties gives 50 + n. An asset with id
// 4 thus leaves 14, 20, 30.
inline std::vector<int32_t>& Notes()
{
    static std::vector<int32_t> notes;
    return notes;
}

// What the probe natives read, one line per call.
inline std::vector<std::string>& Reads()
{
    static std::vector<std::string> reads;
    return reads;
}

// Reads argument 1 as a PString and argument 2 as a String, so both ways of fetching text are
// exercised by one call. If either is refused nothing is recorded, and a missing line in Reads()
// is how a test sees the refusal. "x" and "yz" give "[x][yz]".
inline void ReadStrings(GSRuntime::GSStack* stack, bool allowNull)
{
    GSNativeArgs args(stack);
    Zel::PString a;
    Zel::String b;
    if (!args.GetString(1, a, allowNull) || !args.GetStringValue(2, b, allowNull))
        return;
    Reads().push_back(std::string("[") + a.TextOrEmpty() + "][" + b.Text() + "]");
}

// The static initialiser makes repeated calls harmless: the natives are added on the first one
// only. The signature strings spell out return type, class, method and argument types just as
// kGame declares them, so a change to a declaration there needs the same change here.
inline void RegisterArgProbes()
{
    static bool once = [] {
        using namespace GSRuntime;
        GSMachine& m = GSMachine::Get();
        // Strings and LooseStrings differ only in the allowNull flag, so a difference between
        // their lines in Reads() comes from that flag alone.
        m.AddNative(new GSCNativeFunction("ArgProbe", "$void@ArgProbe::Strings(string,string)",
                                          [](GSContext*, GSStack* stack) { ReadStrings(stack, false); }));
        m.AddNative(new GSCNativeFunction("ArgProbe", "$void@ArgProbe::LooseStrings(string,string)",
                                          [](GSContext*, GSStack* stack) { ReadStrings(stack, true); }));
        m.AddNative(new GSCNativeFunction("ArgProbe", "$void@ArgProbe::Orient(object)", [](GSContext*, GSStack* stack) {
            Zel::Quaternion q;
            // An object refused as an orientation leaves Reads() as it was. Three decimals keep
            // the text stable against small float rounding.
            if (GSNativeArgs(stack).GetOrientation(1, q, false)) {
                char text[64];
                std::snprintf(text, sizeof text, "q %.3f %.3f %.3f %.3f", q.x, q.y, q.z, q.w);
                Reads().push_back(text);
            }
        }));
        m.AddNative(
            new GSCNativeFunction("ArgProbe", "$Angles@ArgProbe::MakeAngles()", [](GSContext* c, GSStack* stack) {
                Zel::Quaternion rotation;
                rotation.FromEuler(0.25f, -0.5f, 1.0f);
                // The cast gives null when the calling context is of another type, and a null
                // result is pushed as instance 0. The object returned here is what
                // Caller.RoundTrip hands straight back to Orient.
                GSObject* made = GSNewOrientation(dynamic_cast<HolvarScriptContext*>(c), rotation);
                stack->PushValue(made ? made->instance : 0);
            }));
        m.AddNative(new GSCNativeFunction("ArgProbe", "$void@ArgProbe::Obj(object)", [](GSContext*, GSStack* stack) {
            // Script objects made with "new" have a plain native half, not a
            // scriptable one.
            ScriptableObject* object = nullptr;
            if (GSNativeArgs(stack).GetObject(1, object, false))
                Reads().push_back("object");
        }));
        return true;
    }();
    (void)once;
}

inline std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> lines;
    return lines;
}

// The fixture libraries, compiled once per process with the tree's compiler
// and registered with the machine.
inline GSRuntime::GSLibrary* GameLibrary()
{
    // The result is kept even when it is null. A failed build is therefore not tried again, and
    // each later SetUp stops at its assertion instead.
    static GSRuntime::GSLibrary* library = [] {
        using namespace GSRuntime;
        GSMachine::Get().AddNative(
            new GSCNativeFunction("Probe", "$void@Probe::Note(int)",
                                  [](GSContext*, GSStack* stack) { Notes().push_back(GSNativeArgInt(stack, 1)); }));
        RegisterArgProbes();
        // Static, so the folder object lives on after this lambda; the machine is handed only its
        // path.
        static vosktest::TempFolder temp{"game-scripts"};
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the compiler opens it.
        std::ofstream(temp / "gs.gs") << kStandard;
        std::ofstream(temp / "game.gs") << kGame;
        auto* accessor = new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString("t"));
        // The sources are named without a folder, both in the compile calls and in the include of
        // "gs.gs" inside kGame, so they are found through this search path. It is cleared again
        // after the loop.
        GSAddSearchPath(accessor, CXString(""));
        bool compiled = true;
        for (const char* name : {"gs", "game"}) {
            GSCompileMessageList messages;
            const std::string source = std::string(name) + ".gs";
            // Zero means success. Using &= instead of leaving the loop lets "game" be compiled
            // even after "gs" failed, so the messages of both show up. Any message at all,
            // whatever its severity, counts as a test failure.
            compiled &= GSCompileLibrary(source.c_str(), (temp / (std::string(name) + ".gsl")).c_str(), &messages) == 0;
            for (const GSCompileMessage& m : messages)
                ADD_FAILURE() << m.text.Text();
        }
        GSClearSearchPath();
        accessor->Release();
        if (!compiled || !GSMachine::Get().RegisterFolder(Zel::PString(), CXString(temp.Path().c_str())))
            return static_cast<GSLibrary*>(nullptr);
        return GSMachine::Get().GetLibraryByName("game.gsl");
    }();
    return library;
}

// Calling this is enough to trigger the one-time build. Null comes back when the build failed, so
// callers check before using the class.
inline GSRuntime::GSClass* GameClass(const char* name)
{
    GSRuntime::GSLibrary* library = GameLibrary();
    return library ? library->FindClass(name) : nullptr;
}

// Script Asset objects whose "id" member is the KUID's content id.
inline uint64_t MakeAsset(HolvarScriptContext* context, const KUID& kuid)
{
    GSRuntime::GSClass* cls = GameClass("Asset");
    if (!cls)
        return 0;
    auto* object = new GSRuntime::GSObject();
    // An object that cannot take its class is deleted here, since nobody else has its pointer yet.
    // On success only the instance number is returned, and 0 stands for no object.
    if (!object->SetScriptClass(cls, context)) {
        delete object;
        return 0;
    }
    // Asset declares a single member, so members.at(0) is "id"; its slot says where the value sits
    // in the object's storage. Adding a member before it in kGame would break this lookup.
    object->Header()->Members()[cls->members.at(0).slot] = uint64_t(int64_t(kuid.contentId));
    return object->instance;
}

// Script Soup objects whose "n" member is the soup's "n".
inline uint64_t MakeSoup(GSRuntime::GSContext* context, const TagContainer& soup, GSPropertySoup::Access)
{
    GSRuntime::GSClass* cls = GameClass("Soup");
    if (!cls)
        return 0;
    auto* object = new GSRuntime::GSObject();
    if (!object->SetScriptClass(cls, context)) {
        delete object;
        return 0;
    }
    // The number is copied out, so later changes to the container do not show in the script
    // object. Going through int64_t keeps the sign: -1 fills the 64-bit slot with ones.
    object->Header()->Members()[cls->members.at(0).slot] =
        uint64_t(int64_t(soup.GetInt(TagContainer::MakeTagName("n"), 0)));
    return object->instance;
}

// The makers and the log callback are static hooks shared by the process, so each test puts them
// back when it ends. The spec manager is made afresh per test, and contexts and objects that are
// locals of the test body are gone before TearDown clears it.
class GameScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs.
        // That is why TearDown checks specs for null.
        ASSERT_NE(GameLibrary(), nullptr);
        Notes().clear();
        ScriptLog().clear();
        GSSetLogCallback([](const char* text) { ScriptLog().push_back(text); });
        // Both setters return the maker that was installed before, which TearDown hands back.
        m_assets = HolvarScriptContext::SetScriptAssetMaker(&MakeAsset);
        m_soups = GSPropertySoup::SetSoupMaker(&MakeSoup);
        specs = std::make_unique<SpecsManager>();
    }
    void TearDown() override
    {
        if (specs)
            specs->Clear();
        specs.reset();
        HolvarScriptContext::SetScriptAssetMaker(m_assets);
        GSPropertySoup::SetSoupMaker(m_soups);
        GSSetLogCallback(nullptr);
    }

    // The spec manager the objects' specs live in.
    std::unique_ptr<SpecsManager> specs;

private:
    HolvarScriptContext::ScriptAssetMaker m_assets = nullptr;
    GSPropertySoup::SoupMaker m_soups = nullptr;
};

} // namespace gametest
