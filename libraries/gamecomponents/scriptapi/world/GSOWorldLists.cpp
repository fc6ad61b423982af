/*
 * Gives scripts arrays of the world's objects by kind and lets them delete a vehicle. The list
 * natives gather object pointers through the host, filter them where needed, and hand them to one
 * shared routine that builds the script array from their instances. Hidden objects are left out
 * while the driver module runs and kept otherwise. Signals and vehicles come from the host's own
 * collections and make that test in their loops, while the other kinds leave it to the object
 * list.
 */
#include "args/GSNativeArgs.h"
#include "frame/GSORaise.h"
#include "library/GSClass.h"
#include "Objects.h"
#include "objects/MapKindBase.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <vector>

using GSRuntime::GSStack;

namespace GSOWorldListsLocal {

enum class Missing
{
    Skip,      // an object without a script instance is left out
    NullEntry, // it gives a null element
};

// The index moves on just when an element is written, so skipped objects leave no gap. For A, an
// object without an instance, and B, Skip gives [A, B] and NullEntry gives [A, null, B].
void PushObjects(GSRuntime::GSContext* context, GSStack* stack, const std::vector<MapKindBase*>& objects,
                 Missing missing)
{
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    for (MapKindBase* object : objects) {
        if (object->instance)
            array->SetReference(n++, object->instance, true, nullptr);
        else if (missing == Missing::NullEntry)
            array->SetValue(n++, 0);
    }
    stack->PushNewArray(array);
}

// The list's objects of the kind; hidden ones only outside the driver module.
std::vector<MapKindBase*> Enumerate(GSOWorldHost& host, Objects::Kind kind)
{
    Objects* objects = host.GetObjectList();
    // Without an object list the result is an empty vector, so the calling native still pushes an
    // array.
    return objects ? objects->Enumerate(kind, !host.IsDriverModuleRunning()) : std::vector<MapKindBase*>{};
}

} // namespace GSOWorldListsLocal

using GSOWorldListsLocal::Enumerate;
using GSOWorldListsLocal::Missing;
using GSOWorldListsLocal::PushObjects;

void GSOWorld::NativeGetIndustryList(GSStack* stack)
{
    std::vector<MapKindBase*> named;
    for (MapKindBase* object : Enumerate(m_host, Objects::Kind::Industries))
        if (!object->GetDisplayName().empty())
            named.push_back(object);
    PushObjects(context, stack, named, Missing::Skip);
}

void GSOWorld::NativeGetSignalList(GSStack* stack)
{
    const bool driving = m_host.IsDriverModuleRunning();
    std::vector<MapKindBase*> signals;
    for (MapKindBase* signal : m_host.GetSignals()) {
        // Null entries and signals without a script class drop out here, before the class test and
        // the visibility calls below would dereference them.
        const GSRuntime::GSClass* cls = signal ? signal->ScriptClass() : nullptr;
        if (!cls || !cls->IsA("Signal"))
            continue;
        if (driving) {
            // The layer state is worked out on demand. Until the evaluated bit is set, IsHidden
            // would answer from a state not yet computed, so the update has to come first.
            if (!(signal->GetVisibility() & MapKindBase::kVisibilityEvaluated))
                signal->UpdateLayerState();
            if (signal->IsHidden())
                continue;
        }
        signals.push_back(signal);
    }
    PushObjects(context, stack, signals, Missing::Skip);
}

void GSOWorld::NativeGetTrackMarkList(GSStack* stack)
{
    PushObjects(context, stack, Enumerate(m_host, Objects::Kind::TrackMarks), Missing::Skip);
}

void GSOWorld::NativeGetTriggerList(GSStack* stack)
{
    PushObjects(context, stack, Enumerate(m_host, Objects::Kind::Triggers), Missing::Skip);
}

void GSOWorld::NativeGetJunctionList(GSStack* stack)
{
    PushObjects(context, stack, Enumerate(m_host, Objects::Kind::Junctions), Missing::Skip);
}

void GSOWorld::NativeGetCameraTargetList(GSStack* stack)
{
    // Null elements keep the targets at their positions in the enumeration, which the other lists
    // give up by closing the gaps.
    PushObjects(context, stack, Enumerate(m_host, Objects::Kind::CameraTargets), Missing::NullEntry);
}

void GSOWorld::NativeGetVehicleList(GSStack* stack)
{
    const bool driving = m_host.IsDriverModuleRunning();
    std::vector<MapKindBase*> vehicles;
    // Entries are dereferenced without a null test, so this loop relies on CollectVehicles to
    // return real objects.
    for (MapKindBase* vehicle : m_host.CollectVehicles()) {
        if (driving) {
            if (!(vehicle->GetVisibility() & MapKindBase::kVisibilityEvaluated))
                vehicle->UpdateLayerState();
            if (vehicle->IsHidden())
                continue;
        }
        vehicles.push_back(vehicle);
    }
    PushObjects(context, stack, vehicles, Missing::Skip);
}

void GSOWorld::NativeDeleteVehicle(GSStack* stack)
{
    if (!Allowed())
        return;
    MapKindBase* vehicle = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, vehicle, false))
        return;
    // The argument was read as a MapKindBase, which need not be a vehicle, so a refusal by the
    // host is reported to the script as a wrong parameter type.
    if (!m_host.DeleteVehicle(*vehicle))
        GSORaise("incorrect parameter type at parameter 1");
}
