/*
 * Connects script-facing Interface calls to a running world, forwarding each to the part of the
 * world that can answer it. Calls about the driver's screen go through Driver(), which needs both
 * installed GSOInterfaceModuleParts and a running driver module; calls about dialogs, tooltips and
 * display size need only the parts. Help switches and icon scale go to the world's settings and
 * overlays. A missing target is an ordinary case: commands then reach nobody and questions get a
 * fallback answer. The parts pointer is shared by all hosts in the process, so one Install changes
 * the answers for every world.
 */
#include "interface/GSOInterfaceWorldHost.h"

#include "exceptions/GSOWorldScriptMembers.h"
#include "world/GSOWorldObjectMember.h"

#include "graph/Trackpos.h"
#include "overlays/JunctionOverlayManager.h"
#include "state/W2WorldSettings.h"
#include "state/W2WorldState.h"
#include "world/GSOTrackScriptHost.h"
#include "world/GSOWorld.h"

#include <atomic>

namespace {

// Atomic because Install may run on another thread than the readers. It is a plain pointer:
// nothing here deletes the parts, so they stay the installer's to keep alive while installed.
std::atomic<GSOInterfaceModuleParts*> g_parts{nullptr};

} // namespace

void GSOInterfaceModuleParts::Install(GSOInterfaceModuleParts* parts)
{
    g_parts.store(parts);
}

GSOInterfaceModuleParts* GSOInterfaceModuleParts::Get()
{
    return g_parts.load();
}

// Keeps references to the world and the World object, so both must outlive this host.
GSOInterfaceWorldHost::GSOInterfaceWorldHost(W2WorldState& world, const GSOWorld& object, HolvarScriptContext* scripts)
    : m_world(world), m_object(object), m_scripts(scripts)
{
}

GSOInterface* GSOInterfaceWorldHost::InterfaceOf(const W2WorldState& world)
{
    GSOWorldObjectMember* member = GSOWorldScriptMembers::GetWorldObjectMember(world);
    return member ? &member->InterfaceObject() : nullptr;
}

// Folds two conditions into one null test: parts are installed and the world has a driver module.
// Callers can therefore go on to use the parts after checking only the driver. It can be const and
// still hand out a mutable module because m_world is a reference.
W2InterfaceModuleHooks* GSOInterfaceWorldHost::Driver() const
{
    return GSOInterfaceModuleParts::Get() ? m_world.GetDriverModule() : nullptr;
}

// Also false when the world does run a driver module but no parts are installed, since nothing
// could then carry out a driver call.
bool GSOInterfaceWorldHost::HasDriverModule() const
{
    return Driver() != nullptr;
}

bool GSOInterfaceWorldHost::HasHUD() const
{
    W2InterfaceModuleHooks* driver = Driver();
    return driver && GSOInterfaceModuleParts::Get()->HasHUD(*driver);
}

// Each call below runs after its native checked HasHUD or HasDriverModule.
#define GSO_INTERFACE_DRIVER(call)                                                                                     \
    if (W2InterfaceModuleHooks* driver = Driver())                                                                     \
        GSOInterfaceModuleParts::Get()->call;
// Declares a local named driver that the call text refers to, and returns on both paths, so it has
// to be the last statement of a method. The second argument is the answer when there is no driver.
#define GSO_INTERFACE_DRIVER_ANSWER(call, none)                                                                        \
    W2InterfaceModuleHooks* driver = Driver();                                                                         \
    return driver ? GSOInterfaceModuleParts::Get()->call : none;

void GSOInterfaceWorldHost::ShowDriverButtonMenu(bool on)
{
    // The *driver here is the variable declared inside the macro, and the macro supplies its own
    // semicolon, so none follows.
    GSO_INTERFACE_DRIVER(ShowDriverButtonMenu(*driver, on))
}

void GSOInterfaceWorldHost::HighlightButtonBarElement(int32_t index, bool on)
{
    GSO_INTERFACE_DRIVER(HighlightButtonBarElement(*driver, index, on))
}

void GSOInterfaceWorldHost::SetScore(const std::string& text)
{
    GSO_INTERFACE_DRIVER(SetScore(*driver, text))
}

void GSOInterfaceWorldHost::AddFloatingDriverMessage(const std::string& text)
{
    GSO_INTERFACE_DRIVER(AddFloatingDriverMessage(*driver, text))
}

void GSOInterfaceWorldHost::SetMapView(bool on)
{
    GSO_INTERFACE_DRIVER(SetMapView(*driver, on))
}

bool GSOInterfaceWorldHost::IsMapView() const
{
    GSO_INTERFACE_DRIVER_ANSWER(IsMapView(*driver), false)
}

void GSOInterfaceWorldHost::SetDecoupleMode(bool on)
{
    GSO_INTERFACE_DRIVER(SetDecoupleMode(*driver, on))
}

bool GSOInterfaceWorldHost::IsDecoupleMode() const
{
    GSO_INTERFACE_DRIVER_ANSWER(IsDecoupleMode(*driver), false)
}

bool GSOInterfaceWorldHost::IsMessageWindowVisible() const
{
    GSO_INTERFACE_DRIVER_ANSWER(IsMessageWindowVisible(*driver), false)
}

int32_t GSOInterfaceWorldHost::CountUnseenMessages() const
{
    GSO_INTERFACE_DRIVER_ANSWER(CountUnseenMessages(*driver), 0)
}

void GSOInterfaceWorldHost::SetDriverOrderBarVisible(bool on)
{
    GSO_INTERFACE_DRIVER(SetDriverOrderBarVisible(*driver, on))
}

bool GSOInterfaceWorldHost::IsDriverOrderBarVisible() const
{
    GSO_INTERFACE_DRIVER_ANSWER(IsDriverOrderBarVisible(*driver), false)
}

// The one question here whose fallback is true: with no driver module to hide it, the interface
// counts as visible.
bool GSOInterfaceWorldHost::IsInterfaceVisible() const
{
    GSO_INTERFACE_DRIVER_ANSWER(IsInterfaceVisible(*driver), true)
}

// Without a driver the result is false and value keeps whatever the caller had put in it.
bool GSOInterfaceWorldHost::GetMiniMapProperty(const Zel::PString& name, std::string& value)
{
    GSO_INTERFACE_DRIVER_ANSWER(GetMiniMapProperty(*driver, name, value), false)
}

void GSOInterfaceWorldHost::SetMiniMapProperty(const Zel::PString& name, const std::string& value)
{
    GSO_INTERFACE_DRIVER(SetMiniMapProperty(*driver, name, value))
}

void GSOInterfaceWorldHost::OnUnitsModeChanged(bool metric)
{
    GSO_INTERFACE_DRIVER(OnUnitsModeChanged(*driver, metric))
}

#undef GSO_INTERFACE_DRIVER
#undef GSO_INTERFACE_DRIVER_ANSWER

// A world without settings reads as help switched off.
bool GSOInterfaceWorldHost::GetOnScreenHelp() const
{
    const W2WorldSettings* settings = m_world.GetWorldSettings();
    return settings && settings->GetOnScreenHelp();
}

void GSOInterfaceWorldHost::SetOnScreenHelp(bool on)
{
    if (W2WorldSettings* settings = m_world.GetWorldSettings())
        settings->SetOnScreenHelp(on);
}

bool GSOInterfaceWorldHost::GetOnScreenVehicleHelp() const
{
    const W2WorldSettings* settings = m_world.GetWorldSettings();
    return settings && settings->GetOnScreenVehicleHelp();
}

void GSOInterfaceWorldHost::SetOnScreenVehicleHelp(bool on)
{
    if (W2WorldSettings* settings = m_world.GetWorldSettings())
        settings->SetOnScreenVehicleHelp(on);
}

// Remembers the scale in m_iconScale even when overlays exist, because GetHelperIconScale falls
// back on it whenever the world has none.
void GSOInterfaceWorldHost::SetHelperIconScale(float scale)
{
    m_iconScale = scale;
    // The junction and signal helper icons draw at this scale.
    if (JunctionOverlayManager* overlays = m_world.GetJunctionOverlays())
        overlays->SetHelperIconScale(scale);
}

// The overlays' own value wins over the stored one. With no overlays, a call to
// SetHelperIconScale(1.5) makes this return 1.5, and before any such call it returns the initial
// 1.0.
float GSOInterfaceWorldHost::GetHelperIconScale() const
{
    const JunctionOverlayManager* overlays = m_world.GetJunctionOverlays();
    return overlays ? overlays->GetHelperIconScale() : m_iconScale;
}

// Goes to the parts with the world, not through Driver(), so it can succeed in a world with no
// driver module. When no parts are installed it returns false and leaves width and height
// untouched.
bool GSOInterfaceWorldHost::GetDisplaySize(int32_t& width, int32_t& height) const
{
    GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get();
    return parts && parts->GetDisplaySize(m_world, width, height);
}

// The library pointer is passed on unchecked, null included, so the installed parts must accept
// null.
void GSOInterfaceWorldHost::ShowGameOptions(const KUID* library)
{
    if (GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get())
        parts->ShowGameOptions(m_world, library);
}

void GSOInterfaceWorldHost::ShowLoginDetails()
{
    if (GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get())
        parts->ShowLoginDetails(m_world);
}

void GSOInterfaceWorldHost::ShowHelpPopup(const std::string& content, const KUID& asset, const std::string& name,
                                          float x, float y)
{
    if (GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get())
        parts->ShowHelpPopup(m_world, content, asset, name, x, y);
}

void GSOInterfaceWorldHost::SetTooltipLevel(GameBrowser& browser, int32_t level)
{
    if (GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get())
        parts->SetTooltipLevel(m_world, browser, level);
}

void GSOInterfaceWorldHost::PlaceTooltip(GameBrowser& browser)
{
    if (GSOInterfaceModuleParts* parts = GSOInterfaceModuleParts::Get())
        parts->PlaceTooltip(m_world, browser);
}

Trackpos GSOInterfaceWorldHost::GetLastClickedTrack() const
{
    return m_object.GetLastClickedTrack();
}

// Takes no account of m_world: the owners come from a static call, and the returned pointer is
// never null.
const GSOTrackSearchOwners* GSOInterfaceWorldHost::GetTrackOwners() const
{
    return &GSOTrackScriptHost::WorldStretchOwners();
}
