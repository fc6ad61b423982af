#include "bindings/GSClassBindings.h"

#include "kuids/GSOKUID.h"
#include "soup/GSOSoup.h"
#include "syscalls/GSSystemCalls.h"
#include "token/GSOSecurityToken.h"

#include "args/GSNativeArgs.h"
#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "objects/ScriptableObject.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"

#include <ctime>

using namespace GSRuntime;

namespace GSClassBindings {

namespace {

// ---- HolvarGameObject: security tokens ---------------------------------------

using GameObjectFunction = void (*)(ScriptableObject* self, GSStack* stack);

class GameObjectNative : public GSNativeFunction
{
public:
    GameObjectNative(const char* signature, GameObjectFunction function)
        : GSNativeFunction("HolvarGameObject", signature), m_function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        auto* object = dynamic_cast<ScriptableObject*>(self);
        if (!object)
            return false;
        // Only objects of an asset issue or validate.
        if (object->GetSpec())
            m_function(object, stack);
        return true;
    }

private:
    GameObjectFunction m_function;
};

GSContext* ContextOf(ScriptableObject* self)
{
    return self->GetScriptContext() ? static_cast<GSContext*>(self->GetScriptContext()) : self->context;
}

void IssueToken(ScriptableObject* self, GSStack* stack)
{
    KUID recipient;
    if (!GSOKUID::ReadArg(stack, 1, recipient, false))
        return;
    auto* token = new GSOSecurityToken(ContextOf(self), self, recipient, GSNativeArg(stack, 2));
    stack->PushValue(GSOSecurityToken::Release(token));
}

void ReIssueToken(ScriptableObject* self, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    KUID recipient;
    if (!GSNativeArgs(stack).GetObject(1, token, false) || !GSOKUID::ReadArg(stack, 2, recipient, false))
        return;
    stack->PushValue(
        GSOSecurityToken::Release(GSOSecurityToken::ReIssueToken(*token, self, recipient, GSNativeArg(stack, 3))));
}

void MergeTokens(ScriptableObject* self, GSStack* stack)
{
    stack->PushValue(GSOSecurityToken::Release(GSOSecurityToken::MergeTokens(ContextOf(self), GSNativeArg(stack, 1))));
}

void ValidateByIssuer(ScriptableObject* self, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    ScriptableObject* issuer = nullptr;
    Zel::PString right;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, token, false) || !args.GetObject(2, issuer, false) || !args.GetString(3, right, true))
        return;
    stack->PushInt(token->HasRight(self->GetAssetKUID(), issuer, right.TextOrEmpty()) ? 1 : 0);
}

void ValidateByKUID(ScriptableObject* self, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    KUID issuerKUID;
    Zel::PString right;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, token, false) || !GSOKUID::ReadArg(stack, 2, issuerKUID, false) ||
        !args.GetString(3, right, true))
        return;
    ScriptableObject* issuer = token->FindIssuerByKUID(issuerKUID);
    stack->PushInt(issuer && token->HasRight(self->GetAssetKUID(), issuer, right.TextOrEmpty()) ? 1 : 0);
}

// ---- HolvarScriptBase: the context ----------------------------------------------

// The asset of the script that called: its thread's game object.
KUID CallerAsset()
{
    GSThread* thread = GSThread::Current();
    auto* object = thread ? dynamic_cast<ScriptableObject*>(thread->ConcernedObject()) : nullptr;
    return object ? object->GetAssetKUID() : KUID::Null();
}

void SystemCall(HolvarScriptContext* context, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    Zel::PString request;
    GSOSoup* arguments = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, token, false) || !args.GetString(2, request, false) || !args.GetObject(3, arguments, false))
        return;
    const TagContainer result =
        GSSystemCalls::SystemCall(token, CallerAsset(), request.TextOrEmpty(), arguments->Container());
    stack->PushValue(GSOSoup::MakeScriptSoup(context, result, false));
}

void FindAsset(HolvarScriptContext* context, GSStack* stack)
{
    KUID kuid;
    if (!GSOKUID::ReadArg(stack, 1, kuid, false))
        return;
    const uint64_t asset = context->GetScriptAsset(kuid);
    if (!asset)
        VoskLog::LogToCurrent(
            1, CXString::Format("World.FindAsset> did not find %s", kuid.ToString().TextOrEmpty()).Text());
    stack->PushValue(asset);
}

void CloneKUID(HolvarScriptContext* context, GSStack* stack)
{
    KUID kuid;
    if (GSOKUID::ReadArg(stack, 1, kuid, false))
        stack->PushValue(GSOKUID::NewReference(context, kuid));
}

void OpenURL(HolvarScriptContext* context, GSStack* stack)
{
    Zel::PString link;
    if (GSNativeArgs(stack).GetString(1, link, false))
        stack->PushInt(context->DispatchCommand(link) ? 1 : 0);
}

void Log(HolvarScriptContext*, GSStack* stack)
{
    Zel::String text;
    if (GSNativeArgs(stack).GetStringValue(1, text, true))
        GSLog("%s", text.Text());
}

void Version(HolvarScriptContext*, GSStack* stack)
{
    stack->PushFloat(kHolvarVersion);
}

void Build(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(kHolvarBuild);
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void NormalizedTime(HolvarScriptContext*, GSStack* stack)
{
    const std::tm t = LocalNow();
    float day = float(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0f + 0.5f;
    if (day > 1.0f)
        day -= 1.0f;
    stack->PushFloat(day);
}

void Year(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_year + 1900);
}
void Month(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_mon + 1);
}
void Date(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_mday);
}
void Hour(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_hour);
}
void Minute(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_min);
}
void Second(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(LocalNow().tm_sec);
}

} // namespace

ContextNative::ContextNative(const char* signature, Function function)
    : GSNativeFunction("HolvarScriptBase", signature), m_function(function)
{
}

bool ContextNative::Call(GSObjectReference* self, GSStack* stack)
{
    auto* context = dynamic_cast<HolvarScriptContext*>(GSNativeSelfContext(self));
    if (!context)
        return false;
    m_function(context, stack);
    return true;
}

void RegisterGameObjectNatives()
{
    GSMachine& m = GSMachine::Get();
    m.AddNative(
        new GameObjectNative("$SecurityToken@HolvarGameObject::IssueSecurityToken(KUID,string[])", &IssueToken));
    m.AddNative(new GameObjectNative("$SecurityToken@HolvarGameObject::IssueSecurityToken(SecurityToken,KUID,string[])",
                                     &ReIssueToken));
    m.AddNative(
        new GameObjectNative("$SecurityToken@HolvarGameObject::MergeSecurityTokens(SecurityToken[])", &MergeTokens));
    m.AddNative(new GameObjectNative("$bool@HolvarGameObject::Validate(SecurityToken,HolvarGameObject,string)",
                                     &ValidateByIssuer));
    m.AddNative(new GameObjectNative("$bool@HolvarGameObject::Validate(SecurityToken,KUID,string)", &ValidateByKUID));
}

void RegisterScriptBaseNatives()
{
    GSMachine& m = GSMachine::Get();
    m.AddNative(new ContextNative("$Soup@HolvarScriptBase::HolvarSystemCall(SecurityToken,string,Soup)", &SystemCall));
    m.AddNative(new ContextNative("$Asset@HolvarScriptBase::FindAsset(KUID)", &FindAsset));
    m.AddNative(new ContextNative("$KUID@HolvarScriptBase::CloneKUID(KUID)", &CloneKUID));
    m.AddNative(new ContextNative("$bool@HolvarScriptBase::OpenURL(string)", &OpenURL));
    m.AddNative(new ContextNative("$void@HolvarScriptBase::Log(string)", &Log));
    m.AddNative(new ContextNative("$float@HolvarScriptBase::GetHolvarVersion()", &Version));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetHolvarBuild()", &Build));
    m.AddNative(new ContextNative("$float@HolvarScriptBase::GetNormalizedSystemTime()", &NormalizedTime));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemYear()", &Year));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemMonth()", &Month));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemDate()", &Date));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemHour()", &Hour));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemMinute()", &Minute));
    m.AddNative(new ContextNative("$int@HolvarScriptBase::GetSystemSecond()", &Second));
}

} // namespace GSClassBindings
