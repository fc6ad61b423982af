//
// Buildable.gs: a scenery object that can be built and animated.
//

include "SceneryWithTrack.gs"

game class Buildable isclass SceneryWithTrack
{
  // 0 not started, 1 building, 2 complete.
  public native int GetBuildingState(void);
  // 0 to 1.
  public native float GetBuildingProgress(void);
  public native void SetBuildingState(int state);
  public native void SetBuildingProgress(float progress);
  // Only a running build pauses.
  public native void SetBuildingPaused(bool paused);
  // False once a build is started; true when there was none to start.
  public native bool StartBuild(void);
  // True when a running build was cancelled.
  public native bool CancelBuild(void);
  // Whether the driver's menu offers to start or cancel.
  public native void EnableUserStartBuild(bool enable);
  public native void EnableUserCancelBuild(bool enable);
};
