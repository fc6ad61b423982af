//
// Trigger.gs: a trackside object that reports trains passing it.
//

include "Trackside.gs"

game class Trigger isclass Trackside
{
};
