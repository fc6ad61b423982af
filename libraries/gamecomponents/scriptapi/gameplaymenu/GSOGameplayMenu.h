#pragma once

#include "gameplaymenu/GSOGameplayMenuBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class GameBrowser;

// The object behind one entry of the main menu, whose asset's script class
// derives from "GameplayMenu": it owns the script browser whose pages show
// in the entry's tile and the entry's mode (0 not shown, 1 a tile of the
// grid, 2 open), tells its script of every change of mode and of changes to
// the content database, and refuses the menu natives while not open. The
// main menu module makes one per entry and sets its modes. Menu world's
// thread only.
class GSOGameplayMenu : public GSOGameplayMenuBase
{
public:
    static constexpr size_t kNativeCount = 1;
    static constexpr const char* kClosed = "Attempted to use GameplayMenu functionality while closed.";

    GSOGameplayMenu(GSOGameplayMenuHost& host, GSRuntime::GSContext* context);

    // The object of one menu entry: its asset's class bound, on the
    // context's router, and its script's Init given the asset object (one
    // count, taken over; 0 for none). Null, with nothing left behind, when
    // the class is no "GameplayMenu" or its instance cannot be made.
    static std::unique_ptr<GSOGameplayMenu> Create(GSOGameplayMenuHost& host, GSRuntime::GSContext* context,
                                                   GSRuntime::GSClass* cls, uint64_t asset);
    ~GSOGameplayMenu() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // The script class must derive from "GameplayMenu".
    bool AcceptScriptClass(GSRuntime::GSClass* cls) override;
    // Raises unless open.
    bool IsUsable() override;
    void FinishDeleteMap() override;
    void FinishDeleteSession() override;

    // A change calls the script's SetGameplayMenuMode with the browser.
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    // The script's KOBRequestRefresh (skipped when it has none).
    void RequestRefresh();
    GameBrowser* GetBrowser() const { return m_browser.get(); }

    void NativeCloseGameplayMenu(GSRuntime::GSStack* stack);

private:
    // A script method of the instance; false when it has none.
    bool HasScriptMethod(const char* signature);

    std::unique_ptr<GameBrowser> m_browser;
    int32_t m_mode = 0;
};
