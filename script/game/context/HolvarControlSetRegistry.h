#pragma once

class ScriptableObject;

// Where a script context's objects have their control sets kept: the key
// bindings an object's asset names under "controlset", whose keys reach the
// object's script as messages. The world's Interface object, which lies
// above the script layer, is the registry of its context while it lives;
// an object asks it when its script's Init has run and tells it when it
// goes. Used on the context's thread.
class HolvarControlSetRegistry
{
public:
    // Nothing for a null object, one without a spec or "controlset", or one
    // that has a control set already.
    virtual void LoadControlSet(ScriptableObject* object) = 0;
    // The object's control set goes (nothing when it has none).
    virtual void RemoveControlSet(ScriptableObject* object) = 0;

protected:
    ~HolvarControlSetRegistry() = default;
};
