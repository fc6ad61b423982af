//
// PropertyObject.gs: a game object whose properties the editors show and set.
//

include "Soup.gs"
include "browser.gs"

game class PropertyObject isclass GameObject
{
  // The object's saved properties, handed over once after Init.
  public void SetProperties(Soup soup) { }
  public Soup GetProperties(void) { return null; }

  // The kind of an editable property: "link", "int", "float", "string" ...
  public string GetPropertyType(string propertyID) { return "null"; }
  public string GetPropertyName(string propertyID) { return ""; }
  public string GetPropertyDescription(string propertyID) { return ""; }
  public void SetPropertyValue(string propertyID, string value) { }
  public void SetPropertyValue(string propertyID, string value, int index) { }
  public void SetPropertyValue(string propertyID, int value) { }
  public void SetPropertyValue(string propertyID, float value) { }
  // The property page's: the value as text, a list property's choices, a
  // "link" property followed, and the page built into the given browser.
  public string GetPropertyValue(string propertyID) { return ""; }
  public string[] GetPropertyElementList(string propertyID) { return new string[0]; }
  public void LinkPropertyValue(string propertyID) { }
  public void PropertyBrowserRefresh(Browser browser) { }
};
