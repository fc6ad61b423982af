//
// Constructors.gs: how scripts make their own soups and KUID lists.
//

include "KUIDList.gs"
include "Soup.gs"
include "Image.gs"

class ConstructorsBase
{
  public native Soup NewSoup(void);
  public native KUIDList NewKUIDList(void);
  // No image is ever made: the script receives null.
  public native Image NewImage(void);
};

static class Constructors isclass ConstructorsBase
{
};
