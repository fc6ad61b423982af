//
// crossing.gs: a level crossing.
//

include "Buildable.gs"

game class Crossing isclass Buildable
{
};
