//
// displaysettings.gs: the settings window's page "Display Settings". How the
// interface is drawn over the world: the size of the driving display and how
// far away the names of objects show. The values are the library's
// properties: its page shows and sets them, and the settings window puts
// them back on Cancel.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class DisplaySettings isclass Library
{
  float m_hudScale;
  int m_labelDistance;

  public void Init(Asset asset)
  {
    inherited(asset);
    m_hudScale = 1.0;
    m_labelDistance = 1000;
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

  int ClampInt(int value, int low, int high)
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
    m_hudScale = soup.GetNamedTagAsFloat("hud-scale", m_hudScale);
    m_labelDistance = soup.GetNamedTagAsInt("label-distance", m_labelDistance);
  }

  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    soup.SetNamedTag("hud-scale", m_hudScale);
    soup.SetNamedTag("label-distance", m_labelDistance);
    return soup;
  }

  public string GetPropertyType(string id)
  {
    if (id == "hud-scale")
      return "float, 0.5, 2, 0.1";
    if (id == "label-distance")
      return "int, 100, 5000, 100";
    return "null";
  }

  public string GetPropertyName(string id)
  {
    if (id == "hud-scale")
      return "Display size";
    if (id == "label-distance")
      return "Label distance";
    return "";
  }

  public string GetPropertyDescription(string id)
  {
    if (id == "hud-scale")
      return "The size of the driving display against the screen.";
    if (id == "label-distance")
      return "How far away, in metres, the names of objects show.";
    return "";
  }

  public string GetPropertyValue(string id)
  {
    if (id == "hud-scale")
      return Decimal(m_hudScale, 10);
    if (id == "label-distance")
      return "" + m_labelDistance;
    return "";
  }

  public void SetPropertyValue(string id, float value)
  {
    if (id == "hud-scale")
      m_hudScale = Clamp(value, 0.5, 2.0);
  }

  public void SetPropertyValue(string id, int value)
  {
    if (id == "label-distance")
      m_labelDistance = ClampInt(value, 100, 5000);
  }

  string Row(string id)
  {
    return "<tr><td>" + GetPropertyName(id) + ":</td><td><a href='live://property/" + id + "'>"
      + GetPropertyValue(id) + "</a></td></tr>";
  }

  public string GetPageHTML(void)
  {
    return "<html><body><table>" + Row("hud-scale") + Row("label-distance") + "</table></body></html>";
  }

  public void PropertyBrowserRefresh(Browser browser)
  {
    browser.LoadHTMLString(GetPageHTML());
  }

};
