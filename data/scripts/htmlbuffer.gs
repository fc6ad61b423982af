//
// HTMLBuffer.gs: HTML text assembled piece by piece.
//

include "gs.gs"

final class HTMLBuffer isclass GSObject
{
};
