//
// ProductFilter.gs: the products a queue or vehicle accepts.
//

include "gs.gs"

class ProductFilter isclass GSObject
{
};
