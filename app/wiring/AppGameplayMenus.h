#pragma once

#include "AppGameplayMenuHost.h"
#include "AppMenuInterfaceHost.h"
#include "keymap/KeyboardMap.h"
#include "kuid/KUID.h"

#include <memory>
#include <string>
#include <vector>

class GSOGameplayMenu;
class GSOInterface;
class HolvarScriptContext;

// The main menu's entries of the installed gameplay-menu assets: each runs
// its asset's script class in one script context the entries share, over
// one host whose commands and dialogs go where the services say. Made, used
// and dropped on the one thread that runs the main menu; every entry it
// made goes before it does.
class AppGameplayMenus
{
public:
    explicit AppGameplayMenus(AppGameplayMenuHost::Services services);
    ~AppGameplayMenus();
    AppGameplayMenus(const AppGameplayMenus&) = delete;
    AppGameplayMenus& operator=(const AppGameplayMenus&) = delete;

    // The installed, usable gameplay-menu assets, in KUID order.
    static std::vector<KUID> FindInstalled();
    // The asset's entry, its script's Init run; null (logged) before the
    // gameplay-menu script classes have started, for an asset that is no
    // gameplay menu, and when its class makes no menu.
    std::unique_ptr<GSOGameplayMenu> Create(const KUID& kuid);
    // The asset's name in the content database (empty when it has none).
    std::string GetName(const KUID& kuid);
    // One frame of the entries' scripts: pending initialisations and
    // messages, and the control-set bindings whose held key stopped.
    void Step(float seconds);
    // A key the main menu handled: the control sets of the scripts in the
    // entries' context fire their "menu" bindings (context 1); true when
    // one fired. Nothing before the context is made.
    bool DispatchControlSetKey(const KeyboardMap::KeyEvent& event);
    static constexpr uint32_t kMenuContext = 1;

    HolvarScriptContext* GetContext() const { return m_context.get(); }
    // The entries' script context, made with its Interface object at the
    // first asking (or the first entry made).
    HolvarScriptContext& MakeContext();
    // The entries' "Interface": the services' window system shows their
    // help pop-ups (null until the context is made).
    GSOInterface* GetInterface() const { return m_interface.get(); }
    GSOInterfaceHost& GetInterfaceHost() { return m_interfaceHost; }
    AppGameplayMenuHost& GetHost() { return m_host; }

private:
    AppMenuInterfaceHost m_interfaceHost;
    AppGameplayMenuHost m_host;
    std::unique_ptr<HolvarScriptContext> m_context;
    // Goes before the context it is bound in.
    std::unique_ptr<GSOInterface> m_interface;
};
