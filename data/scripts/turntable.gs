//
// turntable.gs: a turntable.
//

include "Buildable.gs"

game class Turntable isclass Buildable
{
};
