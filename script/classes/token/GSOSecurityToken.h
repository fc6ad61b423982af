#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "text/ZelPString.h"
#include "values/GSObject.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class ScriptableObject;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script SecurityToken: rights that issuing game
// objects grant to assets, by KUID. A token never changes once made; merging
// and re-issuing make new ones. Issuers are held as safe pointers with the
// serial and asset KUID they had when they granted: an issuer that has gone
// grants nothing, and an object made later at the same address is another
// issuer. Used on the script thread of its context.
class GSOSecurityToken : public GSRuntime::GSObject
{
public:
    struct NameLess
    {
        bool operator()(const Zel::PString& a, const Zel::PString& b) const { return a.Compare(b) < 0; }
    };
    using Rights = std::set<Zel::PString, NameLess>;
    using Recipients = std::map<KUID, Rights>;
    struct Issuer
    {
        CXSafePointer<ScriptableObject> object;
        KUID kuid;
        Recipients recipients;
    };

    // issuer -> {recipient -> rights of the script array}.
    GSOSecurityToken(GSRuntime::GSContext* context, ScriptableObject* issuer, const KUID& recipient,
                     uint64_t rightsArray);
    // A deep copy of other's grants.
    GSOSecurityToken(GSRuntime::GSContext* context, const GSOSecurityToken& other);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Empties the set, then adds every string element of the array.
    static void FillRightSet(Rights& rights, uint64_t rightsArray);
    // Whether the live issuer granted the right (exact letter case) to the KUID.
    bool HasRight(const KUID& recipient, ScriptableObject* issuer, const char* right) const;
    // The first live issuer, in serial order, whose asset is the KUID.
    ScriptableObject* FindIssuerByKUID(const KUID& kuid) const;
    bool IsOwnerLocallyModified() const;
    // The first token of the array copied, the later ones merged into it;
    // null without a token.
    static GSOSecurityToken* MergeTokens(GSRuntime::GSContext* context, uint64_t valuesArray);
    static GSOSecurityToken* MergeTokens(GSRuntime::GSContext* context,
                                         const std::vector<const GSOSecurityToken*>& tokens);
    // A copy of token narrowed or extended by the caller for the recipient
    // (see the .cpp); null when the caller may not, or the rights are empty.
    static GSOSecurityToken* ReIssueToken(const GSOSecurityToken& token, ScriptableObject* caller,
                                          const KUID& recipient, uint64_t rightsArray);
    // Instance (one count) or 0, deleting an unbound token.
    static uint64_t Release(GSOSecurityToken* token);

    std::map<uint64_t, Issuer> grants; // by issuer serial

private:
    void NativeIsOwnerLocallyModified(GSRuntime::GSStack* stack);
};
