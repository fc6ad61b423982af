//
// Locomotive.gs: a vehicle with its own traction.
//

include "Vehicle.gs"

game class Locomotive isclass Vehicle
{
  // The engine's named settings; an unknown name raises an exception.
  public native float GetEngineSetting(string name);
  public native void SetEngineSetting(string name, float value);
  public native void SetCompressorEfficiency(float efficiency);
  public native void SetBrokenThrottle(bool broken);
  public native void SetBrokenReverser(bool broken);
  // An engine without a driver coasts.
  public native void SetHasDriver(bool hasDriver);
};
