/*
 * Builds train entries from vehicles and adds up a train's length from the specs reached through
 * one installed, process-wide provider.
 */
#include "items/VehicleEntry.h"

#include <atomic>

namespace vehicleentry {

std::atomic<VehicleEntrySpecs*> g_specs{nullptr};

} // namespace vehicleentry

VehicleEntry VehicleEntry::FromVehicle(const KUID& asset, const Zel::String& runningNumber, bool reversed)
{
    VehicleEntry entry;
    entry.vehicle = asset;
    entry.name = runningNumber;
    entry.facing = reversed ? 0 : 1;
    return entry;
}

void VehicleEntrySpecs::Install(VehicleEntrySpecs* specs)
{
    vehicleentry::g_specs.store(specs);
}

VehicleEntrySpecs& VehicleEntrySpecs::Get()
{
    // Stands in while nothing is installed: every lookup fails, so GetLength gives 0.
    static VehicleEntrySpecs none;
    VehicleEntrySpecs* specs = vehicleentry::g_specs.load();
    return specs ? *specs : none;
}

float VehicleEntryList::GetLength() const
{
    VehicleEntrySpecs& specs = VehicleEntrySpecs::Get();
    float s = 0.0f;
    bool first = true;
    for (const VehicleEntry& entry : entries) {
        VehicleLengths lengths;
        if (!specs.GetLengths(entry.vehicle, lengths))
            continue;
        s = s + (lengths.back + lengths.front);
        // Cleared only by a found vehicle, so leading entries without a spec add no gap. Two
        // vehicles of 8 + 8 metres with gaps of 0.4 give 16 + 16 + 0.2 = 32.2.
        if (first)
            first = false;
        else
            s = s + lengths.maxCouplerGap * 0.5f;
    }
    return s;
}
