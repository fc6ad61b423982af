#pragma once

#include "objects/ScriptableObject.h"

class MeshObject;

// The script side of a mesh object that runs a script of its own: one that
// no placed object embeds or lends (an FX attachment's child object), whose
// placed owner would otherwise be the script object. It is the script game
// object of its mesh object's spec's class, which must be or derive from
// "MeshObject"; the stages are ScriptableObject's (instance in stage 2,
// routed and Init(Asset) in stage 3, then one update), and after stage 3 the
// mesh object's time updater is registered. A refused class logs one line
// and the object runs no script; its meshes are not affected.
//
// The mesh object owns it and outlives it. World thread only (the world's
// script thread), like the mesh object.
class MeshObjectScript final : public ScriptableObject
{
public:
    static constexpr const char* kScriptClass = "MeshObject";

    // scriptSpec: the asset whose class runs (none: the object's own spec).
    MeshObjectScript(MeshObject& object, HolvarScriptContext* context, SpecReference scriptSpec = SpecReference());
    ~MeshObjectScript() override;

    MeshObject& GetMeshObject() const { return m_object; }
    SpecReference GetSpec() override;
    bool AcceptScriptClass(GSRuntime::GSClass* cls) override;
    void DelayedInitStage3() override;
    // The script hears "Animation-Event" with the event's name as minor,
    // from and to itself; nothing while it is not routed.
    void PostAnimationEvent(const Zel::PString& name);

private:
    MeshObject& m_object;
    SpecReference m_scriptSpec;
};
