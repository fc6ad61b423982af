//
// onlineaccess.gs: messages to and from the same asset of other players
// online, and small data soups kept locally.
//

include "onlinegroup.gs"

// Posts "OnlineAccess", "StatusChange" and "ReceiveMessage" to itself.
game class OnlineAccess isclass GameObject
{
  public native void Connect(void);
  // 1 offline, 6 connecting, 7 online; other codes for failures.
  public native int GetStatus(void);
  public native void Disconnect(void);
  public native string GetUsername(void);
  public native int GetLocalData(string name, Soup data);
  public native int SetLocalData(string name, Soup data);
  // 4 when posting faster than about one a second.
  public native int PostMessage(string user, Soup message);
  // 0 with a message; 1, or 6 while online, without.
  public native int CollectMessage(string user, Soup message);
  public native OnlineGroup CreateGroup(int modeFlags);
  public native OnlineGroup OpenGroup(string cookie, int modeFlags);
  public native int PostOfflineMessage(Soup message);
  public native int CollectOfflineMessage(Soup message);
};
