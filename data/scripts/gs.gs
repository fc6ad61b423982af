//
// gs.gs: the standard classes every script builds on.
//
// GSObject is the base of every class whose methods are natives of the
// program; GameObject adds threads, messages and handlers; a Message is what
// a handler or a wait receives.
//

class GSObject
{
  // The name of the object's script class, "void" when it has none.
  public native string GetGSClassName(void);
};

game class GameObject isclass GSObject
{
  public native void SendMessage(GameObject dst, string major, string minor);
  public native void SendMessage(GameObject dst, string major, string minor, GSObject paramSoup);
  public native void PostMessage(GameObject dst, string major, string minor, float seconds);
  public native void PostMessage(GameObject dst, string major, string minor, GSObject paramSoup, float seconds);
  public native void ClearMessages(string major, string minor);
  public native void AddHandler(GameObject target, string major, string minor, string function);
  public native void Sniff(GameObject target, string major, string minor, bool state);
  public native void Sleep(float seconds);
  public native int GetId(void);
  public native string GetName(void);
  public native void Exception(string reason);
};

// Members in this order: the runtime fills them so.
class Message
{
  public string major, minor;
  public GameObject src, dst;
  public object paramSoup;
};

static class Router
{
  public native GameObject GetGameObject(int id);
  public native GameObject GetForeignGameObject(int id);
  public native GameObject GetGameObject(string name);
  public native bool DoesGameObjectStillExist(GameObject obj);
  public native void Info(void);
  public native void PostMessage(int src, int dst, string major, string minor, float seconds);
  public native GameObject GetCurrentThreadGameObject(void);
};

static class Math
{
  public native float Rand(float lower, float upper);
  public native int Rand(int lower, int upper);
  public native float Sqrt(float value);
};

static class Str
{
  public native void TrimLeft(string s, string chars);
  public native void TrimRight(string s, string chars);
  public native int ToInt(string s);
  public native float ToFloat(string s);
  public native void ToUpper(string s);
  public native void ToLower(string s);
  public native string[] Tokens(string s, string delimiters);
  public native int UnpackInt(string s);
  public native float UnpackFloat(string s);
  public native string UnpackString(string s);
  public native int Find(string s, string substring, int start);
};
