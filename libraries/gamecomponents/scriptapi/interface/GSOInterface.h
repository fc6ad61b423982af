#pragma once

#include "context/GSGameObject.h"
#include "context/HolvarControlSetRegistry.h"
#include "keymap/KeyboardMap.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameBrowser;
class GSOTrackSearchOwners;
class HTMLWindowBase;
template <typename T>
class CXSafePointer;
class ScriptableObject;
class HolvarScriptContext;
struct Trackpos;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// What the Interface natives reach of their world, whose user interface lies
// above the script classes: the driver module and its HUD (absent outside
// driving; a HUD native then does nothing and a getter gives its default),
// the world's on-screen help switches, its window system's size, its
// dialogs and help popups, and the World's last clicked track. The program
// makes one per world (app/wiring); tests record. World thread only.
class GSOInterfaceHost
{
public:
    virtual ~GSOInterfaceHost() = default;

    virtual bool HasDriverModule() const = 0;
    // The driver module and its HUD are both up.
    virtual bool HasHUD() const = 0;
    virtual void ShowDriverButtonMenu(bool on) = 0;
    // index 0..6 of the button bar ('QUIT', 'PAUS', 'SAVE', 'PREF', 'MTDS',
    // 'FIND', 'HLPD'); flashing without end, or stopped.
    virtual void HighlightButtonBarElement(int32_t index, bool on) = 0;
    virtual void SetScore(const std::string& text) = 0;
    virtual void AddFloatingDriverMessage(const std::string& text) = 0;
    virtual void SetMapView(bool on) = 0;
    virtual bool IsMapView() const = 0;
    virtual void SetDecoupleMode(bool on) = 0;
    // The flag, or the decouple tool selected in the module's current tab.
    virtual bool IsDecoupleMode() const = 0;
    virtual bool IsMessageWindowVisible() const = 0;
    virtual int32_t CountUnseenMessages() const = 0;
    virtual void SetDriverOrderBarVisible(bool on) = 0;
    virtual bool IsDriverOrderBarVisible() const = 0;
    virtual bool IsInterfaceVisible() const = 0;
    // The HUD's mini map's property as text; false without a mini map.
    virtual bool GetMiniMapProperty(const Zel::PString& name, std::string& value) = 0;
    virtual void SetMiniMapProperty(const Zel::PString& name, const std::string& value) = 0;

    virtual bool GetOnScreenHelp() const = 0;
    virtual void SetOnScreenHelp(bool on) = 0;
    virtual bool GetOnScreenVehicleHelp() const = 0;
    virtual void SetOnScreenVehicleHelp(bool on) = 0;
    virtual void SetHelperIconScale(float scale) = 0;
    virtual float GetHelperIconScale() const = 0;

    // The window system's size; false without one.
    virtual bool GetDisplaySize(int32_t& width, int32_t& height) const = 0;
    // A settings dialog on the world's window system, at the library's
    // options page when one is named (null: none).
    virtual void ShowGameOptions(const KUID* library) = 0;
    virtual void ShowLoginDetails() = 0;
    virtual void ShowHelpPopup(const std::string& content, const KUID& asset, const std::string& name, float x,
                               float y) = 0;
    // The browser shown as the tooltip: its window's level, and its place
    // beside the pointer's stored position.
    virtual void SetTooltipLevel(GameBrowser& browser, int32_t level) = 0;
    virtual void PlaceTooltip(GameBrowser& browser) = 0;

    // The World's last clicked track position, and who owns a stretch.
    virtual Trackpos GetLastClickedTrack() const = 0;
    virtual const GSOTrackSearchOwners* GetTrackOwners() const = 0;
    // The world's script context (its libraries); may be null.
    virtual HolvarScriptContext* GetScriptContext() const = 0;
    // The units mode changed: the world's driver module (when it runs one)
    // tells its session script and shows the new units.
    virtual void OnUnitsModeChanged(bool /*metric*/) {}
};

// The static script class "Interface": the script log and exceptions, the
// driver HUD, the on-screen help switches, the display size, the units
// mode, the HUD's mini-map properties, help popups, the settings and login
// dialogs, the tooltip browser, achievements (checked against the
// achievements library's grant) and the once-only warnings of obsolete
// calls. One per world, bound in the world's script context and added to
// its router; the context's static slot hands it out. It is also the
// context's registry of control sets: the key bindings a cab interior or a
// script library names under "controlset", one keyboard map per object,
// whose keys (passed on by the interface modules) post ("ControlSet",
// event) to the object's script; a map goes with its object or with the
// world. World thread only.
class GSOInterface : public GSRuntime::GSGameObject, public HolvarControlSetRegistry
{
public:
    static constexpr size_t kNativeCount = 45;
    // The built-in achievements script library.
    static const KUID kAchievementsLibrary;
    static constexpr int32_t kTooltipLevel = 4000;
    static constexpr int32_t kWindowLevel = 800;

    GSOInterface(GSOInterfaceHost& host, GSRuntime::GSContext* context);
    ~GSOInterface() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // The context's static object for "Interface" is this object.
    void RegisterStaticFactory();

    // Reports the name once per world: a warning line and the calling
    // script's call stack.
    void WarnObsolete(const Zel::PString& name);
    const std::vector<Zel::PString>& GetWarnedNames() const { return m_warned; }
    // Modes 0 and 3 are metric, any other imperial.
    bool IsMetric() const { return m_unitsMode == 0 || m_unitsMode == 3; }
    // Mode 0 (metric) or 1; as SetUnitsMode.
    void SetMetric(bool on) { SetUnitsMode(on ? 0 : 1); }
    int32_t GetUnitsMode() const { return m_unitsMode; }
    // A new mode is stored and the host told; the current one changes nothing.
    void SetUnitsMode(int32_t mode);
    // The interface was resized: ("Interface", "LayoutChanged") from this
    // object to every node that listens to "Interface", posted with no delay.
    void PostLayoutChanged();
    // The tooltip browser while it lives and has its window; kept by its
    // node, so a browser that went is never reached.
    GameBrowser* GetTooltipBrowser();

    // The object's spec's "controlset" KUID (read as the configuration reads
    // a KUID; a value that is none is logged there) gives the object a
    // keyboard map of that control set for every input context. A second
    // call for the object keeps the first map; a control set that is missing
    // or of another kind leaves the map empty.
    void LoadControlSet(ScriptableObject* object) override;
    void RemoveControlSet(ScriptableObject* object) override;
    // A binding fired: ("ControlSet", event) from the owner's node to
    // itself, "-up" appended for the release phase, posted with no delay.
    void OnControlSetEvent(const std::string& eventName, ScriptableObject* owner, bool released);
    // A key event the interface modules pass on after their own bindings,
    // with their input contexts: every map in turn, by object address; true
    // when a binding fired.
    bool DispatchControlSetKey(uint32_t contextMask, const KeyboardMap::KeyEvent& event);
    // Releases the bindings whose held key stopped repeating.
    void UpdateControlSets();
    bool HasControlSet(ScriptableObject* object) const { return m_controlSets.count(object) != 0; }
    const KeyboardMap* GetControlSet(ScriptableObject* object) const;
    size_t CountControlSets() const { return m_controlSets.size(); }
    // The browser's window closed or the browser goes: the link is cleared.
    void ForgetTooltipBrowser(GameBrowser* browser);
    // The world's script windows (those BrowserInterface makes for its
    // scripts), kept by safe pointers: a window that went drops out. Those
    // still open close with this object, before the control sets go.
    void RegisterHTMLWindow(HTMLWindowBase* window);
    void UnregisterHTMLWindow(HTMLWindowBase* window);
    size_t CountHTMLWindows() const;

    void NativeLog(GSRuntime::GSStack* stack);
    void NativeLogCallStack(GSRuntime::GSStack* stack);
    void NativePrint(GSRuntime::GSStack* stack);
    void NativeShowDriverButtonMenu(GSRuntime::GSStack* stack);
    void NativeHighlightButtonBarElement(GSRuntime::GSStack* stack);
    void NativeGetOnScreenHelp(GSRuntime::GSStack* stack);
    void NativeShowOnScreenHelp(GSRuntime::GSStack* stack);
    void NativeGetOnScreenVehicleHelp(GSRuntime::GSStack* stack);
    void NativeShowOnScreenVehicleHelp(GSRuntime::GSStack* stack);
    void NativeNothing(GSRuntime::GSStack* stack);
    void NativeSetHelperIconScale(GSRuntime::GSStack* stack);
    void NativeSetScore(GSRuntime::GSStack* stack);
    void NativeSetTooltip(GSRuntime::GSStack* stack);
    void NativeShowHelpPopup(GSRuntime::GSStack* stack);
    void NativeAddFloatingDriverMessage(GSRuntime::GSStack* stack);
    void NativeGetMetricMode(GSRuntime::GSStack* stack);
    void NativeSetMetricMode(GSRuntime::GSStack* stack);
    void NativeWarnObsolete(GSRuntime::GSStack* stack);
    void NativeException(GSRuntime::GSStack* stack);
    void NativeSetMapView(GSRuntime::GSStack* stack);
    void NativeGetMapView(GSRuntime::GSStack* stack);
    void NativeSetDecoupleMode(GSRuntime::GSStack* stack);
    void NativeGetDecoupleMode(GSRuntime::GSStack* stack);
    void NativeGetMessageWindowVisible(GSRuntime::GSStack* stack);
    void NativeHasUnseenMessages(GSRuntime::GSStack* stack);
    void NativeSetDriverOrderBarVisible(GSRuntime::GSStack* stack);
    void NativeGetDriverOrderBarVisible(GSRuntime::GSStack* stack);
    void NativeSetResults(GSRuntime::GSStack* stack);
    void NativeGetInterfaceVisible(GSRuntime::GSStack* stack);
    void NativeSetElementProperty(GSRuntime::GSStack* stack);
    void NativeGetElementProperty(GSRuntime::GSStack* stack);
    void NativeGetTimeStamp(GSRuntime::GSStack* stack);
    void NativeGetClickTrackSearch(GSRuntime::GSStack* stack);
    void NativeGetDisplayWidth(GSRuntime::GSStack* stack);
    void NativeGetDisplayHeight(GSRuntime::GSStack* stack);
    void NativeGetApproximateDisplayPPI(GSRuntime::GSStack* stack);
    void NativeGetDeviceFormFactor(GSRuntime::GSStack* stack);
    void NativeShowGameOptionsPanel(GSRuntime::GSStack* stack);
    void NativeShowVYLoginDetails(GSRuntime::GSStack* stack);
    void NativeSetAchievementAwarded(GSRuntime::GSStack* stack);
    void NativeSetAchievementProgress(GSRuntime::GSStack* stack);
    void NativeSetAchievementVariable(GSRuntime::GSStack* stack);

private:
    // A non-empty achievement name and a token of the achievements library
    // that grants the right and is not tainted; else the exception.
    bool CheckAchievementToken(GSRuntime::GSStack* stack, int tokenParam, const char* right, const char* failure);

    GSOInterfaceHost& m_host;
    HolvarScriptContext* m_registryOf = nullptr;
    std::map<ScriptableObject*, std::unique_ptr<KeyboardMap>> m_controlSets;
    std::vector<std::unique_ptr<CXSafePointer<HTMLWindowBase>>> m_windows;
    // The tooltip browser's node id (kNotAttached: none).
    uint32_t m_tooltipNode = GSRuntime::GSNode::kNotAttached;
    std::vector<Zel::PString> m_warned;
    int32_t m_unitsMode = 1;
};
