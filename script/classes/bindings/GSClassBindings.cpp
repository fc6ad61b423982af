/*
 * Carries out script calls on game objects (security tokens) and on the script context (libraries,
 * system calls, pausing, the clock, asset lists). A native object registered under a signature
 * receives the call, turns self into a ScriptableObject or a HolvarScriptContext, and hands it
 * with the stack to a free function. That function reads its arguments by position, counting from
 * 1, and pushes its result; where an argument check fails it returns without pushing. Asset lists
 * are gathered as a set of KUIDs first and turned into script arrays afterwards. The two Register
 * functions at the end tie signatures to functions.
 */
#include "bindings/GSClassBindings.h"

#include "asset/GSOAsset.h"
#include "bindings/GSGamePause.h"
#include "kuids/GSOKUID.h"
#include "soup/GSOSoup.h"
#include "syscalls/GSSystemCalls.h"
#include "token/GSOSecurityToken.h"

#include "args/GSNativeArgs.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "assetapi/KOBListPatterns.h"
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBSearchField.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "values/GSArray.h"
#include "workers/KOBPumpMainThread.h"
#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "objects/HolvarScriptLibrary.h"
#include "objects/ScriptableObject.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"

#include <ctime>

using namespace GSRuntime;

namespace GSClassBindings {

namespace {

// ---- HolvarGameObject: security tokens ---------------------------------------

using GameObjectFunction = void (*)(ScriptableObject* self, GSStack* stack);

// Adapts a plain function to a native of HolvarGameObject, so that the self checks stand in one
// place and the token functions can rely on a non-null object that has a spec.
class GameObjectNative : public GSNativeFunction
{
public:
    GameObjectNative(const char* signature, GameObjectFunction function)
        : GSNativeFunction("HolvarGameObject", signature), m_function(function)
    {
    }
    // False is returned only when self is no ScriptableObject. An object without a spec still
    // counts as a handled call: the function is skipped, nothing is pushed and the result is true.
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

// The object's script context comes first; the context field of the object itself serves only when
// that one is null.
GSContext* ContextOf(ScriptableObject* self)
{
    return self->GetScriptContext() ? static_cast<GSContext*>(self->GetScriptContext()) : self->context;
}

// The second argument, the array of rights, goes to the token as a raw stack value and is not
// checked here. What the script receives is the value Release gives for the token, not the
// pointer.
void IssueToken(ScriptableObject* self, GSStack* stack)
{
    KUID recipient;
    if (!GSOKUID::ReadArg(stack, 1, recipient, false))
        return;
    auto* token = new GSOSecurityToken(ContextOf(self), self, recipient, GSNativeArg(stack, 2));
    stack->PushValue(GSOSecurityToken::Release(token));
}

// The source token comes first here, so recipient and rights sit one place further on than in
// IssueToken: arguments 2 and 3.
void ReIssueToken(ScriptableObject* self, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    KUID recipient;
    if (!GSNativeArgs(stack).GetObject(1, token, false) || !GSOKUID::ReadArg(stack, 2, recipient, false))
        return;
    stack->PushValue(
        GSOSecurityToken::Release(GSOSecurityToken::ReIssueToken(*token, self, recipient, GSNativeArg(stack, 3))));
}

// The array argument is passed on unread, so any check of its elements is up to
// GSOSecurityToken::MergeTokens.
void MergeTokens(ScriptableObject* self, GSStack* stack)
{
    stack->PushValue(GSOSecurityToken::Release(GSOSecurityToken::MergeTokens(ContextOf(self), GSNativeArg(stack, 1))));
}

// The right is tested for the asset of the object the script called this on; the token and the
// claimed issuer are both arguments. All three arguments must be read before anything is pushed.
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
    // The issuer is looked up through the token itself. If there is none for that KUID, the &&
    // below stops before HasRight and the script gets false.
    ScriptableObject* issuer = token->FindIssuerByKUID(issuerKUID);
    stack->PushInt(issuer && token->HasRight(self->GetAssetKUID(), issuer, right.TextOrEmpty()) ? 1 : 0);
}

// ---- HolvarScriptBase: the context ----------------------------------------------

// The asset of the script that called: its thread's game object.
KUID CallerAsset()
{
    GSThread* thread = GSThread::Current();
    // Without a current thread, or when its object is no ScriptableObject, the pointer stays null
    // and the caller counts as the null KUID.
    auto* object = thread ? dynamic_cast<ScriptableObject*>(thread->ConcernedObject()) : nullptr;
    return object ? object->GetAssetKUID() : KUID::Null();
}

void GetLibrary(HolvarScriptContext* context, GSStack* stack)
{
    KUID kuid;
    if (!GSOKUID::ReadArg(stack, 1, kuid, false))
        return;
    HolvarScriptLibrary* library = context->GetScriptLibrary(kuid);
    // The library object goes on using its instance, so the pushed value gets a count of its own.
    // An unknown library, or one without an instance, gives 0, for which no count is added.
    const uint64_t instance = library ? library->instance : 0;
    if (instance)
        GSAddReference(instance);
    stack->PushValue(instance);
}

void SystemCall(HolvarScriptContext* context, GSStack* stack)
{
    GSOSecurityToken* token = nullptr;
    Zel::PString request;
    GSOSoup* arguments = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, token, false) || !args.GetString(2, request, false) || !args.GetObject(3, arguments, false))
        return;
    // The calling asset is taken from the running thread, not from an argument, so a script has no
    // parameter in which to name another asset.
    const TagContainer result =
        GSSystemCalls::SystemCall(token, CallerAsset(), request.TextOrEmpty(), arguments->Container());
    stack->PushValue(GSOSoup::MakeScriptSoup(context, result, false));
}

void FindAsset(HolvarScriptContext* context, GSStack* stack)
{
    KUID kuid;
    if (!GSOKUID::ReadArg(stack, 1, kuid, false))
        return;
    // A KUID without an asset is only logged; the 0 is still pushed, so the script gets a null
    // reference rather than no result.
    const uint64_t asset = context->GetScriptAsset(kuid);
    if (!asset)
        VoskLog::LogToCurrent(
            1, CXString::Format("World.FindAsset> did not find %s", kuid.ToDisplayString().Text()).Text());
    stack->PushValue(asset);
}

// Makes a new KUID object with the same value, so the script can hold one apart from its argument.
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
    // The text goes in as an argument to "%s"; used as the format itself, a percent sign in a
    // script's text would be read as a conversion.
    if (GSNativeArgs(stack).GetStringValue(1, text, true))
        GSLog("%s", text.Text());
}

void SetGamePaused(HolvarScriptContext* context, GSStack* stack)
{
    GSGameObject* object = nullptr;
    if (GSNativeArgs(stack).GetObject(1, object, false))
        GSGamePause::Set(context, object, GSNativeArgInt(stack, 2) != 0);
}

void IsGamePaused(HolvarScriptContext* context, GSStack* stack)
{
    stack->PushInt(GSGamePause::IsPaused(context) ? 1 : 0);
}

void Seconds(HolvarScriptContext*, GSStack* stack)
{
    // A float keeps 24 significant bits, so precision falls as the clock grows: near 86400
    // neighbouring values lie 1/128 apart.
    stack->PushFloat(float(KOBApplicationClock()));
}

void Version(HolvarScriptContext*, GSStack* stack)
{
    stack->PushFloat(kHolvarVersion);
}

void Build(HolvarScriptContext*, GSStack* stack)
{
    stack->PushInt(kHolvarBuild);
}

// Uses localtime_r, which fills the caller's own struct instead of a shared buffer. Each call
// reads the clock again, so a script asking for the hour just before 11:00 and the minute just
// after it gets 10 and 0.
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
    stack->PushFloat(NormalizedTimeOf(t.tm_hour, t.tm_min, t.tm_sec));
}

void Year(HolvarScriptContext*, GSStack* stack)
{
    // tm_year counts from 1900: 124 gives 2024.
    stack->PushInt(LocalNow().tm_year + 1900);
}
void Month(HolvarScriptContext*, GSStack* stack)
{
    // tm_mon runs from 0 to 11, so December's 11 becomes 12.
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

// ---- HolvarScriptBase: asset lists ----------------------------------------------

using Bool = KOBFilterElementBool;

// Changes only the ASCII letters A to Z, whatever the locale, so the bytes of multi-byte
// characters pass through untouched. Null gives an empty string.
std::string Lowered(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string Uppered(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// The installed, usable assets of a category text.
void AddAvailable(KOBFilterElementGroup& all, const std::string& categories, bool excludeFaulty)
{
    // The conditions add up: an asset must meet each one added with Add and none added with
    // AddNot.
    all.Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(categories.c_str())));
    all.Add(new Bool(Bool::kLocal));
    all.Add(new Bool(Bool::kLocallyAvailable));
    all.Add(new Bool(Bool::kLocallyEnabled));
    all.Add(new Bool(Bool::kListingPrivilege));
    all.AddNot(new Bool(Bool::kObsolete));
    // GetAssetList with one argument leaves faulty assets out; the form that also takes categories
    // keeps them in.
    if (excludeFaulty)
        all.AddNot(new Bool(Bool::kFaulty));
}

// Builds the script array in the order of the set. The index moves on only when an object was
// obtained, so there are no gaps: if the second of three KUIDs gives none, the first and third
// land at 0 and 1. A failed store ends the loop and the array keeps what it has.
uint64_t AssetArray(HolvarScriptContext* context, const KUIDSet& kuids)
{
    auto* array = new GSArray(context, true);
    int64_t i = 0;
    for (const KUID& kuid : kuids)
        if (const uint64_t asset = context->GetScriptAsset(kuid))
            if (!array->SetReference(i++, asset, false, nullptr))
                break;
    return array->GetInstance();
}

void GetAssetList(HolvarScriptContext* context, GSStack* stack)
{
    Zel::PString kindArg;
    if (!GSNativeArgs(stack).GetString(1, kindArg, true))
        return;
    const std::string kind = Lowered(kindArg.TextOrEmpty());
    const CXString category = KOBLookupKindClass(kind.c_str(), "");
    KUIDSet found;
    // An unknown kind has no category and skips the search. It then logs the zero-assets warning
    // as well, and the script gets an empty array, not null.
    if (category.IsEmpty()) {
        VoskLog::LogToCurrent(
            3, CXString::Format("WorldState::NativeGetAssetList> unhandled asset kind '%s'", kind.c_str()).Text());
    } else {
        KOBFilterElementGroup all;
        AddAvailable(all, category.Text(), true);
        all.FindMatchingAssets(found);
    }
    if (found.begin() == found.end())
        VoskLog::LogToCurrent(
            1, CXString::Format("World.GetAssetList> warning: found zero assets of type '%s'", kind.c_str()).Text());
    stack->PushValue(AssetArray(context, found));
}

void GetAssetListOfCategories(HolvarScriptContext* context, GSStack* stack)
{
    Zel::PString kindArg;
    Zel::PString categoriesArg;
    GSNativeArgs args(stack);
    if (!args.GetString(1, kindArg, true) || !args.GetString(2, categoriesArg, true))
        return;
    const std::string kind = Lowered(kindArg.TextOrEmpty());
    std::string filter = KOBLookupKindClass(kind.c_str(), "").Text();
    const std::string categories = Uppered(categoriesArg.TextOrEmpty());
    size_t start = 0;
    // Appends each category to the kind's class text as ";#" plus the name. With class text "X"
    // and categories "ab;;cd", upper-cased before, the filter becomes "X;#AB;#CD"; the empty piece
    // between the two separators is skipped because end equals start. An unknown kind leaves the
    // filter empty, which skips both this loop and the search.
    while (!filter.empty() && start < categories.size()) {
        size_t end = categories.find_first_of(";|", start);
        if (end == std::string::npos)
            end = categories.size();
        if (end > start)
            filter += ";#" + categories.substr(start, end - start);
        start = end + 1;
    }
    KUIDSet found;
    if (!filter.empty()) {
        KOBFilterElementGroup all;
        AddAvailable(all, filter, false);
        all.FindMatchingAssets(found);
    }
    if (found.begin() == found.end())
        Zel::LogWarning("World.GetAssetList> warning: found zero assets of type '%s'", kind.c_str());
    stack->PushValue(AssetArray(context, found));
}

// Searches the global asset index directly and returns KUID objects, so no Asset objects are made
// for the matches.
void SearchAssets(HolvarScriptContext* context, GSStack* stack)
{
    Zel::PString categoriesArg;
    if (!GSNativeArgs(stack).GetString(1, categoriesArg, true))
        return;
    const bool localOnly = GSNativeArgInt(stack, 2) != 0;
    KUIDSet found;
    KOBFindAssetsByCategory(AssetIndex::Global(), Uppered(categoriesArg.TextOrEmpty()).c_str(), localOnly, found);
    auto* array = new GSArray(context, true);
    int64_t i = 0;
    for (const KUID& kuid : found)
        if (const uint64_t object = GSOKUID::NewReference(context, kuid))
            if (!array->SetReference(i++, object, false, nullptr))
                break;
    stack->PushValue(array->GetInstance());
}

// The maker's own accounts, which the word "belko" stands for.
const int32_t kMakerAuthors[12] = {30501, 30502, 30503, 30504, 30505, 30506, 30507, 30508, 30509, 30510, 30511, 30512};

// Works in two searches. The first finds local assets that are not up to date and match the text;
// these are mapped to their newest known versions, and the second search looks those up. The
// script receives the newer assets, not the outdated ones it has.
void FindUpdatedAssets(HolvarScriptContext* context, GSStack* stack)
{
    Zel::String textArg;
    if (!GSNativeArgs(stack).GetStringValue(1, textArg, true))
        return;
    const std::string text = textArg.Text();
    // "Not obsolete" means here not replaced by an installed asset: the
    // database's obsolete flag counts any known replacement, which every
    // asset with an update has, so it is tested after the search.
    KOBFilterElementGroup first;
    first.Add(new Bool(Bool::kLocal));
    first.AddNot(new Bool(Bool::kUpToDate));
    // An empty text adds no condition, so all outdated local assets are considered.
    if (!text.empty()) {
        auto* any = new KOBFilterElementGroup();
        // Turns this group from "all must match" to "one is enough": a keyword, a category or, if
        // asked for, a maker account.
        any->SetMatchAll(0);
        const std::string words = KOBNormaliseTagList(text.c_str()).Text();
        any->Add(new KOBFilterElementString(KOBFilterElementString::kKeywordList, Zel::PString(words.c_str())));
        any->Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(text.c_str())));
        size_t start = 0;
        while (start < words.size()) {
            size_t end = words.find(';', start);
            if (end == std::string::npos)
                end = words.size();
            // Whole words are compared regardless of case: "Belko" counts, "belkos" does not. The
            // word also stays in the keyword filter above, so assets tagged with it are found too.
            if (Lowered(words.substr(start, end - start).c_str()) == "belko") {
                auto* maker = new KOBFilterElementGroup();
                // Alternatives again, since an asset has to match just one of these author ranges.
                // Each listed account is a range of a single id.
                maker->SetMatchAll(0);
                maker->Add(new KOBFilterElementInt(KOBFilterElementInt::kAuthor, INT32_MIN, -2, 1, 0));
                for (int32_t id : kMakerAuthors)
                    maker->Add(new KOBFilterElementInt(KOBFilterElementInt::kAuthor, id, id, 1, 1));
                any->Add(maker);
            }
            start = end + 1;
        }
        first.Add(any);
    }
    KUIDSet matched;
    first.FindMatchingAssets(matched);
    KUIDSet newest;
    for (const KUID& kuid : matched)
        if (KOBResolveLocalObsoletion(kuid) == kuid)
            newest.Insert(KOBResolveObsoletion(kuid));
    KUIDSet found;
    // With nothing to look up the second search is skipped, and the script gets an empty array.
    if (newest.begin() != newest.end()) {
        KOBFilterElementAssetID ids(KOBFilterElementAssetID::kAssetID, newest);
        ids.FindMatchingAssets(found);
    }
    std::vector<KOBAssetInfo> infos;
    // Fetches the information of all found assets in one call; the loop below tests the status
    // flag on it and builds the script objects from the same records.
    KOBGetAssetInfoForSet(found, infos, -3);
    auto* array = new GSArray(context, true);
    int64_t i = 0;
    for (const KOBAssetInfo& info : infos)
        if ((info.status[1] & KOBAssetInfo::kOnTessary) != 0)
            if (const uint64_t asset = GSOAsset::ScriptAssetFromInfo(context, info))
                if (!array->SetReference(i++, asset, false, nullptr))
                    break;
    stack->PushValue(array->GetInstance());
}

} // namespace

// Adds half a day to the elapsed fraction and wraps. 18:00:00 is 64800 seconds, 0.75 of a day;
// 1.25 wraps to 0.25. 06:00:00 gives 0.75.
float NormalizedTimeOf(int32_t hour, int32_t minute, int32_t second)
{
    float day = float(hour * 3600 + minute * 60 + second) / 86400.0f + 0.5f;
    // Must stay a strict comparison: noon is exactly 1.0 and would otherwise become 0.
    if (day > 1.0f)
        day -= 1.0f;
    return day;
}

ContextNative::ContextNative(const char* signature, Function function)
    : GSNativeFunction("HolvarScriptBase", signature), m_function(function)
{
}

// The functions take a HolvarScriptContext without checking it, so a self whose context is of
// another kind is turned away here with false.
bool ContextNative::Call(GSObjectReference* self, GSStack* stack)
{
    auto* context = dynamic_cast<HolvarScriptContext*>(GSNativeSelfContext(self));
    if (!context)
        return false;
    m_function(context, stack);
    return true;
}

// Both overloads of IssueSecurityToken and of Validate have their own function. The functions read
// arguments by position, so a signature and its function must change together.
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
    m.AddNative(new ContextNative("$void@HolvarScriptBase::SetGamePaused(GameObject,bool)", &SetGamePaused));
    m.AddNative(new ContextNative("$bool@HolvarScriptBase::IsGamePaused()", &IsGamePaused));
    m.AddNative(new ContextNative("$float@HolvarScriptBase::GetSeconds()", &Seconds));
    m.AddNative(new ContextNative("$Soup@HolvarScriptBase::HolvarSystemCall(SecurityToken,string,Soup)", &SystemCall));
    m.AddNative(new ContextNative("$Asset@HolvarScriptBase::FindAsset(KUID)", &FindAsset));
    m.AddNative(new ContextNative("$Library@HolvarScriptBase::GetLibrary(KUID)", &GetLibrary));
    m.AddNative(new ContextNative("$KUID@HolvarScriptBase::CloneKUID(KUID)", &CloneKUID));
    m.AddNative(new ContextNative("$Asset[]@HolvarScriptBase::GetAssetList(string)", &GetAssetList));
    // Shares its script name with the entry above; the parameter list in the signature tells the
    // two apart.
    m.AddNative(new ContextNative("$Asset[]@HolvarScriptBase::GetAssetList(string,string)", &GetAssetListOfCategories));
    m.AddNative(new ContextNative("$KUID[]@HolvarScriptBase::SearchAssets(string,bool)", &SearchAssets));
    m.AddNative(new ContextNative("$Asset[]@HolvarScriptBase::FindUpdatedAssets(string)", &FindUpdatedAssets));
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
