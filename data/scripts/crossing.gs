//
// crossing.gs: a level crossing.
//

include "Buildable.gs"

game class Crossing isclass Buildable
{
  // 0 open, 1 closing, 2 closed, 3 opening.
  public native void SetCrossingState(int state);
  public native int GetCrossingState(void);
  // Automatic crossings close for trains near them and open after.
  public native void SetCrossingAutomatic(bool automatic);
  public native bool GetCrossingAutomatic(void);
  public native bool GetCrossingHasNearbyTrain(void);
};
