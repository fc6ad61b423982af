//
// SecurityToken.gs: rights that issuing game objects grant to assets.
// Tokens are made, re-issued and merged by the game objects' natives.
//

include "gs.gs"

final class SecurityToken isclass GSObject
{
  // Whether an asset the token names is modified locally.
  public native bool IsOwnerLocallyModified(void);
};
