//
// Signal.gs: a trackside signal.
//

include "Trackside.gs"

game class Signal isclass Trackside
{
};
