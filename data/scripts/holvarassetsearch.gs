//
// HolvarAssetSearch.gs: searches of the content database.
//

include "gs.gs"

class HolvarAssetSearch isclass GSObject
{
};

game class AsyncHolvarAssetSearchObject isclass GameObject
{
};
