//
// camerasettings.gs: the settings window's page "Camera Settings". How the
// cameras look and turn: the field of view and how far a move of the pointer
// turns a camera. The values are the library's properties: its page shows
// and sets them, and the settings window puts them back on Cancel.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class CameraSettings isclass Library
{
  float m_fieldOfView;
  float m_pointerSensitivity;

  public void Init(Asset asset)
  {
    inherited(asset);
    m_fieldOfView = 60.0;
    m_pointerSensitivity = 1.0;
  }

  // The value in steps of 1/scale (1, 10 or 100), without trailing noise.
  string Decimal(float value, int scale)
  {
    int steps = (int)(value * scale + 0.5);
    string text = "" + (steps / scale);
    if (scale == 1)
      return text;
    string digits = "" + (steps % scale + scale);
    return text + "." + digits[1, ];
  }

  float Clamp(float value, float low, float high)
  {
    if (value < low)
      return low;
    if (value > high)
      return high;
    return value;
  }

  public void SetProperties(Soup soup)
  {
    if (!soup)
      return;
    m_fieldOfView = soup.GetNamedTagAsFloat("field-of-view", m_fieldOfView);
    m_pointerSensitivity = soup.GetNamedTagAsFloat("pointer-sensitivity", m_pointerSensitivity);
  }

  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    soup.SetNamedTag("field-of-view", m_fieldOfView);
    soup.SetNamedTag("pointer-sensitivity", m_pointerSensitivity);
    return soup;
  }

  public string GetPropertyType(string id)
  {
    if (id == "field-of-view")
      return "float, 30, 110, 1";
    if (id == "pointer-sensitivity")
      return "float, 0.1, 5, 0.1";
    return "null";
  }

  public string GetPropertyName(string id)
  {
    if (id == "field-of-view")
      return "Field of view";
    if (id == "pointer-sensitivity")
      return "Pointer sensitivity";
    return "";
  }

  public string GetPropertyDescription(string id)
  {
    if (id == "field-of-view")
      return "The camera's view across the screen, in degrees.";
    if (id == "pointer-sensitivity")
      return "How far a camera turns for a move of the pointer.";
    return "";
  }

  public string GetPropertyValue(string id)
  {
    if (id == "field-of-view")
      return Decimal(m_fieldOfView, 1);
    if (id == "pointer-sensitivity")
      return Decimal(m_pointerSensitivity, 10);
    return "";
  }

  public void SetPropertyValue(string id, float value)
  {
    if (id == "field-of-view")
      m_fieldOfView = Clamp(value, 30.0, 110.0);
    else if (id == "pointer-sensitivity")
      m_pointerSensitivity = Clamp(value, 0.1, 5.0);
  }

  string Row(string id)
  {
    return "<tr><td>" + GetPropertyName(id) + ":</td><td><a href='live://property/" + id + "'>"
      + GetPropertyValue(id) + "</a></td></tr>";
  }

  public string GetPageHTML(void)
  {
    return "<html><body><table>" + Row("field-of-view") + Row("pointer-sensitivity") + "</table></body></html>";
  }

  public void PropertyBrowserRefresh(Browser browser)
  {
    browser.LoadHTMLString(GetPageHTML());
  }

};
