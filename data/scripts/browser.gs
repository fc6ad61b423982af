//
// browser.gs: a window of HTML text.
//

include "gs.gs"
include "asset.gs"
include "menu.gs"

// A script's own HTML window. It tells its script ("Browser-URL", address)
// for a followed "live:" link, ("Browser-Closed", "") when the user or the
// system closes it, ("Browser-Resize", "") and ("Browser-Button", kind) for
// an overlay button. CloseWindow sends nothing.
game class Browser isclass GameObject
{
  // Text parameter 0 to 15, filled into the next page file for "$0" to "$F".
  public native void SetParam(int index, string text);
  // A page file of the asset's folder; names leaving the folder raise.
  public native void LoadHTMLFile(Asset asset, string fileName);
  public native void LoadHTMLString(string text);
  public native void LoadHTMLString(Asset asset, string text);
  public native void CloseWindow(void);
  public native void SetCloseEnabled(bool enabled);
  public native void SetScrollEnabled(bool enabled);
  // 1 a window frame, 2 no frame and no mouse, 3 a HUD frame, 4 a slim frame
  // that lets presses through, any other an invisible frame.
  public native void SetWindowStyle(int style);
  // 0 low, 1 middle, 2 high, any other the level itself.
  public native void SetWindowPriority(int priority);
  public native void SetButtonOverlayStyle(int left, int right);
  // The client rectangle, in screen units.
  public native void SetWindowRect(int left, int top, int right, int bottom);
  public native void SetWindowLeft(int left);
  public native void SetWindowRight(int right);
  public native void SetWindowTop(int top);
  public native void SetWindowBottom(int bottom);
  public native int GetWindowLeft(void);
  public native int GetWindowRight(void);
  public native int GetWindowTop(void);
  public native int GetWindowBottom(void);
  public native void SetWindowGrow(int minWidth, int minHeight, int maxWidth, int maxHeight);
  public native void SetWindowVisible(bool visible);
  public native bool GetWindowVisible(void);
  // Remembers the window's place under the asset and name when the user closes it.
  public native void SetRememberPosition(Asset asset, string name);
  public native void SetElementFocus(string element);
  public native void SetElementProperty(string element, string property, string value);
  public native string GetElementProperty(string element, string property);
  public native void SetHolvarText(string element, string text);
  public native void SetElementObjectProperty(string element, string property, object value);
  public native void SetWindowTitle(string title);
  public native void ResetScrollBar(void);
  public native void BringToFront(void);
  public native void Defocus(void);
  public native void PopupMenu(Menu menu);
  public native void ResizeHeightToFit(void);
  public native Asset GetAsset(void);
  public native bool IsWindowMinimised(void);
  public native void MinimiseWindow(string caption, string tooltip);
  public native void RestoreWindow(void);
  public native void AnimateWindowTo(int left, int top, int right, int bottom, float seconds);
  public native void GetAttention(void);
  public native void SetMovableByDraggingBackground(bool movable);
};

// Makes browser windows and helps with their text. The world's script context
// gives the object behind it.
static class BrowserInterface isclass GameObject
{
  // A new window in the world's window system; null without one.
  public native Browser CreateBrowser(void);
  // The text with line ends as "<br>" and "&", "<", ">" escaped.
  public native string Quote(string text);
  // The text with offensive words replaced by "$@!".
  public native string MaskProfanity(string text);
  // Tints the screen while driving: reached over time seconds, at once for 0.
  public native void SetOverlayColor(float red, float green, float blue, float alpha, float time);
};
