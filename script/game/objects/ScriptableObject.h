#pragma once

#include "containers/TagContainer.h"
#include "context/GSGameObject.h"
#include "init/DelayedInitClient.h"
#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "spec/SpecReference.h"

class HolvarScriptContext;

// The base of every game object whose behaviour is the script class its
// asset names. It joins its context's delayed initialisation when made:
// stage 2 binds a script instance of the class, stage 3 attaches the object
// to the router, calls the script's Init(Asset) and updates the object once,
// so messages posted during Init are handled at once. A script that fails
// (no class, a failed Init, an Init that did not pass the asset on) sets the
// failed flag, and the object gets no further script calls. Used on the
// world's script thread.
class ScriptableObject : public GSRuntime::GSGameObject, public DelayedInitClient, public CXSafePointerTarget
{
public:
    explicit ScriptableObject(HolvarScriptContext* context);
    ~ScriptableObject() override;

    virtual GSRuntime::GSClass* GetScriptClass();
    virtual bool AcceptScriptClass(GSRuntime::GSClass* cls) { return cls != nullptr; }
    // The object's spec (none here).
    virtual SpecReference GetSpec() { return SpecReference(); }
    virtual void OnAttachedToRouter() {}
    virtual void OnBeforeScriptInit() {}
    virtual void OnAfterScriptInit() {}

    void DelayedInitStage1() override;
    void DelayedInitStage2() override;
    void DelayedInitStage3() override;

    // The spec's KUID, or the null KUID without a spec.
    KUID GetAssetKUID();

    // Stored until Init has run, then handed to the script once (a copy).
    void SetPropertiesSoup(const TagContainer& soup);
    void SendProperties();
    // The script's answer, or "" when the call fails or returns no string.
    Zel::String GetPropertyType(const char* name);
    bool SetPropertyValue(const char* name, const char* value);
    bool SetPropertyValue(const char* name, const char* value, bool listForm);
    bool SetPropertyValue(const char* name, int32_t value);
    bool SetPropertyValue(const char* name, float value);

    bool HasFailed() const { return failedFlag; }
    // A number no other object of the process has had: security tokens name
    // their issuers by it, so an object made later at the same address is
    // another issuer.
    uint64_t GetIssuerSerial() const { return issuerSerial; }
    HolvarScriptContext* GetScriptContext() const { return scriptContext; }

protected:
    void CreateScriptInstance();
    void CallScriptInit();

    HolvarScriptContext* scriptContext;
    bool failedFlag = false;
    const uint64_t issuerSerial;
    bool propertiesPending = false;
    TagContainer pendingProperties;

private:
    bool CanCallScript();
    bool HasScriptMethod(const char* signature);
    uint64_t NewString(const char* text);
};
