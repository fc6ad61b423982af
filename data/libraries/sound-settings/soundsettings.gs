//
// soundsettings.gs: the settings window's page "Sound Settings". How loud
// the world sounds: every sound, and the world's own sounds beside the
// trains'. The values are the library's properties: its page shows and sets
// them, and the settings window puts them back on Cancel.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class SoundSettings isclass Library
{
  float m_volume;
  float m_worldVolume;

  public void Init(Asset asset)
  {
    inherited(asset);
    m_volume = 1.0;
    m_worldVolume = 0.8;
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
    m_volume = soup.GetNamedTagAsFloat("master-volume", m_volume);
    m_worldVolume = soup.GetNamedTagAsFloat("ambient-volume", m_worldVolume);
  }

  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    soup.SetNamedTag("master-volume", m_volume);
    soup.SetNamedTag("ambient-volume", m_worldVolume);
    return soup;
  }

  public string GetPropertyType(string id)
  {
    if (id == "master-volume")
      return "float, 0, 1, 0.05";
    if (id == "ambient-volume")
      return "float, 0, 1, 0.05";
    return "null";
  }

  public string GetPropertyName(string id)
  {
    if (id == "master-volume")
      return "Volume";
    if (id == "ambient-volume")
      return "World sounds";
    return "";
  }

  public string GetPropertyDescription(string id)
  {
    if (id == "master-volume")
      return "How loud every sound plays, from silent (0) to full (1).";
    if (id == "ambient-volume")
      return "How loud the world's own sounds play beside the trains'.";
    return "";
  }

  public string GetPropertyValue(string id)
  {
    if (id == "master-volume")
      return Decimal(m_volume, 100);
    if (id == "ambient-volume")
      return Decimal(m_worldVolume, 100);
    return "";
  }

  public void SetPropertyValue(string id, float value)
  {
    if (id == "master-volume")
      m_volume = Clamp(value, 0.0, 1.0);
    else if (id == "ambient-volume")
      m_worldVolume = Clamp(value, 0.0, 1.0);
  }

  string Row(string id)
  {
    return "<tr><td>" + GetPropertyName(id) + ":</td><td><a href='live://property/" + id + "'>"
      + GetPropertyValue(id) + "</a></td></tr>";
  }

  public string GetPageHTML(void)
  {
    return "<html><body><table>" + Row("master-volume") + Row("ambient-volume") + "</table></body></html>";
  }

  public void PropertyBrowserRefresh(Browser browser)
  {
    browser.LoadHTMLString(GetPageHTML());
  }

};
