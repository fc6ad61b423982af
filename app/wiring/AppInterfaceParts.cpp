/*
 * Carries out what scripts ask of the driving interface, whether the module they address has the
 * HUD itself or is a drive's module shown by another one. Setters go through OnShownModule, which
 * acts at once or posts to the drive link; getters read the link's stored answers, or the module
 * directly when there is no link. ServeDriveInterface is the other end of the link: it runs the
 * posted calls on the showing module and then stores fresh answers. Help pop-ups go separately, to
 * the world's window system or to a forwarder registered for that world.
 */
#include "AppInterfaceParts.h"
#include "AppWorldScripts.h"

#include "DriveInterfaceLink.h"
#include "driver/HolvarDriverInterface.h"
#include "element/UIWindowSystem.h"
#include "helppopups/DlgHelpPopupWindow.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "state/W2WorldState.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace {

// A function-local static is built on first use and its initialisation is thread-safe, so callers
// need not care about static initialisation order. Hold this lock around every use of
// Forwarders().
std::mutex& ForwardersLock()
{
    static std::mutex lock;
    return lock;
}

// Keyed by the world's address, which serves only as an identity here. An entry stays until
// SetHelpPopupForwarder gets an empty function for that world, so clear it before the world goes,
// or a later world at the same address would inherit it.
std::map<const W2WorldState*, std::function<void(const HelpPopupRequest&)>>& Forwarders()
{
    static std::map<const W2WorldState*, std::function<void(const HelpPopupRequest&)>> forwarders;
    return forwarders;
}

HolvarDriverInterface* AsDriver(W2InterfaceModuleHooks& module)
{
    return dynamic_cast<HolvarDriverInterface*>(&module);
}

// Null has two causes, a module that is no driver interface and a driver interface without a HUD,
// and callers treat both as nothing to act on.
HolvarDriverInterfaceHUD* HUDOf(W2InterfaceModuleHooks& module)
{
    HolvarDriverInterface* driver = AsDriver(module);
    return driver ? driver->GetHUD() : nullptr;
}

const Zel::PString& MapScaleName()
{
    static const Zel::PString name("minimap-scale");
    return name;
}

// A map scale a script gives: a positive finite number (false: none).
bool ParseMapScale(const std::string& value, float& scale)
{
    // strtof reads a leading number and ignores what follows, so "2.5x" gives 2.5, while "abc"
    // leaves end at the start and is refused. "0", "-1", "inf" and "nan" fail the later tests. The
    // scale is written even when the result is false, so use it only on true.
    char* end = nullptr;
    scale = std::strtof(value.c_str(), &end);
    return end != value.c_str() && std::isfinite(scale) && scale > 0.0f;
}

// A drive world's module has no HUD of its own: what its scripts do to one
// goes to the module showing the drive, which runs it at its next tick.
template <typename Body>
void OnShownModule(W2InterfaceModuleHooks& driver, Body body)
{
    // The body is copied into the posted call and may run after the caller has returned, so it
    // must capture values, not references. It must also act on the module it is passed, which is
    // the showing one and not the driver given here.
    if (drive::DriveInterfaceLink* link = drive::DriveInterfaceLink::Of(driver))
        link->Post([body](W2InterfaceModuleHooks& shown) { body(shown); });
    else
        body(driver);
}

// Without a link there is nothing to amend, since the getters then read the module itself.
void Amend(W2InterfaceModuleHooks& driver, const std::function<void(drive::DriveInterfaceLink::Answers&)>& change)
{
    if (drive::DriveInterfaceLink* link = drive::DriveInterfaceLink::Of(driver))
        link->Amend(change);
}

// What a drive world's scripts read: the showing module's last answers (null: not a drive's module).
const drive::DriveInterfaceLink* LinkOf(W2InterfaceModuleHooks& driver)
{
    return drive::DriveInterfaceLink::Of(driver);
}

// The program's driving module has no message window and opens no dialogs
// for scripts other than help pop-ups, which open in the world's own window
// system (a drive's); the other natives find nothing to act on here.
class AppInterfaceParts final : public GSOInterfaceModuleParts
{
public:
    bool HasHUD(W2InterfaceModuleHooks& driver) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver))
            return link->GetAnswers().hud;
        return HUDOf(driver) != nullptr;
    }
    void ShowDriverButtonMenu(W2InterfaceModuleHooks& driver, bool on) override
    {
        // The HUD is looked up inside the body because a posted call runs later and on another
        // module; looking it up here would find the drive module's missing HUD.
        OnShownModule(driver, [on](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->ShowDriverButtonMenu(on);
        });
    }
    void HighlightButtonBarElement(W2InterfaceModuleHooks& driver, int32_t index, bool on) override
    {
        OnShownModule(driver, [index, on](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->HighlightMenuBarButton(index, on);
        });
    }
    void SetScore(W2InterfaceModuleHooks& driver, const std::string& text) override
    {
        OnShownModule(driver, [text](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->SetScore(text);
        });
    }
    void AddFloatingDriverMessage(W2InterfaceModuleHooks& driver, const std::string& text) override
    {
        OnShownModule(driver, [text](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->AddFloatingMessage(text);
        });
    }
    void SetMapView(W2InterfaceModuleHooks& driver, bool on) override
    {
        OnShownModule(driver, [on](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->ShowMap(on, false);
        });
        // The posted call has not run yet, so the stored answer is changed as well: a script that
        // calls SetMapView(true) and then IsMapView reads true at once. The next
        // ServeDriveInterface overwrites this with what the HUD really shows. The decouple and
        // order bar setters work the same way.
        Amend(driver, [on](drive::DriveInterfaceLink::Answers& answers) { answers.mapView = on; });
    }
    bool IsMapView(W2InterfaceModuleHooks& driver) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver))
            return link->GetAnswers().mapView;
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        return hud && hud->IsMapView();
    }
    void SetDecoupleMode(W2InterfaceModuleHooks& driver, bool on) override
    {
        OnShownModule(driver, [on](W2InterfaceModuleHooks& shown) {
            if (HolvarDriverInterface* module = AsDriver(shown))
                module->SetDecoupleMode(on);
        });
        Amend(driver, [on](drive::DriveInterfaceLink::Answers& answers) { answers.decoupleMode = on; });
    }
    bool IsDecoupleMode(W2InterfaceModuleHooks& driver) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver))
            return link->GetAnswers().decoupleMode;
        HolvarDriverInterface* module = AsDriver(driver);
        return module && module->GetDecoupleState();
    }
    void OnUnitsModeChanged(W2InterfaceModuleHooks& driver, bool metric) override
    {
        // The module keeps the units its HUD shows; they follow the world's.
        OnShownModule(driver, [metric](W2InterfaceModuleHooks& shown) {
            if (HolvarDriverInterface* module = AsDriver(shown)) {
                // ToggleMetricMode only flips the mode, so the current one is compared first;
                // without the test, asking for metric twice would switch it back. The HUD is
                // brought in line even when the world already had the right mode.
                if (module->GetWorld().GetMetricMode() != metric)
                    module->GetWorld().ToggleMetricMode();
                module->ApplyMetricMode();
            }
        });
    }
    bool IsMessageWindowVisible(W2InterfaceModuleHooks&) override { return false; }
    int32_t CountUnseenMessages(W2InterfaceModuleHooks&) override { return 0; }
    void SetDriverOrderBarVisible(W2InterfaceModuleHooks& driver, bool on) override
    {
        OnShownModule(driver, [on](W2InterfaceModuleHooks& module) {
            if (HolvarDriverInterfaceHUD* hud = HUDOf(module))
                hud->SetDriverBarsVisible(on);
        });
        Amend(driver, [on](drive::DriveInterfaceLink::Answers& answers) { answers.orderBarVisible = on; });
    }
    bool IsDriverOrderBarVisible(W2InterfaceModuleHooks& driver) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver))
            return link->GetAnswers().orderBarVisible;
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        return hud && hud->GetDriverBarsVisible();
    }
    bool IsInterfaceVisible(W2InterfaceModuleHooks& driver) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver))
            return link->GetAnswers().interfaceVisible;
        HolvarDriverInterface* module = AsDriver(driver);
        // A module that is no driver interface counts as visible, whereas the other yes-or-no
        // getters here fall back to false.
        return !module || module->IsInterfaceVisible();
    }
    bool GetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name, std::string& value) override
    {
        if (const drive::DriveInterfaceLink* link = LinkOf(driver)) {
            // One copy is taken so that the HUD test, the mini-map test and the scale all come
            // from the same set of answers.
            const drive::DriveInterfaceLink::Answers answers = link->GetAnswers();
            if (!answers.hud || !answers.miniMap)
                return false;
            // False means there is no mini-map. An unknown property name still succeeds, with an
            // empty value.
            value = name == MapScaleName() ? answers.mapScale : std::string();
            return true;
        }
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        if (!hud || !hud->GetPanels().HasMiniMap())
            return false;
        // std::to_string writes six decimals, so a scale of 1.5 reads as "1.500000".
        // ServeDriveInterface formats it the same way, which gives scripts one form on both paths.
        value = name == MapScaleName() ? std::to_string(hud->GetPanels().GetMapScale()) : std::string();
        return true;
    }
    void SetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name, const std::string& value) override
    {
        float scale = 0.0f;
        // Unknown names and unusable scales are dropped here without a report, before anything is
        // posted.
        if (name != MapScaleName() || !ParseMapScale(value, scale))
            return;
        OnShownModule(driver, [scale](W2InterfaceModuleHooks& module) {
            HolvarDriverInterfaceHUD* hud = HUDOf(module);
            if (hud && hud->GetPanels().HasMiniMap())
                hud->GetPanels().SetMapScale(scale);
        });
        // Changed only if the last answers had a mini-map, so that no scale is reported for a
        // missing one. The text comes from the parsed number: setting "2" reads back as
        // "2.000000".
        Amend(driver, [scale](drive::DriveInterfaceLink::Answers& answers) {
            if (answers.miniMap)
                answers.mapScale = std::to_string(scale);
        });
    }
    bool GetDisplaySize(W2WorldState& world, int32_t& width, int32_t& height) override
    {
        // The cast gives null both for a world without a window system and for one whose system is
        // of another type; the sizes are then left unset.
        auto* system = dynamic_cast<UIWindowSystem*>(world.GetWindowSystem());
        if (!system)
            return false;
        width = int32_t(system->Width());
        height = int32_t(system->Height());
        return true;
    }
    void ShowGameOptions(W2WorldState&, const KUID*) override {}
    void ShowLoginDetails(W2WorldState&) override {}
    // On the world's thread, which owns its windows; a world without them
    // hands the pop-up to its forwarder.
    void ShowHelpPopup(W2WorldState& world, const std::string& content, const KUID& asset, const std::string& name,
                       float width, float height) override
    {
        const HelpPopupRequest request{content, asset, name, width, height};
        if (auto* system = dynamic_cast<UIWindowSystem*>(world.GetWindowSystem())) {
            ShowHelpPopupIn(system, request);
            return;
        }
        // The forwarder is copied under the lock and called after its release, because the mutex
        // is not recursive and a forwarder that called SetHelpPopupForwarder would otherwise
        // deadlock. It also means a copy already taken can still run after its entry is cleared.
        // With no forwarder the request is dropped.
        std::function<void(const HelpPopupRequest&)> forward;
        {
            std::lock_guard<std::mutex> hold(ForwardersLock());
            const auto found = Forwarders().find(&world);
            if (found != Forwarders().end())
                forward = found->second;
        }
        if (forward)
            forward(request);
    }
    void SetTooltipLevel(W2WorldState&, GameBrowser&, int32_t) override {}
    void PlaceTooltip(W2WorldState&, GameBrowser&) override {}
};

} // namespace

void ServeDriveInterface(drive::DriveInterfaceLink& link, W2InterfaceModuleHooks& shown)
{
    // Posted calls run before the answers are gathered, so the answers already include their
    // effect.
    link.RunCalls(shown);
    // A camera that followed a train now left without vehicles moves to the
    // train they went to (when the module has that one).
    for (const auto& [emptied, now] : link.TakeEmptiedTrains())
        if (HolvarDriverInterface* module = AsDriver(shown)) {
            // The target is read again for each pair. With the camera on train 7 and the pair (7,
            // 9), it moves to train 9 if FindTrain finds it and otherwise stays; a following pair
            // (9, 12) can then carry it on to 12.
            DrivingTrain* target = module->GetCameraTargetTrain();
            DrivingTrain* into = target && target->GetId() == emptied ? module->GetWorld().FindTrain(now) : nullptr;
            if (into && into != target) {
                module->SetCameraTarget(into);
                module->UpdateCamera();
            }
        }
    // Starts from defaults rather than the previous answers, so a HUD or mini-map that has gone
    // does not leave old values behind.
    drive::DriveInterfaceLink::Answers answers;
    if (HolvarDriverInterfaceHUD* hud = HUDOf(shown)) {
        answers.hud = true;
        answers.mapView = hud->IsMapView();
        answers.orderBarVisible = hud->GetDriverBarsVisible();
        answers.miniMap = hud->GetPanels().HasMiniMap();
        if (answers.miniMap)
            answers.mapScale = std::to_string(hud->GetPanels().GetMapScale());
    }
    if (HolvarDriverInterface* module = AsDriver(shown)) {
        answers.decoupleMode = module->GetDecoupleState();
        answers.interfaceVisible = module->IsInterfaceVisible();
        // A script's object target holds while the module's camera keeps it;
        // it is viewed while an orbit camera looks at it.
        const bool kept = module->GetCameraTargetObject() == link.ObjectTargetKey();
        // Only needed to receive the output of GetScriptedVehicleTarget; the test below uses just
        // its yes or no.
        const void* vehicle = nullptr;
        // Once the camera has left the scripted target, the link's record of it is reset. The
        // reset is skipped when neither an object nor a vehicle target is set.
        if (!kept && (link.GetScriptedObjectTarget() != drive::DriveInterfaceLink::kNoObjectTarget ||
                      link.GetScriptedVehicleTarget(vehicle)))
            link.SetScriptedObjectTarget(drive::DriveInterfaceLink::kNoObjectTarget, WorldCoordinate());
        const int32_t mode = module->GetCameraMode();
        answers.cameraMode = mode;
        answers.cameraFlags = module->GetScriptCameraFlags();
        answers.objectTargetViewed =
            kept && (mode == HolvarDriverInterface::kModeExternal || mode == HolvarDriverInterface::kModeTunnel);
        AnswerDriveCamera(shown, answers);
    }
    // Replaces the whole set, including values that setters amended ahead of their posted calls.
    link.SetAnswers(answers);
}

// A world without an Interface object ignores the key, and the caller is not told whether a
// binding fired.
void DispatchWorldControlSetKey(W2WorldState& world, uint32_t contextMask, const KeyboardMap::KeyEvent& event)
{
    if (GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world))
        face->DispatchControlSetKey(contextMask, event);
}

// The installed object has no fields of its own, so a single instance can serve every world;
// repeated calls change nothing.
void InstallInterfaceParts()
{
    static std::once_flag once;
    // Never freed: a world thread still running at exit may ask.
    std::call_once(once, [] { GSOInterfaceModuleParts::Install(new AppInterfaceParts()); });
}

// Shared by the worlds' pop-ups and the main menu's host. The latter may have no window system,
// and its null is handed on unchanged.
bool ShowHelpPopupIn(UIWindowSystem* system, const HelpPopupRequest& request)
{
    return HelpPopup::ShowHelpPopup(system, request.content, std::string(request.asset.ToString().TextOrEmpty()),
                                    request.name, request.width, request.height, request.asset);
}

// A world has at most one forwarder: setting another replaces it, and an empty function removes
// the entry.
void SetHelpPopupForwarder(const W2WorldState& world, std::function<void(const HelpPopupRequest&)> forward)
{
    std::lock_guard<std::mutex> hold(ForwardersLock());
    if (forward)
        Forwarders()[&world] = std::move(forward);
    else
        Forwarders().erase(&world);
}
