//
// Industry.gs: a building that consumes and produces goods.
//

include "Buildable.gs"

game class Industry isclass Buildable
{
  public native bool GetProcessStarted(string process);
  public native bool GetProcessEnabled(string process);
  public native void SetProcessEnabled(string process, bool enabled);
  // Seconds per run, from the next run.
  public native float GetProcessDuration(string process);
  public native void SetProcessDuration(string process, float duration);
  // Empties the inputs and the outputs.
  public native void ClearProcess(string process);
  // The amount of input (true) or output entry n.
  public native int GetProcessIOAmount(string process, bool isInput, int n);
  // The run protocol: the engine offers a run (NotifyProcessStarted), the
  // script takes the inputs and runs it or gives up; the engine ends it
  // (NotifyProcessFinished), the script adds the outputs and finishes.
  public native void PerformProcessStarted(string process);
  public native void PerformProcessCancelled(string process);
  public native void PerformProcessFinished(string process);
  public native bool PerformProcessInput(string process);
  public native void PerformProcessOutput(string process);

  public void NotifyProcessStarted(string process)
  {
    if (PerformProcessInput(process))
      PerformProcessStarted(process);
    else
      PerformProcessCancelled(process);
  }

  public void NotifyProcessFinished(string process)
  {
    PerformProcessOutput(process);
    PerformProcessFinished(process);
  }
};
