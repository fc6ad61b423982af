//
// trackproperties.gs: the property page of a track stretch in the route
// editor, for track whose asset has a track condition. The editor hands the
// library the stretch's own condition and the asset's default when the page
// opens and reads the condition back when the page is accepted. The
// stretch's own condition scales the asset's default; a negative one (new
// track) leaves the default as it is.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class TrackProperties isclass Library
{
  float m_condition = -1.0;
  float m_default = 0.5;

  // The value in hundredths.
  string Decimal(float value)
  {
    string sign = "";
    if (value < 0.0)
    {
      sign = "-";
      value = -value;
    }
    int steps = (int)(value * 100 + 0.5);
    string digits = "" + (steps % 100 + 100);
    return sign + (steps / 100) + "." + digits[1, ];
  }

  public void SetProperties(Soup soup)
  {
    if (!soup)
      return;
    m_condition = soup.GetNamedTagAsFloat("track-condition", -1.0);
    m_default = soup.GetNamedTagAsFloat("track-condition-default", 0.5);
  }

  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    soup.SetNamedTag("track-condition", m_condition);
    soup.SetNamedTag("track-condition-default", m_default);
    return soup;
  }

  public string GetPropertyType(string id)
  {
    if (id == "track-condition")
      return "float, 0, 1, 0.05";
    return "null";
  }

  public string GetPropertyName(string id)
  {
    if (id == "track-condition")
      return "Track condition";
    return "";
  }

  public string GetPropertyDescription(string id)
  {
    if (id == "track-condition")
      return "How well the track is kept, as a share of its asset's own condition.";
    return "";
  }

  public string GetPropertyValue(string id)
  {
    if (id != "track-condition")
      return "";
    // The default is the whole of the asset's condition.
    if (m_condition < 0.0)
      return Decimal(1.0);
    return Decimal(m_condition);
  }

  public void SetPropertyValue(string id, float value)
  {
    if (id != "track-condition")
      return;
    if (value < 0.0)
      value = 0.0;
    if (value > 1.0)
      value = 1.0;
    m_condition = value;
  }

  public string GetPageHTML(void)
  {
    string shown = GetPropertyValue("track-condition");
    if (m_condition < 0.0)
      shown = "the track's own";
    return "<html><body><table><tr><td>" + GetPropertyName("track-condition")
      + ":</td><td><a href='live://property/track-condition'>" + shown + "</a></td></tr>"
      + "<tr><td>The track's own condition:</td><td>" + Decimal(m_default) + "</td></tr>"
      + "</table></body></html>";
  }

  public void PropertyBrowserRefresh(Browser browser)
  {
    browser.LoadHTMLString(GetPageHTML());
  }
};
