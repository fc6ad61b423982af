//
// HolvarGameObject.gs: a game object run by its asset's script class.
//

include "PropertyObject.gs"
include "asset.gs"
include "securitytoken.gs"

game class HolvarGameObject isclass PropertyObject
{
  Asset m_asset;

  // Called once the object exists; an override passes the asset on with
  // inherited(asset).
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }

  // Grants the rights to the asset; the token names this object as issuer.
  public native SecurityToken IssueSecurityToken(KUID recipient, string[] rights);
  // A copy of the token with this object's grant to the recipient: allowed
  // to an issuer of the token and to an asset granted "duplicate-token".
  public native SecurityToken IssueSecurityToken(SecurityToken token, KUID recipient, string[] rights);
  public native SecurityToken MergeSecurityTokens(SecurityToken[] tokens);
  // Whether the issuer granted the right to this object's asset.
  public native bool Validate(SecurityToken token, HolvarGameObject issuer, string right);
  public native bool Validate(SecurityToken token, KUID issuer, string right);
};
