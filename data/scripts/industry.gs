//
// Industry.gs: a building that consumes and produces goods.
//

include "Buildable.gs"
include "ProductQueue.gs"

game class Industry isclass Buildable
{
  // Every process name, in the order the asset defines them.
  public native string[] GetProcessNameList(void);
  public native bool GetProcessStarted(string process);
  public native bool GetProcessEnabled(string process);
  public native void SetProcessEnabled(string process, bool enabled);
  // Seconds per run, from the next run.
  public native float GetProcessDuration(string process);
  public native void SetProcessDuration(string process, float duration);
  // Empties the inputs and the outputs.
  public native void ClearProcess(string process);
  // The amount of the input (output) taking product from queue, else 0.
  public native int GetProcessInput(string process, ProductQueue queue, Asset product);
  public native int GetProcessOutput(string process, ProductQueue queue, Asset product);
  // A positive amount sets the entry for queue and product, 0 removes it; a
  // missing entry is added.
  public native void SetProcessInput(string process, ProductQueue queue, Asset product, int amount);
  public native void SetProcessOutput(string process, ProductQueue queue, Asset product, int amount);
  // Input (true) or output entry n: its queue, product and amount; null or 0
  // past the last entry.
  public native ProductQueue GetProcessIOQueue(string process, bool isInput, int n);
  public native Asset GetProcessIOProduct(string process, bool isInput, int n);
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
