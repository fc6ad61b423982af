#pragma once

#include "modules/W2WindowSystem.h"
#include "state/W2WorldState.h"
#include "text/CXString.h"

#include <cstdint>
#include <map>
#include <memory>

// The common base of the interface modules (main menu, route editor, driver,
// test track and its worker, asset preview, performance heat map): exactly
// one runs a world's interface at a time. A module is bound to one world,
// owns the window system its windows live in, turns the render control's raw
// input into window-system events, keeps the state of each pointer, and asks
// the owner window to close it.
//
// Pointer buttons keep the current and the previous state (bits 0 and 1 the
// primary button, 2 and 3 the secondary); the in-fence hook latches them
// every frame, so a press or release shows to the windows as a difference
// between the two for exactly one frame.
//
// Input reaches a module as jobs posted to the world thread; every operation
// runs there, and none takes a lock.
class HolvarInterfaceModule : public W2InterfaceModuleHooks
{
public:
    static constexpr uint32_t kPrimary = 1;
    static constexpr uint32_t kPrimaryBefore = 2;
    static constexpr uint32_t kSecondary = 4;
    static constexpr uint32_t kSecondaryBefore = 8;

    struct PointerRecord
    {
        uint32_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        // Where the current drag began, or the position after the last
        // captured move.
        float lastX = 0.0f;
        float lastY = 0.0f;
        bool captured = false;
    };

    explicit HolvarInterfaceModule(W2WorldState* world);
    // Tells the world, closes the context menus and tears the window system down.
    ~HolvarInterfaceModule() override;

    void UpdateInFence(float step) override;
    void OnResize(int32_t width, int32_t height) override;

    virtual void OnKey(int32_t key, bool down, uint32_t modifiers);
    // UTF-8; stops at the first sequence that does not decode.
    virtual void OnText(const char* text);
    // code 3 or less: the primary button is down.
    virtual void OnPointer(int32_t x, int32_t y, uint32_t extra, int32_t code);
    virtual void OnSecondaryButton(int32_t button, bool down);
    virtual void OnWheel(int32_t kind, double amount);
    virtual void LatchPointerButtons();
    virtual void OnCloseWindow();
    // key 0 with off: every pointer.
    virtual void SetPointerCaptured(uint64_t key, bool on);
    // key 0: any pointer.
    virtual bool IsPointerCaptured(uint64_t key) const;

    // Posts "close-holvar-interface-module" with the argument to the owner
    // window once; nothing without a world or an owner window.
    void RequestClose(const CXString& argument);
    bool IsCloseRequested() const { return m_closeRequested; }
    // Key 0: the first pointer; without one the centre of the window system.
    void GetStoredPosition(uint64_t key, float& x, float& y) const;
    // Key 0: any pointer.
    bool IsPointerDown(uint64_t key) const;
    void NotifyPointer(PointerRecord& record);

    W2WindowSystem* GetWindowSystem() const override { return m_windowSystem.get(); }
    W2WorldState* GetWorld() const { return m_world; }
    uint32_t GetModifierFlags() const { return m_modifiers; }
    const std::map<uint64_t, PointerRecord>& GetPointers() const { return m_pointers; }

private:
    PointerRecord& Mouse() { return m_pointers[0]; }

    W2WorldState* m_world;
    std::unique_ptr<W2WindowSystem> m_windowSystem;
    std::map<uint64_t, PointerRecord> m_pointers;
    uint32_t m_modifiers = 0;
    bool m_closeRequested = false;
};
