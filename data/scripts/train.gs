//
// train.gs: a consist of vehicles.
//

include "gs.gs"
include "permit.gs"

game class Train isclass GameObject
{
  public define int AUTOPILOT_MODE_MANUAL = 1;
  public define int AUTOPILOT_MODE_AUTOPILOT = 2;
  public define int AUTOPILOT_MODE_SHARED = 3;
  public define int AUTOPILOT_MODE_MANUAL_SIMPLE = 4;
  public define int TAILLIGHT_STATE_AUTOMATIC = 0;
  public define int TAILLIGHT_STATE_OFF = 1;
  public define int TAILLIGHT_STATE_ON = 2;
  public define int CLASSIFICATION_NONE = 0;
  public define int CLASSIFICATION_EXTRA = 1;
  public define int CLASSIFICATION_SPECIAL = 2;

  // The natives that take or give vehicles, drivers, map objects, tracks and
  // junctions are registered but not declared here: the files of those
  // classes build on this one, and a class cannot name one built on it.
  public native string GetTrainDisplayName(void);
  public native void ShowInConsistMenu(bool show);
  public native void SetCouplingMask(int mask);
  public native void SetDecouplingMask(int mask);
  public native void Turnaround(void);
  public native void Derail(void);
  public native void EnablePhysics(bool enabled);

  // Driving: 1 manual, 2 autopilot, 3 shared, 4 manual with the simple physics.
  public native void SetAutopilotMode(int mode);
  public native int GetAutopilotMode(void);
  public native int GetPhysicsModel(void);
  public native bool GetAllowsUserControl(void);
  public native bool IsOwningClient(void);
  public native void SetDCCThrottle(float throttle);
  public native float GetDCCThrottle(void);
  public native void SetManualThrottle(int notch);
  public native void StopTrainGently(void);
  public native void SetReverser(int reverser);
  public native int GetReverser(void);
  public native void SetTrainBrakes(float setting);
  public native float GetTrainBrakes(void);
  public native void SetDynamicBrakeMode(int mode);
  public native void SetBail(void);
  public native float GetAITrainMaxSpeed(void);
  public native bool GetBrakeLightOn(void);

  // Motion (m/s).
  public native float GetTrainVelocity(void);
  public native float GetVelocity(void);
  public native float GetSmoothedVelocity(void);
  public native void AddVelocity(float velocity);
  public native void SetVelocity(float velocity);
  public native bool IsStopped(void);
  public native bool HasMoved(void);

  // Limits (m/s) and their monitors.
  public native float GetSpeedLimit(void);
  public native void SetAdvisoryLimit(float limit);
  public native void SetAdvisoryLimit2(float limit);
  public native float GetAdvisoryLimit(void);
  public native float GetAdvisoryLimit2(void);
  public native void MarkAdvisoryLimit(void);
  public native void RevertAdvisoryLimit(void);
  public native void SetFloatingLimit(float offset, bool enabled);
  public native void SetTrainLimitMonitorLinear(GameObject target, string major, float speed, float accelerationY, float accelerationX, float jerk);
  public native void ClearTrainLimitMonitor(GameObject target, string major);

  // The track around the train.
  public native bool TestTrackPermit(Permit permit, bool inside);
  public native Train GetAutopilotStopTrain(void);
  public native void SetAutopilotTargetMinimumSpeed(float speed);
  public native void SetAutopilotTargetMinimumDistance(float distance);
  public native bool GetAutopilotTargetSlowing(void);
  public native void SetTrainPriorityNumber(int priority);
  public native int GetTrainPriorityNumber(void);

  // Lights, horn, bell and pantographs.
  public native void SetHeadlightState(bool state);
  public native bool GetHeadlightState(void);
  public native bool HasLights(void);
  public native bool IsTailLightLit(void);
  public native void SetTailLightState(int state);
  public native void SetDitchlightState(bool state);
  public native bool GetDitchlightState(void);
  public native bool HasDitchlight(void);
  public native void SetInteriorLightState(bool state);
  public native void SetHighbeamState(bool state);
  public native bool GetHighbeamState(void);
  public native void SetPantographState(int state);
  public native bool HasPantographs(void);
  public native int GetPantographState(void);
  public native void SoundHorn(void);
  public native bool HasHorn(void);
  public native void SetBellState(bool state);
  public native bool HasBell(void);
  public native bool GetBellState(void);
  public native int GetClassificationSignal(void);
  public native void SetClassificationSignal(int signal);

  // Called by the program.
  public void Init(void) { }
  public bool IsBusy(void) { return false; }
  public bool HasTimetable(void) { return false; }
};
