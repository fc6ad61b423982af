//
// Image.gs: a small raster canvas.
//

include "Soup.gs"

final class Image isclass GSObject
{
};
