/*
 * Takes an object from construction to a running script. The constructor queues it with its
 * context, stage 2 binds the script class, and stage 3 joins the router, runs Init and sends
 * waiting properties. Steps report failure through failedFlag, which later steps and the property
 * setters test before they call the script. A method is looked up before references are made for
 * its arguments, because a call that starts is what releases them.
 */
#include "objects/ScriptableObject.h"

#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "objects/GSPropertySoup.h"
#include "results/VoskLogContext.h"
#include "router/GSRouter.h"
#include "spec/HolvarBaseSpec.h"
#include "text/CXString.h"
#include "values/GSString.h"

#include <atomic>

using namespace GSRuntime;

namespace {

// Starts at 1 and only goes up, so a serial does not come back when an address is reused.
std::atomic<uint64_t> g_nextIssuerSerial{1};

} // namespace

ScriptableObject::ScriptableObject(HolvarScriptContext* context)
    : scriptContext(context), issuerSerial(g_nextIssuerSerial.fetch_add(1))
{
    if (context)
        context->AddClient(this);
}

ScriptableObject::~ScriptableObject()
{
    // Tokens that name this object as their issuer stop granting first.
    ClearSafePointers();
    // Leaving the queue here keeps the context from running a stage on a destroyed object.
    if (scriptContext)
        scriptContext->RemoveClient(this);
}

GSClass* ScriptableObject::GetScriptClass()
{
    SpecReference spec = GetSpec();
    HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
    return base ? base->GetGSClass() : nullptr;
}

KUID ScriptableObject::GetAssetKUID()
{
    SpecReference spec = GetSpec();
    return spec ? spec->GetKUID() : KUID::Null();
}

void ScriptableObject::DelayedInitStage1()
{
    initFlags |= kStage1Done;
}

void ScriptableObject::DelayedInitStage2()
{
    initFlags |= kStage2Done;
    CreateScriptInstance();
}

void ScriptableObject::DelayedInitStage3()
{
    initFlags |= kStage3Done;
    CallScriptInit();
    // What Init posted is handled now, not a frame later.
    if (IsAttached())
        Update(0.0f);
}

void ScriptableObject::CreateScriptInstance()
{
    // Failure is assumed first, so each early return below leaves the object failed, including one
    // whose later stages are skipped.
    failedFlag = true;
    if (initFlags & kSkipLaterStages)
        return;
    GSClass* cls = GetScriptClass();
    if (!cls || !AcceptScriptClass(cls))
        return;
    // An object already bound to another class is not given the new one: its class is set to null,
    // and the flag then follows from what is left.
    if (!instance || !ScriptClass())
        SetScriptClass(cls, scriptContext);
    else if (ScriptClass() != cls)
        SetScriptClass(nullptr, scriptContext);
    failedFlag = !(instance && ScriptClass());
}

void ScriptableObject::CallScriptInit()
{
    if (failedFlag)
        return;
    const KUID kuid = GetAssetKUID();
    VoskLogContext scope(CXString::Format("ScriptableObject::CallScriptInit> %s", kuid.ToStringWithPrefix("").Text()),
                         kuid);
    GSRouter* r = scriptContext ? scriptContext->Router() : nullptr;
    // The object joins the router before Init runs, so that it is already a node when Init posts
    // messages. A refusal ends the initialisation here, before either hook is called.
    if (!r || !r->AddNode(this)) {
        failedFlag = true;
        return;
    }
    OnAttachedToRouter();
    OnBeforeScriptInit();
    GSClass* cls = ScriptClass();
    if (!failedFlag) {
        const char* init = "$void@HolvarGameObject::Init(Asset)";
        // The asset reference is fetched only if Init exists. Otherwise it stays 0, and the next
        // test fails the object without making the call.
        const uint64_t asset = HasScriptMethod(init) ? scriptContext->GetScriptAsset(kuid) : 0;
        if (!HasScriptMethod(init) ||
            !GSCallScriptFunction(cls, Header(), scriptContext, "$void@HolvarGameObject::Init(Asset)", asset))
            failedFlag = true;
    }
    if (!failedFlag) {
        // Init must have kept the asset: GetAsset has to return a non-zero reference, which is
        // needed only for this check and released below.
        uint64_t asset = 0;
        if (!GSCallScriptFunction(cls, Header(), scriptContext, "$Asset@HolvarGameObject::GetAsset()", &asset) ||
            !asset)
            failedFlag = true;
        if (asset)
            GSReleaseReference(asset);
    }
    if (!failedFlag) {
        OnAfterScriptInit();
        if (!failedFlag && propertiesPending)
            SendProperties();
    }
}

void ScriptableObject::SetPropertiesSoup(const TagContainer& soup)
{
    propertiesPending = true;
    pendingProperties = soup;
    // Before stage 3 the soup only waits, and a second call replaces the first, so CallScriptInit
    // sends the latest one.
    if (instance && ScriptClass() && (initFlags & kStage3Done))
        SendProperties();
}

void ScriptableObject::SendProperties()
{
    if (failedFlag)
        return;
    // The soup is dropped whether or not the script took it: a failed hand-over marks the object
    // failed and is not tried again.
    if (!GSPropertySoup::HandToScript(*this, scriptContext, pendingProperties))
        failedFlag = true;
    pendingProperties = TagContainer();
    propertiesPending = false;
}

bool ScriptableObject::HasScriptMethod(const char* signature)
{
    // Looked up first: references handed to a call that cannot start would
    // never be released.
    GSClass* cls = ScriptClass();
    int32_t area = 0, method = -1;
    return cls && cls->FindFunctionInHierarchy(signature, &area, &method, nullptr) && method >= 0;
}

uint64_t ScriptableObject::NewString(const char* text)
{
    return (new GSString(scriptContext, text ? text : ""))->GetInstance();
}

Zel::String ScriptableObject::GetPropertyType(const char* name)
{
    uint64_t result = 0;
    if (!instance || !HasScriptMethod("$string@PropertyObject::GetPropertyType(string)") ||
        !GSCallScriptFunction(ScriptClass(), Header(), scriptContext, "$string@PropertyObject::GetPropertyType(string)",
                              &result, NewString(name)))
        return Zel::String();
    Zel::String text;
    // The text is copied out before the reference is released; an answer that is not a string
    // leaves it empty.
    if (GSString* s = GSString::FromReference(result))
        text = s->text;
    if (result)
        GSReleaseReference(result);
    return text;
}

bool ScriptableObject::CanCallScript()
{
    return !failedFlag && instance && ScriptClass();
}

bool ScriptableObject::SetPropertyValue(const char* name, const char* value)
{
    // The order of the tests matters: NewString runs only once the object can be called and the
    // method is found. The signature picks the script's overload, so the arguments must match it
    // in number and type.
    return CanCallScript() && HasScriptMethod("$void@PropertyObject::SetPropertyValue(string,string)") &&
           GSCallScriptFunction(ScriptClass(), Header(), scriptContext,
                                "$void@PropertyObject::SetPropertyValue(string,string)", NewString(name),
                                NewString(value));
}

bool ScriptableObject::SetPropertyValue(const char* name, const char* value, bool)
{
    return CanCallScript() && HasScriptMethod("$void@PropertyObject::SetPropertyValue(string,string,int)") &&
           GSCallScriptFunction(ScriptClass(), Header(), scriptContext,
                                "$void@PropertyObject::SetPropertyValue(string,string,int)", NewString(name),
                                NewString(value), 0);
}

bool ScriptableObject::SetPropertyValue(const char* name, int32_t value)
{
    return CanCallScript() && HasScriptMethod("$void@PropertyObject::SetPropertyValue(string,int)") &&
           GSCallScriptFunction(ScriptClass(), Header(), scriptContext,
                                "$void@PropertyObject::SetPropertyValue(string,int)", NewString(name), int(value));
}

bool ScriptableObject::SetPropertyValue(const char* name, float value)
{
    return CanCallScript() && HasScriptMethod("$void@PropertyObject::SetPropertyValue(string,float)") &&
           GSCallScriptFunction(ScriptClass(), Header(), scriptContext,
                                "$void@PropertyObject::SetPropertyValue(string,float)", NewString(name), double(value));
}
