//
// achievements.gs: the installation's achievements library. The in-game
// menu bar's Achievements entry asks it for its window; sessions ask it for
// the progress of the achievements they need first; the driver's time
// shortcut switches tracking off for the session.
//
// An achievement is a name within the asset that defines it. That asset's
// own scripts record it through LibraryCall:
//   "AwardAchievement"        strings {name}               objects {asset KUID, token}
//   "SetAchievementProgress"  strings {name, done, goal}   objects {asset KUID, token}
// The token is one the asset's script issued to this library with the right
// "Achievements.Award" or "Achievements.UpdateProgress", so no other script
// can record another asset's achievements. The answer is "true" when the
// record changed. The record is the library's properties, so it goes with
// a saved game and comes back in the world that loads it.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"
include "htmlbuffer.gs"
include "securitytoken.gs"

class Achievements isclass Library
{
  Browser m_window;
  bool m_trackingDisabled;
  // One entry per achievement: its asset's KUID text without the version,
  // its name (exact: soup tags would fold its case) and progress, 0 to 1.
  string[] m_assets = new string[0];
  string[] m_names = new string[0];
  float[] m_progress = new float[0];

  int Find(string asset, string name)
  {
    int i;
    for (i = 0; i < m_names.size(); ++i)
      if (m_assets[i] == asset and m_names[i] == name)
        return i;
    return -1;
  }

  // The window's page: every recorded achievement, earned or in progress.
  // Names come from other assets' scripts, so they are escaped.
  public string GetMainWindowHTML(void)
  {
    HTMLBuffer page = HTMLBufferStatic.Construct();
    page.Print("<html><body><font size=4><b>Achievements</b></font><br><br>");
    int i;
    for (i = 0; i < m_names.size(); ++i)
    {
      page.Escape(m_names[i]);
      if (m_progress[i] >= 1.0)
        page.Print(": earned<br>");
      else
        page.Print(": " + (int)(m_progress[i] * 100.0) + "%<br>");
    }
    if (m_names.size() == 0)
      page.Print("No achievements have been earned yet.");
    if (m_trackingDisabled)
      page.Print("<br><br>Achievements are not tracked in this session.");
    page.Print("</body></html>");
    return page.AsString();
  }

  public void DisplayMainWindow(void)
  {
    // A window the user closed is gone: the next asking opens a new one.
    if (!m_window or !m_window.GetWindowVisible())
      m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(200, 150, 600, 400);
    m_window.LoadHTMLString(GetAsset(), GetMainWindowHTML());
  }

  // How far the achievement of that asset and name has come, 0 to 1.
  public float GetAchievementProgress(KUID kuid, string name)
  {
    if (!kuid)
      return 0.0;
    int i = Find(kuid.GetBaseString(), name);
    if (i < 0)
      return 0.0;
    return m_progress[i];
  }

  public string GetAchievementDisplayName(KUID kuid, string name)
  {
    return name;
  }

  // From the program, with a token of this library's: the session tracks nothing from now on.
  public void DisableAchievementTracking(SecurityToken token)
  {
    if (token)
      m_trackingDisabled = true;
  }

  public bool IsTrackingDisabled(void)
  {
    return m_trackingDisabled;
  }

  // The KUID text of the caller's asset, when its token grants the right from that asset.
  string CallerOf(GSObject[] objectParam, string right)
  {
    if (m_trackingDisabled or !objectParam or objectParam.size() < 2)
      return "";
    KUID kuid = cast<KUID> objectParam[0];
    SecurityToken token = cast<SecurityToken> objectParam[1];
    if (!kuid or !token or !Validate(token, kuid, right))
      return "";
    return kuid.GetBaseString();
  }

  // Progress only grows: a session that reports less has not undone what was done.
  bool Raise(string asset, string name, float progress)
  {
    if (progress > 1.0)
      progress = 1.0;
    int i = Find(asset, name);
    if (i < 0)
    {
      if (!(progress > 0.0))
        return false;
      i = m_names.size();
      m_assets[i] = asset;
      m_names[i] = name;
    }
    else if (!(progress > m_progress[i]))
      return false;
    m_progress[i] = progress;
    return true;
  }

  // The record: one child soup per achievement, in the order first recorded,
  // its names as values (tags would fold their case).
  public Soup GetProperties(void)
  {
    Soup soup = Constructors.NewSoup();
    Soup records = Constructors.NewSoup();
    int i;
    for (i = 0; i < m_names.size(); ++i)
    {
      Soup record = Constructors.NewSoup();
      record.SetNamedTag("asset", m_assets[i]);
      record.SetNamedTag("name", m_names[i]);
      record.SetNamedTag("progress", m_progress[i]);
      records.SetNamedSoup("" + i, record);
    }
    soup.SetNamedSoup("achievements", records);
    if (m_trackingDisabled)
      soup.SetNamedTag("tracking-disabled", 1);
    return soup;
  }

  // A saved record joins what this world has: progress only grows, a record
  // without an asset or a name is passed over.
  public void SetProperties(Soup soup)
  {
    if (!soup)
      return;
    Soup records = soup.GetNamedSoup("achievements");
    int i;
    for (i = 0; records and i < records.CountTags(); ++i)
    {
      Soup record = records.GetNamedSoup(records.GetIndexedTagName(i));
      if (record and record.GetNamedTag("asset") != "" and record.GetNamedTag("name") != "")
        Raise(record.GetNamedTag("asset"), record.GetNamedTag("name"), record.GetNamedTagAsFloat("progress", 0.0));
    }
    if (soup.GetNamedTagAsInt("tracking-disabled", 0) != 0)
      m_trackingDisabled = true;
  }

  public string LibraryCall(string function, string[] stringParam, GSObject[] objectParam)
  {
    if (function == "AwardAchievement" or function == "SetAchievementProgress")
    {
      bool award = function == "AwardAchievement";
      if (!stringParam or stringParam.size() < 1 or stringParam[0] == "" or (!award and stringParam.size() < 3))
        return "false";
      string right = "Achievements.UpdateProgress";
      if (award)
        right = "Achievements.Award";
      string asset = CallerOf(objectParam, right);
      if (asset == "")
        return "false";
      float progress = 1.0;
      if (!award)
      {
        float goal = Str.ToFloat(stringParam[2]);
        if (!(goal > 0.0))
          return "false";
        progress = Str.ToFloat(stringParam[1]) / goal;
      }
      if (Raise(asset, stringParam[0], progress))
        return "true";
      return "false";
    }
    return inherited(function, stringParam, objectParam);
  }
};
