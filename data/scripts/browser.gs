//
// browser.gs: a window of HTML text.
//

include "gs.gs"

game class BrowserInterface isclass GameObject
{
};

game class Browser isclass BrowserInterface
{
};
