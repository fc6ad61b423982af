//
// train.gs: a consist of vehicles.
//

include "gs.gs"

game class Train isclass GameObject
{
};
