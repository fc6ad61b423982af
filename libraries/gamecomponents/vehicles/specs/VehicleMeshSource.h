#pragma once

#include <memory>

class MOVehicleAssetSpec;
class VehicleMeshPoints;
class W2WorldState;

// The vehicle mesh that the traincar data is derived from: the "default"
// mesh (else the first) of the table its vehicles are drawn from
// (MOVehicleAssetSpec::MeshConfig). The mesh is loaded through the mesh
// resources; its first level of detail gives the attachment points and the
// resource its bounds. Null when the mesh cannot be opened or loaded.
std::unique_ptr<VehicleMeshPoints> LoadVehicleMeshPoints(MOVehicleAssetSpec& spec, W2WorldState* world);

// Start-up: the vehicle specs' precache reads their meshes through
// LoadVehicleMeshPoints.
void InstallVehicleMeshSource();
