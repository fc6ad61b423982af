//
// turntable.gs: a turntable.
//

include "Buildable.gs"

game class Turntable isclass Buildable
{
  public native bool IsMoving(void);
  // The stop it rests at or moves to.
  public native int GetStopPosition(void);
  public native void MoveToNextStop(void);
  public native void MoveToPrevStop(void);
  // By the shorter way.
  public native void MoveToStop(int stop);
  public native bool CanMoveToNextStop(void);
  public native bool CanMoveToPrevStop(void);
};
