/*
 * Connects the script class "MeshObject" to the engine's MeshObject. One table pairs each
 * signature with the functions behind it, and one wrapper class, Native, runs them all. A call
 * first finds its target with MeshObjectNatives::Of; a change is decoded from the script stack
 * into a closure, then made at once or handed to the placed object to keep, and a query then
 * pushes the answer. The table of bindings is the shared state: Bind fills it, Of and ObjectOf
 * read it in opposite directions, and the destroy hook removes the entries of a mesh object that
 * goes.
 */
#include "MeshObjectNatives.h"

#include "MeshObject.h"
#include "MeshObjectScript.h"
#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "context/HolvarScriptContext.h"
#include "kinds/SpecKinds.h"
#include "specs/ResourceSpecs.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "manager/KOBSpecLookup.h"
#include "natives/GSNativeBindings.h"
#include "objects/MapKindBase.h"
#include "spec/MeshObjectSpecMixin.h"
#include "stack/GSStack.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace MeshObjectNativesLocal
{

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;
using Function = void (*)(MeshObject&, GSStack*);

// Function-local, so the table is built on first use, whichever caller comes first, and C++ makes
// that first construction safe across threads.
GSRuntime::GSObjectBindings<MeshObject>& Objects()
{
    static GSRuntime::GSObjectBindings<MeshObject> table;
    return table;
}

using MeshChange = MapObjectMeshes::MeshChange;
// Reads a change's arguments: false after a script error.
using Decode = bool (*)(GSStack*, MeshChange&);
using SelfQuery = void (*)(GSObjectReference*, MeshObject&, GSStack*);

// A native of the class run on the mesh object the script object stands for:
// one bound to it, or a placed object's script mesh object. A change (the
// arguments read now, the meshes named again when it is made) that a placed
// object cannot take yet, its meshes not shown, waits for them; what a
// native answers comes from an object without a spec meanwhile (every name
// missing), so the script runs on.
class Native final : public GSRuntime::GSNativeFunction
{
public:
    // One row of the table. The change runs first, then query or, when that is null, selfQuery.
    // SetFXAttachment has both a change and a query: the first makes the attachment, the second
    // answers it. A row with a change alone returns nothing to the script.
    struct Entry
    {
        const char* signature;
        Function query;
        Decode change = nullptr;
        // A query that reads the script object too.
        SelfQuery selfQuery = nullptr;
    };
    explicit Native(const Entry& entry) : GSNativeFunction("MeshObject", entry.signature), m_entry(entry) {}
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        MeshObject* target = MeshObjectNatives::Of(self);
        auto* placed = target ? nullptr : dynamic_cast<MapKindBase*>(self);
        // Neither a mesh object nor a placed object: false makes the native call itself fail. A
        // script error further down returns true instead, because the error has already been
        // raised by then.
        if (!target && !placed)
            return false;
        if (m_entry.change) {
            MeshChange change;
            // The decoder has raised the script's error. Stopping here also keeps the query from
            // reading the same bad arguments and raising it a second time.
            if (!m_entry.change(stack, change))
                return true;
            if (target)
                change(*target);
            else
                placed->ChangeMeshes(std::move(change));
        }
        if (!m_entry.query && !m_entry.selfQuery)
            return true;
        // Built only when there is no target, and gone when the call returns. Having no spec, it
        // finds no mesh by any name, so HasMesh answers 0 and GetMeshAnimationFrameCount answers
        // 0.0 while a placed object's meshes are not there.
        std::optional<MeshObject> inert;
        if (!target) {
            inert.emplace(SpecReference(), nullptr, false);
            inert->SetOwner(placed);
        }
        MeshObject& on = target ? *target : *inert;
        if (m_entry.query)
            m_entry.query(on, stack);
        else
            m_entry.selfQuery(self, on, stack);
        return true;
    }

private:
    // A copy of the row. Its pointers lead to string literals and captureless functions, which
    // last as long as the program.
    Entry m_entry;
};

// Stays 0 until RegisterNatives has added the last row and set the destroy hook, so a reader sees
// either 0 or the full count, not a number in between.
std::atomic<size_t> g_registered{0};

// The name at parameter 1 (the script's error when null or empty).
bool Name(GSStack* s, Zel::PString& out)
{
    GSNativeArgs args(s);
    // The false refuses a null or empty string; HasMesh passes true in the same place to let both
    // through.
    return args.GetString(1, out, false);
}

// The mesh of the name in the object's table (kNoMesh: none, which every
// mesh operation ignores).
uint32_t MeshIndex(const MeshObject& o, const Zel::PString& name)
{
    const MeshObjectSpecMixin* spec = o.GetMeshSpec();
    return spec ? spec->FindMeshIndex(name) : MeshTableSpecMixin::kNoMesh;
}

// The mesh of the name at parameter 1: kNoMesh for a name not in the table or
// an object without a spec, which every mesh operation ignores; false after a
// script error.
bool Mesh(MeshObject& o, GSStack* s, uint32_t& index)
{
    Zel::PString name;
    if (!Name(s, name))
        return false;
    index = MeshIndex(o, name);
    return true;
}

// A change to the effect named at parameter 1 with the value read from the
// stack now; false after a script error.
template <typename Value, typename Apply>
bool EffectChangeOf(GSStack* s, Value value, Apply apply, MeshChange& out)
{
    Zel::PString name;
    if (!Name(s, name))
        return false;
    // Captures copies, since the closure may run after this call has returned and its arguments
    // are gone from the stack. The caller has already read the value before the name is checked,
    // so a bad name just discards it.
    out = [name, value, apply](MeshObject& o) { apply(o, name, value); };
    return true;
}

// The same for a mesh, named again in the table of the object it is made on.
template <typename Value, typename Apply>
bool MeshChangeOf(GSStack* s, Value value, Apply apply, MeshChange& out)
{
    // The index is looked up when the closure runs, not now: a change that waits may be made on an
    // object whose table puts the name at another index, or lacks it. Queries have their object in
    // hand and use Mesh instead.
    return EffectChangeOf(
        s, value, [apply](MeshObject& o, const Zel::PString& name, const Value& v) { apply(o, MeshIndex(o, name), v); },
        out);
}

// The asset at parameter i (may be null: the null KUID); false after a script error.
bool AssetArg(GSStack* s, int i, KUID& out)
{
    GSNativeArgs args(s);
    GSOAsset* asset = nullptr;
    if (!args.GetObject(i, asset, true))
        return false;
    out = asset ? asset->GetKUID() : KUID::Null();
    return true;
}

// Unlike Name, this raises no error for a null string: it becomes the empty one, so SetFXNameText
// with a null text passes an empty text on.
Zel::PString Text(GSStack* s, int i)
{
    const char* text = GSRuntime::GSNativeArgText(s, i);
    return Zel::PString(text ? text : "");
}

float Float(GSStack* s, int i) { return GSRuntime::GSNativeArgFloat(s, i); }
// A script bool travels as an int; any value but 0 counts as true.
bool Bool(GSStack* s, int i) { return GSRuntime::GSNativeArgInt(s, i) != 0; }

// The script object of a child (its script started first, when it has one
// of its own that still waits), or null.
void PushObject(GSStack* s, MeshObject* object)
{
    // Has to come before the lookup below: ObjectOf gives a mesh object's script part only once
    // that part has an instance, so asking earlier could push null for a child whose script was
    // still waiting.
    if (object)
        object->CompleteScriptInit();
    // Pushes in the null case too, so that a native declared to return an object leaves a result
    // on the stack.
    s->PushNativeObject(object ? MeshObjectNatives::ObjectOf(object) : nullptr, nullptr);
}

// The asset object at parameter i (may be null); false after a script error.
bool AssetObjectArg(GSStack* s, int i, GSOAsset*& out)
{
    GSNativeArgs args(s);
    out = nullptr;
    return args.GetObject(i, out, true);
}

// The null KUID skips the lookup and gives an empty reference, which is how a null asset from a
// script reaches SetFXAttachment.
SpecReference SpecOf(const KUID& asset)
{
    SpecReference spec;
    if (asset.IsNull())
        return spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    return spec;
}

// Fields go signature, query, change, selfQuery. The text before the @ is the return type, and the
// parameters count from 1: SetMeshVisible(string,bool,float) reads its name at 1, the bool at 2
// and the float at 3. Reading a position or type that differs from the signature would not be
// caught by the compiler.
const Native::Entry kNatives[] = {
    {"$bool@MeshObject::HasMesh(string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         GSNativeArgs(s).GetString(1, name, true);
         const MeshObjectSpecMixin* spec = o.GetMeshSpec();
         s->PushInt(spec && spec->FindMeshIndex(name) != MeshTableSpecMixin::kNoMesh ? 1 : 0);
     }},
    {"$void@MeshObject::SetMeshAnimationState(string,bool)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return MeshChangeOf(
             s, Bool(s, 2), [](MeshObject& o, uint32_t i, bool on) { o.SetMeshAnimationState(i, on); }, out);
     }},
    {"$void@MeshObject::SetMeshAnimationFrame(string,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         // The two-argument form is the three-argument one with 0 as its last value.
         return MeshChangeOf(
             s, Float(s, 2), [](MeshObject& o, uint32_t i, float frame) { o.SetMeshAnimationFrame(i, frame, 0.0f); },
             out);
     }},
    {"$void@MeshObject::SetMeshAnimationFrame(string,float,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         // MeshChangeOf carries a single value, so two arguments travel as a pair and are split
         // again when the change is made.
         const std::pair<float, float> to{Float(s, 2), Float(s, 3)};
         return MeshChangeOf(
             s, to,
             [](MeshObject& o, uint32_t i, std::pair<float, float> v) { o.SetMeshAnimationFrame(i, v.first, v.second); },
             out);
     }},
    {"$float@MeshObject::GetMeshAnimationFrame(string)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             s->PushFloat(o.GetMeshAnimationFrame(i));
     }},
    {"$float@MeshObject::GetMeshAnimationFrameCount(string)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         // After a script error nothing is pushed; a name that is merely missing goes on and
         // answers 0.
         if (!Mesh(o, s, i))
             return;
         const MeshTableEntry* e = o.GetMeshSpec() ? o.GetMeshSpec()->GetEntry(i) : nullptr;
         s->PushFloat(e ? float(e->animationFrameCount) : 0.0f);
     }},
    {"$void@MeshObject::StartMeshAnimationLoop(string)", nullptr,
     [](GSStack* s, MeshChange& out) {
         // The 0 only fills the value slot of MeshChangeOf; this native has no argument besides
         // the name.
         return MeshChangeOf(s, 0, [](MeshObject& o, uint32_t i, int) { o.StartMeshAnimationLoop(i); }, out);
     }},
    {"$void@MeshObject::StopMeshAnimation(string)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return MeshChangeOf(s, 0, [](MeshObject& o, uint32_t i, int) { o.StopMeshAnimation(i); }, out);
     }},
    {"$void@MeshObject::SetMeshAnimationSpeed(string,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return MeshChangeOf(
             s, Float(s, 2), [](MeshObject& o, uint32_t i, float speed) { o.SetMeshAnimationSpeed(i, speed); }, out);
     }},
    // Answers the attachment made, or none while the change waits.
    {"$MeshObject@MeshObject::SetFXAttachment(string,Asset)",
     [](MeshObject& o, GSStack* s) {
         // Runs after the change and reads the name from the stack again, since decoding takes
         // arguments by position and hands only the closure on.
         Zel::PString name;
         if (Name(s, name))
             PushObject(s, o.GetFXAttachment(name));
     },
     [](GSStack* s, MeshChange& out) {
         Zel::PString name;
         KUID asset;
         // The name is checked first, so when both arguments are bad the script gets the error
         // about the name.
         if (!Name(s, name) || !AssetArg(s, 2, asset))
             return false;
         // The asset is resolved to its spec now, at the call; the closure carries the reference
         // until the change is made.
         out = [name, spec = SpecOf(asset)](MeshObject& o) { o.SetFXAttachment(name, spec); };
         return true;
     }},
    {"$MeshObject@MeshObject::GetFXAttachment(string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             PushObject(s, o.GetFXAttachment(name));
     }},
    {"$void@MeshObject::SetFXAnimationState(string,bool)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return EffectChangeOf(
             s, Bool(s, 2), [](MeshObject& o, const Zel::PString& name, bool on) { o.SetFXAnimationState(name, on); },
             out);
     }},
    {"$void@MeshObject::SetFXNameText(string,string)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return EffectChangeOf(
             s, Text(s, 2),
             [](MeshObject& o, const Zel::PString& name, const Zel::PString& text) { o.SetFXNameText(name, text); },
             out);
     }},
    {"$void@MeshObject::SetFXTextureReplacementTexture(string,string)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return EffectChangeOf(s, Text(s, 2),
                               [](MeshObject& o, const Zel::PString& name, const Zel::PString& texture) {
                                   o.SetFXTextureReplacementTexture(name, texture);
                               },
                               out);
     }},
    {"$void@MeshObject::SetFXTextureReplacement(string,Asset,int)", nullptr,
     [](GSStack* s, MeshChange& out) {
         Zel::PString name;
         GSOAsset* asset = nullptr;
         if (!Name(s, name) || !AssetObjectArg(s, 2, asset))
             return false;
         ResourceHandle texture;
         const SpecReference spec = asset ? asset->GetSpec() : SpecReference();
         // The texture is resolved during the call, not in the closure, because an asset of the
         // wrong kind raises an error on the running script thread, and a waiting change would run
         // too late for that.
         if (!MeshObjectNatives::TextureGroupTexture(spec, GSRuntime::GSNativeArgInt(s, 3), texture))
             return false;
         out = [name, texture](MeshObject& o) { o.SetTextureReplacementByName(name, texture); };
         return true;
     }},
    {"$Asset@MeshObject::NativeGetAsset()", nullptr, nullptr,
     [](GSObjectReference* self, MeshObject& o, GSStack* s) {
         // A placed object whose meshes are not made still has its asset.
         auto* placed = dynamic_cast<MapKindBase*>(self);
         KUID asset = KUID::Null();
         if (const MeshObjectSpecMixin* spec = o.GetMeshSpec())
             asset = spec->GetOwnerSpec().GetKUID();
         else if (placed && placed->GetSpecReference())
             asset = placed->GetAssetKUID();
         auto* context = dynamic_cast<HolvarScriptContext*>(GSRuntime::GSNativeSelfContext(self));
         // Pushes 0, the null reference, when no asset was found or when the script object's
         // context is not a HolvarScriptContext.
         s->PushValue(!asset.IsNull() && context ? context->GetScriptAsset(asset) : 0);
     }},
    {"$void@MeshObject::SetTextureSelfIllumination(string,float,float,float)",
     [](MeshObject&, GSStack* s) {
         Zel::PString name;
         Name(s, name);
     }},
    {"$bool@MeshObject::GetTextureSelfIlluminationState(string)",
     [](MeshObject&, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             s->PushInt(0);
     }},
    {"$void@MeshObject::SetFXCoronaTexture(string,Asset)", nullptr,
     [](GSStack* s, MeshChange& out) {
         Zel::PString name;
         KUID asset;
         if (!Name(s, name) || !AssetArg(s, 2, asset))
             return false;
         // The KUID itself is kept here, not a spec as in SetFXAttachment; a null asset arrives as
         // the null KUID.
         out = [name, asset](MeshObject& o) { o.SetFXCoronaTexture(name, asset); };
         return true;
     }},
    {"$void@MeshObject::SetMeshVisible(string,bool,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         const std::pair<bool, float> to{Bool(s, 2), Float(s, 3)};
         return MeshChangeOf(
             s, to, [](MeshObject& o, uint32_t i, std::pair<bool, float> v) { o.SetMeshVisible(i, v.first, v.second); },
             out);
     }},
    {"$void@MeshObject::SetMeshTranslation(string,float,float,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         // Position and orientation are set together, so the present orientation is passed back
         // in. It is read when the change is made, so a turn applied by an earlier change that
         // also waited is kept.
         return MeshChangeOf(
             s, Zel::Vector3{Float(s, 2), Float(s, 3), Float(s, 4)},
             [](MeshObject& o, uint32_t i, const Zel::Vector3& at) { o.SetMeshTransform(i, at, o.GetMeshOrientation(i)); },
             out);
     }},
    {"$void@MeshObject::SetMeshOrientation(string,float,float,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         Zel::Quaternion q;
         // The three angles are turned into a quaternion at once, in argument order, so the
         // closure carries one finished value.
         q.FromEuler(Float(s, 2), Float(s, 3), Float(s, 4));
         return MeshChangeOf(
             s, q, [](MeshObject& o, uint32_t i, const Zel::Quaternion& turn) { o.SetMeshOrientation(i, turn); }, out);
     }},
    {"$void@MeshObject::SetMesh(string,float)", nullptr,
     [](GSStack* s, MeshChange& out) {
         return MeshChangeOf(s, Float(s, 2), [](MeshObject& o, uint32_t i, float fade) { o.SetMesh(i, fade); }, out);
     }},
    {"$void@MeshObject::SwapTextureOnMesh(string,string,string)",
     [](MeshObject&, GSStack* s) {
         Zel::PString name;
         Name(s, name);
     }},
};
// Adding or dropping a row stops the build until kNativeCount in the header agrees.
static_assert(std::size(kNatives) == MeshObjectNatives::kNativeCount);

// Clears bindings by the address of the mesh object, so that Of cannot hand out one that is
// already gone.
void OnDestroyed(const MeshObject* object) { Objects().UnbindTarget(object); }

} // namespace MeshObjectNativesLocal

void MeshObjectNatives::RegisterNatives()
{
    static std::once_flag once;
    // However many callers there are, the machine gets each native once; a caller that arrives
    // during the first run waits until it has finished.
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const MeshObjectNativesLocal::Native::Entry& e : MeshObjectNativesLocal::kNatives)
            m.AddNative(new MeshObjectNativesLocal::Native(e));
        MeshObject::SetDestroyHook(&MeshObjectNativesLocal::OnDestroyed);
        MeshObjectNativesLocal::g_registered.store(std::size(MeshObjectNativesLocal::kNatives));
    });
}

bool MeshObjectNatives::TextureGroupTexture(const SpecReference& spec, int32_t index, ResourceHandle& out)
{
    // Cleared first, so the handle is empty on the two early returns: true for no spec, false for
    // a spec of another kind.
    out = ResourceHandle();
    if (!spec)
        return true;
    if (!dynamic_cast<TextureGroupSpec*>(spec.Get())) {
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(),
                                       "MeshObject.SetFXTextureReplacement> Asset is not of 'texture-group' kind", false);
        return false;
    }
    out = GetSpecTextureEntry(spec, index, false);
    return true;
}

size_t MeshObjectNatives::CountRegistered() { return MeshObjectNativesLocal::g_registered.load(); }

void MeshObjectNatives::Bind(GSRuntime::GSObjectReference* object, MeshObject* target)
{
    // Set here as well as in RegisterNatives, so a binding made before registration is still
    // removed when its target goes. Setting the same hook again changes nothing.
    MeshObject::SetDestroyHook(&MeshObjectNativesLocal::OnDestroyed);
    MeshObjectNativesLocal::Objects().Bind(object, target);
}

void MeshObjectNatives::Unbind(GSRuntime::GSObjectReference* object) { MeshObjectNativesLocal::Objects().Unbind(object); }

void MeshObjectNatives::UnbindTarget(const MeshObject* target) { MeshObjectNativesLocal::Objects().UnbindTarget(target); }

MeshObject* MeshObjectNatives::Of(GSRuntime::GSObjectReference* object)
{
    // The order decides: an explicit binding wins over the object's own script part, and that over
    // a placed object's mesh object. Null for a placed object means it has no mesh object yet,
    // which Native::Call tells apart from a foreign object by its own cast.
    if (MeshObject* bound = MeshObjectNativesLocal::Objects().Find(object))
        return bound;
    if (auto* own = dynamic_cast<MeshObjectScript*>(object))
        return &own->GetMeshObject();
    auto* placed = dynamic_cast<MapKindBase*>(object);
    return placed ? placed->GetScriptMeshObject() : nullptr;
}

GSRuntime::GSObjectReference* MeshObjectNatives::ObjectOf(const MeshObject* target)
{
    // Tries the same three routes as Of, in the same order, from the other end. The later steps
    // test target for null themselves, so a null target ends as null.
    if (GSRuntime::GSObjectReference* bound = MeshObjectNativesLocal::Objects().ObjectOf(target))
        return bound;
    // One that runs its own script is its script part, once that has an instance.
    if (MeshObjectScript* own = target ? target->GetScript() : nullptr)
        return own->instance ? own : nullptr;
    // A placed object's embedded (or lent) mesh object is reached through the object.
    auto* placed = target ? dynamic_cast<MapKindBase*>(target->GetOwner()) : nullptr;
    return placed && placed->GetScriptMeshObject() == target ? placed : nullptr;
}
