//
// Vehicle.gs: a rail vehicle.
//

include "MeshObject.gs"
include "asset.gs"
include "bogey.gs"
include "buildable.gs"
include "productfilter.gs"
include "trackmark.gs"
include "train.gs"

game class Vehicle isclass MeshObject
{
  // Motion, mass and train.
  public native float GetMass(void);
  public native float GetLength(void);
  // m/s along the vehicle.
  public native float GetVelocity(void);
  // Per cent.
  public native float GetTrackGradient(void);
  public native Train GetMyTrain(void);
  // Called when the vehicle leaves oldTrain for newTrain (either may be null).
  public void NotifyTrainChanged(Train oldTrain, Train newTrain) { }
  public native bool GetDirectionRelativeToTrain(void);
  public native bool IsDerailed(void);
  public native bool IsInTunnel(void);
  public native bool IsOnBridge(void);
  // 0 off the named track, +1 along its direction, -1 against it.
  public native int GetRelationToTrack(Buildable scenery, string trackName);
  // 0 no engine, 1 engine, 2 steam engine.
  public native int GetEngineType(void);
  public native int GetVehicleTypeFlags(void);
  public native Bogey[] GetBogeyList(void);

  // Coupling: ends are 1 (front) and 2 (back).
  public native bool Couple(Vehicle other);
  public native void Uncouple(Vehicle other);
  public native void Uncouple(int end);
  public native int GetCouplingDirection(Vehicle other);
  public native float GetCouplingStress(Vehicle other);
  public native void SetCouplingMask(int mask);
  public native void SetDecouplingMask(int mask);
  public native void SetCouplerBreakageEnabled(bool enabled);
  public native bool GetCouplerBreakageEnabled(void);
  public native void RepairCoupler(bool front);
  public native float GetMaximumCouplerCompressionStress(void);
  public native void SetMaximumCouplerCompressionStress(float stress);
  public native float GetMaximumCouplerExpansionStress(void);
  public native void SetMaximumCouplerExpansionStress(float stress);
  public native float GetMaximumCoupleVelocity(void);
  public native void SetMaximumCoupleVelocity(float velocity);
  public native float GetDefaultMaximumCouplerExpansionStress(void);
  public native float GetDefaultMaximumCouplerCompressionStress(void);
  public native float GetDefaultMaximumCoupleVelocity(void);

  // Placing and turning.
  public native bool Reposition(TrackMark mark, bool facing);
  public native bool Reposition(Train train, int vehicle, int direction);
  public native bool Reposition(Vehicle vehicle, int end, int direction);
  public native bool Reverse(void);

  // Brakes, traction and wheels.
  public native float GetBrakePipePressure(void);
  public native float GetBrakeCylinderPressure(void);
  public native float GetAuxReservoirPressure(void);
  public native void SetBrakePipeEfficiency(float efficiency);
  public native void SetBrokenBrakes(bool broken);
  public native void SetHandBrake(bool applied);
  public native float GetMaximumTractiveEffort(void);
  public native void SetMaximumTractiveEffort(float effort);
  public native float GetDefaultMaximumTractiveEffort(void);
  public native float GetTractionMultiplier(void);
  public native void SetTractionMultiplier(float multiplier);
  public native float GetSandingTractionMultiplier(void);
  public native void SetSandingTractionMultiplier(float multiplier);
  public native float GetWheelslipTractionMultiplier(void);
  public native void SetWheelslipTractionMultiplier(float multiplier);
  public native float GetWheelslipMomentumMultiplier(void);
  public native void SetWheelslipMomentumMultiplier(float multiplier);

  // Engine settings and parameters.
  public native float GetEngineParam(string name);
  public native Asset GetEngineAsset(void);
  public native Asset GetDefaultEngineAsset(void);
  public native void SetEngineAsset(Asset engine);
  public native bool GetAutomaticFiremanState(void);
  public native void SetAutomaticFiremanState(bool automatic);
  public native bool GetDrainCocks(void);
  public native void SetDrainCocks(bool open);
  public native void ToggleDrainCocks(void);

  // Cabin sway and body motion.
  public native float GetCabinSwayAmount(void);
  public native void SetCabinSwayAmount(float amount);
  public native float GetDefaultCabinSwayAmount(void);
  public native void SetPitchBasedOnSpeed(float amount);
  public native void SetPitchBasedOnTrack(bool enabled);
  public native void SetRollBasedOnTrack(float amount);

  // Distances (m).
  public native float GetOdometerDistance(void);
  public native void SetOdometerDistance(float distance);
  public native float GetTripMeterDistance(void);
  public native void SetTripMeterDistance(float distance);

  // Running numbers.
  public native string GetRunningNumber(void);
  public native void SetRunningNumber(string number);
  public native bool HasAutomaticRunningNumber(void);
  public native bool HasRandomAutomaticRunningNumberSupport(void);
  public native void SetRandomAutomaticRunningNumber(void);

  // Lights and bell.
  public native void SetHeadlightColor(float red, float green, float blue);
  public native bool GetHighBeams(void);
  public native void SetHighBeams(bool lit);
  public native bool GetIsDitchFlashing(void);
  public native void SetIsDitchFlashing(bool flashing);
  public native bool HasInteriorLight(void);
  public native bool GetInteriorLightState(void);
  public native void SetInteriorLightState(bool lit);
  public native bool HasBell(void);
  public native bool GetBellState(void);
  public native void SetBellState(bool ringing);

  // Loads.
  public native ProductFilter GetProductRestriction(void);
  public native void SetProductRestrictionFilter(ProductFilter filter);
  public native bool HasLoadedThisStop(void);
  public native void SetHasLoadedThisStop(bool loaded);
  public native bool HasUnloadedThisStop(void);
  public native void SetHasUnloadedThisStop(bool unloaded);
};
