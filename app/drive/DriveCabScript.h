#pragma once

#include "kuid/KUID.h"
#include "objects/ScriptableObject.h"
#include "spec/SpecReference.h"

#include <memory>

class W2WorldState;

namespace drive {

// The script object of the cab interior the driver looks through, in the
// drive's world: the interior asset's script class bound and initialised
// with the asset (a cab whose asset names none has no script), and the
// control set the asset names under "controlset" loaded into the world's
// Interface object, so that the keys the driving module passes in its
// contexts reach the cab's script as ("ControlSet", event) messages from
// and to the cab's own node. The control set goes with the object.
//
// World thread only (its script context's); no lock.
class DriveCabScript final : public ScriptableObject
{
public:
    // The object of the interior asset in the world's script context; null
    // when the world runs no scripts or the asset is no installed interior.
    static std::unique_ptr<DriveCabScript> Make(W2WorldState& world, const KUID& interior);
    ~DriveCabScript() override;
    DriveCabScript(const DriveCabScript&) = delete;
    DriveCabScript& operator=(const DriveCabScript&) = delete;

    SpecReference GetSpec() override { return m_spec; }

private:
    DriveCabScript(HolvarScriptContext* context, SpecReference spec);

    SpecReference m_spec;
};

} // namespace drive
