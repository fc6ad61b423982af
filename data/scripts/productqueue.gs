//
// ProductQueue.gs: a queue of products in an industry or vehicle.
//

include "gs.gs"

game class ProductQueue isclass GameObject
{
};
