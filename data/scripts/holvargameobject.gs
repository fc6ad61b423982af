//
// HolvarGameObject.gs: a game object run by its asset's script class.
//

include "PropertyObject.gs"
include "asset.gs"

game class HolvarGameObject isclass PropertyObject
{
  Asset m_asset;

  // Called once the object exists; an override passes the asset on with
  // inherited(asset).
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }
};
