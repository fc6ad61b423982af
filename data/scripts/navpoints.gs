//
// NavPoints.gs: the navigation points of a session.
//

include "gs.gs"

class NavPoints isclass GSObject
{
};
