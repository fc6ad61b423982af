/*
 * Keeps, for each issuing object, the rights it granted to each asset, and answers questions about
 * them. Every grant is filed under the issuer's serial, and lookups compare or test the live
 * pointer stored beside it. Merging and re-issuing start from a copy of an existing token and
 * change only that copy, so the token passed in stays as it was. LoadScriptClasses has to run
 * before tokens are made, because both constructors bind the new object to the class it stored.
 */
#include "token/GSOSecurityToken.h"

#include "context/HolvarScriptContext.h"
#include "objects/ScriptableObject.h"
#include "startup/GSScriptStartup.h"

#include "assetapi/KOBAssetInfo.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <atomic>
#include <iterator>

using namespace GSRuntime;

namespace {

// Null until LoadScriptClasses stores a class; the constructors read it at the moment a token is
// made, so a later reload does not rebind existing tokens.
std::atomic<GSClass*> g_tokenClass{nullptr};

GSArray* ArrayOf(uint64_t reference)
{
    GSObjectReference* owner = GSOwnerOf(reference);
    return owner && owner->kind == GSKindArray ? static_cast<GSArray*>(owner) : nullptr;
}

} // namespace

GSOSecurityToken::GSOSecurityToken(GSContext* ctx, ScriptableObject* issuer, const KUID& recipient,
                                   uint64_t rightsArray)
{
    // Without an issuer the token is still made and bound to its class, but holds no grants.
    if (issuer) {
        Issuer& entry = grants[issuer->GetIssuerSerial()];
        entry.object = issuer;
        entry.kuid = issuer->GetAssetKUID();
        FillRightSet(entry.recipients[recipient], rightsArray);
    }
    SetScriptClass(g_tokenClass.load(), ctx);
}

GSOSecurityToken::GSOSecurityToken(GSContext* ctx, const GSOSecurityToken& other) : grants(other.grants)
{
    SetScriptClass(g_tokenClass.load(), ctx);
}

GSClass* GSOSecurityToken::ScriptClass()
{
    return g_tokenClass.load();
}

bool GSOSecurityToken::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("SecurityToken.gsl", "SecurityToken", cls);
    // Stored whatever the outcome, so the pointer always reflects the latest load and not an
    // earlier one.
    g_tokenClass.store(cls);
    return found;
}

uint64_t GSOSecurityToken::Release(GSOSecurityToken* token)
{
    if (!token)
        return 0;
    // A token with no script instance has no one else to delete it, so it goes here and the caller
    // must not touch it again.
    if (!token->instance) {
        delete token;
        return 0;
    }
    return token->instance;
}

void GSOSecurityToken::FillRightSet(Rights& rights, uint64_t rightsArray)
{
    rights.clear();
    GSArray* array = ArrayOf(rightsArray);
    if (!array)
        return;
    for (int32_t i = 0; i < array->length; ++i) {
        GSObjectReference* element = GSOwnerOf(array->items[i]);
        // Elements that are not strings are skipped, and repeated names collapse in the set: ["a",
        // 5, "a"] gives one right.
        if (element && element->kind == GSKindString)
            rights.insert(Zel::PString(static_cast<GSString*>(element)->text.Text()));
    }
}

bool GSOSecurityToken::HasRight(const KUID& recipient, ScriptableObject* issuer, const char* right) const
{
    if (recipient.IsNull() || !issuer || !right || !*right)
        return false;
    auto entry = grants.find(issuer->GetIssuerSerial());
    // The serial finds the entry, then the live pointer must be this very object; an entry whose
    // issuer has gone never matches.
    if (entry == grants.end() || entry->second.object.Get() != issuer)
        return false;
    auto rights = entry->second.recipients.find(recipient);
    return rights != entry->second.recipients.end() && rights->second.count(Zel::PString(right)) != 0;
}

ScriptableObject* GSOSecurityToken::FindIssuerByKUID(const KUID& kuid) const
{
    for (const auto& entry : grants) {
        ScriptableObject* issuer = entry.second.object.Get();
        if (issuer && entry.second.kuid == kuid)
            return issuer;
    }
    return nullptr;
}

bool GSOSecurityToken::IsOwnerLocallyModified() const
{
    // Tests the recipients of every entry, not the issuers, and does not ask whether an issuer is
    // still alive.
    for (const auto& entry : grants)
        for (const auto& recipient : entry.second.recipients)
            if (KOBIsAssetLocallyModified(recipient.first))
                return true;
    return false;
}

GSOSecurityToken* GSOSecurityToken::MergeTokens(GSContext* ctx, uint64_t valuesArray)
{
    GSArray* array = ArrayOf(valuesArray);
    std::vector<const GSOSecurityToken*> tokens;
    // The array test sits in the loop condition, so a value that is no array gives an empty list
    // and then a null result.
    for (int32_t i = 0; array && i < array->length; ++i)
        if (auto* token = dynamic_cast<GSOSecurityToken*>(GSOwnerOf(array->items[i])))
            tokens.push_back(token);
    return MergeTokens(ctx, tokens);
}

GSOSecurityToken* GSOSecurityToken::MergeTokens(GSContext* ctx, const std::vector<const GSOSecurityToken*>& tokens)
{
    GSOSecurityToken* merged = nullptr;
    for (const GSOSecurityToken* token : tokens) {
        if (!token)
            continue;
        if (!merged) {
            // The first token is copied even if it is the only one, so the result is always a new
            // object.
            merged = new GSOSecurityToken(ctx, *token);
            continue;
        }
        for (const auto& entry : token->grants) {
            auto mine = merged->grants.find(entry.first);
            // An issuer not seen yet is taken over whole; for a known one the rights are united
            // per recipient: {read} and {write} give {read, write}.
            if (mine == merged->grants.end()) {
                merged->grants.insert(entry);
                continue;
            }
            for (const auto& recipient : entry.second.recipients)
                mine->second.recipients[recipient.first].insert(recipient.second.begin(), recipient.second.end());
        }
    }
    return merged;
}

GSOSecurityToken* GSOSecurityToken::ReIssueToken(const GSOSecurityToken& token, ScriptableObject* caller,
                                                 const KUID& recipient, uint64_t rightsArray)
{
    Rights wanted;
    FillRightSet(wanted, rightsArray);
    if (wanted.empty() || !caller)
        return nullptr;
    const KUID callerKUID = caller->GetAssetKUID();
    const uint64_t callerSerial = caller->GetIssuerSerial();
    bool delegated = false;
    bool callerIsIssuer = false;
    Rights granted;
    for (const auto& entry : token.grants) {
        if (!entry.second.object.Get())
            continue; // an issuer that has gone grants nothing
        auto own = entry.second.recipients.find(callerKUID);
        // The first live issuer, in serial order, that gave the caller this right decides alone,
        // and the loop stops there. The caller can pass on only what that issuer gave it: holding
        // {duplicate-token, read} and asking for {read, write} grants {read}.
        if (own != entry.second.recipients.end() && own->second.count(Zel::PString("duplicate-token"))) {
            delegated = true;
            for (const Zel::PString& right : wanted)
                if (own->second.count(right))
                    granted.insert(right);
        }
        if (entry.first == callerSerial)
            callerIsIssuer = true;
        if (delegated)
            break;
    }
    if (!delegated && !callerIsIssuer) {
        Zel::LogWarning("GSOSecurityToken::ReIssueToken> Unauthorised attempt made to re-issue security token (%s)",
                        callerKUID.ToString().TextOrEmpty());
        return nullptr;
    }
    auto* fresh = new GSOSecurityToken(
        caller->GetScriptContext() ? static_cast<GSContext*>(caller->GetScriptContext()) : token.context, token);
    // Reached without delegation only when the caller is itself a live issuer in the token, which
    // may grant everything it asks for.
    if (!delegated)
        granted = wanted;
    // The issuer's own grant to the new recipient, replacing any it made before.
    Issuer& entry = fresh->grants[callerSerial];
    entry.object = caller;
    entry.kuid = callerKUID;
    // Drops the caller's grants to all other recipients too, while the entries of other issuers
    // stay as copied.
    entry.recipients.clear();
    entry.recipients[recipient] = granted;
    return fresh;
}

void GSOSecurityToken::NativeIsOwnerLocallyModified(GSStack* stack)
{
    stack->PushInt(IsOwnerLocallyModified() ? 1 : 0);
}

void GSOSecurityToken::RegisterNatives()
{
    GSMachine::Get().AddNative(
        new GSCPPNativeFunction<GSOSecurityToken>("SecurityToken", "$bool@SecurityToken::IsOwnerLocallyModified()",
                                                  &GSOSecurityToken::NativeIsOwnerLocallyModified));
}
