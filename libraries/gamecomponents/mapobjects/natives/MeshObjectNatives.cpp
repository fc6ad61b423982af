#include "MeshObjectNatives.h"

#include "MeshObject.h"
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

namespace MeshObjectNativesLocal
{

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;
using Function = void (*)(MeshObject&, GSStack*);

GSRuntime::GSObjectBindings<MeshObject>& Objects()
{
    static GSRuntime::GSObjectBindings<MeshObject> table;
    return table;
}

// A native of the class run on the mesh object the script object stands for:
// one bound to it, or a placed object's own. A placed object whose meshes
// are not embedded (a world that shows none) answers as an object without a
// spec, so its script runs on: every name is missing from the table.
class Native final : public GSRuntime::GSNativeFunction
{
public:
    struct Entry
    {
        const char* signature;
        Function function;
    };
    Native(const char* signature, Function function) : GSNativeFunction("MeshObject", signature), m_function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        if (MeshObject* target = MeshObjectNatives::Of(self)) {
            m_function(*target, stack);
            return true;
        }
        auto* placed = dynamic_cast<MapKindBase*>(self);
        if (!placed)
            return false;
        MeshObject inert(SpecReference(), nullptr, false);
        inert.SetOwner(placed);
        m_function(inert, stack);
        return true;
    }

private:
    Function m_function;
};

std::atomic<size_t> g_registered{0};

// The name at parameter 1 (the script's error when null or empty).
bool Name(GSStack* s, Zel::PString& out)
{
    GSNativeArgs args(s);
    return args.GetString(1, out, false);
}

// The mesh of the name at parameter 1: kNoMesh for a name not in the table or
// an object without a spec, which every mesh operation ignores; false after a
// script error.
bool Mesh(MeshObject& o, GSStack* s, uint32_t& index)
{
    Zel::PString name;
    if (!Name(s, name))
        return false;
    const MeshObjectSpecMixin* spec = o.GetMeshSpec();
    index = spec ? spec->FindMeshIndex(name) : MeshTableSpecMixin::kNoMesh;
    return true;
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

Zel::PString Text(GSStack* s, int i)
{
    const char* text = GSRuntime::GSNativeArgText(s, i);
    return Zel::PString(text ? text : "");
}

float Float(GSStack* s, int i) { return GSRuntime::GSNativeArgFloat(s, i); }
bool Bool(GSStack* s, int i) { return GSRuntime::GSNativeArgInt(s, i) != 0; }

void PushObject(GSStack* s, MeshObject* object)
{
    s->PushNativeObject(object ? Objects().ObjectOf(object) : nullptr, nullptr);
}

// The asset object at parameter i (may be null); false after a script error.
bool AssetObjectArg(GSStack* s, int i, GSOAsset*& out)
{
    GSNativeArgs args(s);
    out = nullptr;
    return args.GetObject(i, out, true);
}

SpecReference SpecOf(const KUID& asset)
{
    SpecReference spec;
    if (asset.IsNull())
        return spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    return spec;
}

const Native::Entry kNatives[] = {
    {"$bool@MeshObject::HasMesh(string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         GSNativeArgs(s).GetString(1, name, true);
         const MeshObjectSpecMixin* spec = o.GetMeshSpec();
         s->PushInt(spec && spec->FindMeshIndex(name) != MeshTableSpecMixin::kNoMesh ? 1 : 0);
     }},
    {"$void@MeshObject::SetMeshAnimationState(string,bool)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshAnimationState(i, Bool(s, 2));
     }},
    {"$void@MeshObject::SetMeshAnimationFrame(string,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshAnimationFrame(i, Float(s, 2), 0.0f);
     }},
    {"$void@MeshObject::SetMeshAnimationFrame(string,float,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshAnimationFrame(i, Float(s, 2), Float(s, 3));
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
         if (!Mesh(o, s, i))
             return;
         const MeshTableEntry* e = o.GetMeshSpec() ? o.GetMeshSpec()->GetEntry(i) : nullptr;
         s->PushFloat(e ? float(e->animationFrameCount) : 0.0f);
     }},
    {"$void@MeshObject::StartMeshAnimationLoop(string)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.StartMeshAnimationLoop(i);
     }},
    {"$void@MeshObject::StopMeshAnimation(string)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.StopMeshAnimation(i);
     }},
    {"$void@MeshObject::SetMeshAnimationSpeed(string,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshAnimationSpeed(i, Float(s, 2));
     }},
    {"$MeshObject@MeshObject::SetFXAttachment(string,Asset)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         KUID asset;
         if (!Name(s, name) || !AssetArg(s, 2, asset))
             return;
         o.SetFXAttachment(name, SpecOf(asset));
         PushObject(s, o.GetFXAttachment(name));
     }},
    {"$MeshObject@MeshObject::GetFXAttachment(string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             PushObject(s, o.GetFXAttachment(name));
     }},
    {"$void@MeshObject::SetFXAnimationState(string,bool)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             o.SetFXAnimationState(name, Bool(s, 2));
     }},
    {"$void@MeshObject::SetFXNameText(string,string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             o.SetFXNameText(name, Text(s, 2));
     }},
    {"$void@MeshObject::SetFXTextureReplacementTexture(string,string)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         if (Name(s, name))
             o.SetFXTextureReplacementTexture(name, Text(s, 2));
     }},
    {"$void@MeshObject::SetFXTextureReplacement(string,Asset,int)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         GSOAsset* asset = nullptr;
         if (!Name(s, name) || !AssetObjectArg(s, 2, asset))
             return;
         ResourceHandle texture;
         const SpecReference spec = asset ? asset->GetSpec() : SpecReference();
         if (MeshObjectNatives::TextureGroupTexture(spec, GSRuntime::GSNativeArgInt(s, 3), texture))
             o.SetTextureReplacementByName(name, texture);
     }},
    {"$Asset@MeshObject::NativeGetAsset()",
     [](MeshObject& o, GSStack* s) {
         // A placed object whose meshes are not made still has its asset.
         auto* placed = dynamic_cast<MapKindBase*>(o.GetOwner());
         GSObjectReference* self = MeshObjectNatives::ObjectOf(&o);
         KUID asset = KUID::Null();
         if (const MeshObjectSpecMixin* spec = o.GetMeshSpec())
             asset = spec->GetOwnerSpec().GetKUID();
         else if (placed && placed->GetSpecReference())
             asset = placed->GetAssetKUID();
         auto* context = dynamic_cast<HolvarScriptContext*>(GSRuntime::GSNativeSelfContext(self ? self : placed));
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
    {"$void@MeshObject::SetFXCoronaTexture(string,Asset)",
     [](MeshObject& o, GSStack* s) {
         Zel::PString name;
         KUID asset;
         if (Name(s, name) && AssetArg(s, 2, asset))
             o.SetFXCoronaTexture(name, asset);
     }},
    {"$void@MeshObject::SetMeshVisible(string,bool,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshVisible(i, Bool(s, 2), Float(s, 3));
     }},
    {"$void@MeshObject::SetMeshTranslation(string,float,float,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMeshTransform(i, Zel::Vector3{Float(s, 2), Float(s, 3), Float(s, 4)}, o.GetMeshOrientation(i));
     }},
    {"$void@MeshObject::SetMeshOrientation(string,float,float,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (!Mesh(o, s, i))
             return;
         Zel::Quaternion q;
         q.FromEuler(Float(s, 2), Float(s, 3), Float(s, 4));
         o.SetMeshOrientation(i, q);
     }},
    {"$void@MeshObject::SetMesh(string,float)",
     [](MeshObject& o, GSStack* s) {
         uint32_t i = 0;
         if (Mesh(o, s, i))
             o.SetMesh(i, Float(s, 2));
     }},
    {"$void@MeshObject::SwapTextureOnMesh(string,string,string)",
     [](MeshObject&, GSStack* s) {
         Zel::PString name;
         Name(s, name);
     }},
};
static_assert(std::size(kNatives) == MeshObjectNatives::kNativeCount);

void OnDestroyed(const MeshObject* object) { Objects().UnbindTarget(object); }

} // namespace MeshObjectNativesLocal

void MeshObjectNatives::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const MeshObjectNativesLocal::Native::Entry& e : MeshObjectNativesLocal::kNatives)
            m.AddNative(new MeshObjectNativesLocal::Native(e.signature, e.function));
        MeshObject::SetDestroyHook(&MeshObjectNativesLocal::OnDestroyed);
        MeshObjectNativesLocal::g_registered.store(std::size(MeshObjectNativesLocal::kNatives));
    });
}

bool MeshObjectNatives::TextureGroupTexture(const SpecReference& spec, int32_t index, ResourceHandle& out)
{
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
    MeshObject::SetDestroyHook(&MeshObjectNativesLocal::OnDestroyed);
    MeshObjectNativesLocal::Objects().Bind(object, target);
}

void MeshObjectNatives::Unbind(GSRuntime::GSObjectReference* object) { MeshObjectNativesLocal::Objects().Unbind(object); }

void MeshObjectNatives::UnbindTarget(const MeshObject* target) { MeshObjectNativesLocal::Objects().UnbindTarget(target); }

MeshObject* MeshObjectNatives::Of(GSRuntime::GSObjectReference* object)
{
    if (MeshObject* bound = MeshObjectNativesLocal::Objects().Find(object))
        return bound;
    auto* placed = dynamic_cast<MapKindBase*>(object);
    return placed ? placed->GetMeshObject() : nullptr;
}

GSRuntime::GSObjectReference* MeshObjectNatives::ObjectOf(const MeshObject* target)
{
    if (GSRuntime::GSObjectReference* bound = MeshObjectNativesLocal::Objects().ObjectOf(target))
        return bound;
    // A placed object's embedded mesh object is reached through the object.
    auto* placed = target ? dynamic_cast<MapKindBase*>(target->GetOwner()) : nullptr;
    return placed && placed->GetMeshObject() == target ? placed : nullptr;
}
