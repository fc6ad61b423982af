//
// Industry.gs: a building that consumes and produces goods.
//

include "Buildable.gs"

game class Industry isclass Buildable
{
};
