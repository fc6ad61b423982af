//
// cabin.gs: a cab and its controls.
//

include "gs.gs"

class CabinControl isclass GSObject
{
};

game class Cabin isclass GameObject
{
};
