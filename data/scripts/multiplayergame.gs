//
// MultiplayerGame.gs: the game shared with other players. A session manager
// script starts and ends the session, follows its players' loading and
// exchanges gameplay messages with the other players' scripts.
//
// The game posts ("MultiplayerGame", "ConnectionEstablished"),
// ("MultiplayerGame", "ClientLoading"), ("MultiplayerGame", "ClientReady"),
// ("MultiplayerGame", "ClientFailure") and ("MultiplayerGame", "ServerLost")
// to the session's OnlineGroup; a gameplay message arrives as a script
// message whose soup holds "__sender", the sending player's name.
//

include "gs.gs"
include "soup.gs"
include "securitytoken.gs"
include "onlineaccess.gs"
include "onlinegroup.gs"

static class MultiplayerGame
{
  // Starts a session when none runs and the token grants
  // "MultiplayerGame.Admin": as the host when serverName is the local
  // player, else as a client of that host (then participate must be true).
  public native bool Init(SecurityToken token, string serverName, bool participate, OnlineAccess access, OnlineGroup group);
  public native void End(SecurityToken token);
  public native bool IsActive(void);
  public native string GetGameChatChannel(void);

  // The local player's loading; the named forms answer on the host only.
  public native bool IsLoadingClient(void);
  public native bool IsLoadingClient(string player);
  public native float GetClientLoadProgress(void);
  public native float GetClientLoadProgress(string player);

  // A playing host is also a client.
  public native bool IsClient(void);
  public native bool IsServer(void);

  // Tags whose names begin with "__" never leave this machine. The soup may
  // be null.
  public native void SendGameplayMessageToClient(string player, string major, string minor, Soup data);
  public native void SendGameplayMessageToServer(string major, string minor, Soup data);
  public native void BroadcastGameplayMessage(string major, string minor, Soup data);

  // Whole milliseconds; -1000 until the session's first ping is answered.
  public native int GetClientToServerLatency(void);

  public native bool GetAllowDriverOrderListReplication(void);
  public native void SetAllowDriverOrderListReplication(bool allow);
};
