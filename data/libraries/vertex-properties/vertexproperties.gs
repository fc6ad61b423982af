//
// vertexproperties.gs: the property page of a track vertex in the route
// editor. The editor hands the library the vertex's superelevation as its
// properties when the page opens and reads them back when the page is
// accepted; the bank of a train between two vertices is the curvature times
// the degree, held within the limit (radians).
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class VertexProperties isclass Library
{
  float m_degree;
  float m_limit;

  // The value in steps of 1/scale (1, 10, 100 or 1000), without trailing noise.
  string Decimal(float value, int scale)
  {
    string sign = "";
    if (value < 0.0)
    {
      sign = "-";
      value = -value;
    }
    int steps = (int)(value * scale + 0.5);
    string text = sign + (steps / scale);
    if (scale == 1)
      return text;
    string digits = "" + (steps % scale + scale);
    return text + "." + digits[1, ];
  }

  public void SetProperties(Soup soup)
  {
    if (!soup)
      return;
    m_degree = soup.GetNamedTagAsFloat("superelevation-degree", 0.0);
    m_limit = soup.GetNamedTagAsFloat("superelevation-limit", 0.0);
  }

  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    soup.SetNamedTag("superelevation-degree", m_degree);
    soup.SetNamedTag("superelevation-limit", m_limit);
    return soup;
  }

  public string GetPropertyType(string id)
  {
    if (id == "superelevation-degree")
      return "float, 0, 1000, 1";
    if (id == "superelevation-limit")
      return "float, 0, 0.5, 0.005";
    return "null";
  }

  public string GetPropertyName(string id)
  {
    if (id == "superelevation-degree")
      return "Superelevation";
    if (id == "superelevation-limit")
      return "Superelevation limit";
    return "";
  }

  public string GetPropertyDescription(string id)
  {
    if (id == "superelevation-degree")
      return "How far the track banks for its curvature.";
    if (id == "superelevation-limit")
      return "The largest bank the track takes, in radians.";
    return "";
  }

  public string GetPropertyValue(string id)
  {
    if (id == "superelevation-degree")
      return Decimal(m_degree, 1);
    if (id == "superelevation-limit")
      return Decimal(m_limit, 1000);
    return "";
  }

  public void SetPropertyValue(string id, float value)
  {
    if (value < 0.0)
      value = 0.0;
    if (id == "superelevation-degree")
      m_degree = value;
    else if (id == "superelevation-limit")
      m_limit = value;
  }

  string Row(string id)
  {
    return "<tr><td>" + GetPropertyName(id) + ":</td><td><a href='live://property/" + id + "'>"
      + GetPropertyValue(id) + "</a></td></tr>";
  }

  public string GetPageHTML(void)
  {
    return "<html><body><table>"
      + Row("superelevation-degree") + Row("superelevation-limit")
      + "</table></body></html>";
  }

  public void PropertyBrowserRefresh(Browser browser)
  {
    browser.LoadHTMLString(GetPageHTML());
  }

};
