//
// onlinegroup.gs: a group of players online. Posts "OnlineGroup",
// "StatusChange", "UsersChange" and "ReceiveMessage", and
// "OnlineGroup.UserAdded", "OnlineGroup.UserRemoved" and
// "OnlineGroup.UserStatus" with the user's name, to itself.
//

include "soup.gs"

game class OnlineGroup isclass GameObject
{
  public native void Connect(void);
  // 0 not connected, 1 request sent, 2 joined, 3 detached.
  public native int GetStatus(void);
  public native void Disconnect(void);
  public native string GetOnlineGroupCookie(void);
  public native void AddUser(string user);
  public native void RemoveUser(string user);
  public native int CountUsers(void);
  public native string GetIndexedUser(int index);
  public native int FindUser(string user);
  public native int GetUserStatus(int index);
  public native int PostMessage(Soup message);
  public native int CollectMessage(string user, Soup message);
  public native void SetModeFlags(int a, int b);
  public native void SetUserModeFlags(string user, int a, int b);
  public native int GetUserModeFlags(string user);
};
