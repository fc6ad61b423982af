//
// HTMLBuffer.gs: HTML text assembled piece by piece.
//

include "gs.gs"

final class HTMLBuffer isclass GSObject
{
  public native void Clear(void);
  public native bool IsEmpty(void);
  public native string AsString(void);
  // Appends the text unchanged.
  public native void Print(string text);
  // Appends plain text with '&', '<', '>' escaped and line ends as "<br>".
  public native void Escape(string text);
};

static class HTMLBufferStatic
{
  public native HTMLBuffer Construct(void);
};
