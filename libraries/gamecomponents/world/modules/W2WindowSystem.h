#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class HolvarInterfaceModule;
class W2WorldState;

// A key event as the window system takes it: the key, whether it went down,
// a zero byte, and one byte per modifier group (1 when any of its bits is
// set in the render control's modifier flags: 0x90, 0x48, 0x22, 0x01).
struct W2KeyEvent
{
    int32_t key = 0;
    uint8_t down = 0;
    uint8_t zero = 0;
    uint8_t modifiers[4] = {};
};

// A top-level window of a window system. One marked to survive goes over to
// the next module's window system when the module changes.
class W2Window
{
public:
    virtual ~W2Window() = default;
    bool SurvivesModuleChange() const { return m_survives; }
    void SetSurvivesModuleChange(bool survives) { m_survives = survives; }

private:
    bool m_survives = false;
};

// The root element of an interface module's windows. The game interface
// makes the real one (with its elements, context menus and 2-D drawing)
// through W2WindowSystemServices; this base keeps the screen rectangle and
// the top-level windows, and takes input without acting on it.
//
// World thread only, like the module that owns it.
class W2WindowSystem
{
public:
    W2WindowSystem(HolvarInterfaceModule* module, W2WorldState* world) : m_module(module), m_world(world) {}
    virtual ~W2WindowSystem() = default;
    W2WindowSystem(const W2WindowSystem&) = delete;
    W2WindowSystem& operator=(const W2WindowSystem&) = delete;

    // Input.
    virtual void OnKey(const W2KeyEvent&) {}
    virtual void OnChar(uint32_t /*codePoint*/) {}
    virtual void OnMouseButton(int32_t /*pointer*/, float /*x*/, float /*y*/, uint32_t /*buttons*/) {}
    virtual void OnPointerMotion(int32_t /*pointer*/, float /*dx*/, float /*dy*/, uint32_t /*buttons*/) {}
    virtual void OnWheel(float /*amount*/) {}
    // The windows refit a new screen size.
    virtual void OnScreenResize(float /*width*/, float /*height*/) {}

    // Closes the context menus open in this window system.
    virtual void CloseContextMenus() {}
    // Before deletion: its windows and the callback object it holds go.
    virtual void TearDown() { m_windows.clear(); }
    virtual void Draw() {}
    virtual void Update(float /*step*/) {}
    virtual void TriggerSoundEvent(const char* /*name*/) {}

    void SetPosition(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    void SetSize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }

    void AddWindow(std::unique_ptr<W2Window> window);
    // Detaches the windows marked to survive, in their order.
    std::vector<std::unique_ptr<W2Window>> TakeSurvivingWindows();
    void AttachWindows(std::vector<std::unique_ptr<W2Window>> windows);
    const std::vector<std::unique_ptr<W2Window>>& GetWindows() const { return m_windows; }

    HolvarInterfaceModule* GetModule() const { return m_module; }
    W2WorldState* GetWorld() const { return m_world; }

private:
    HolvarInterfaceModule* m_module;
    W2WorldState* m_world;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    std::vector<std::unique_ptr<W2Window>> m_windows;
};

// Makes the window system of a new module; the default makes the base one.
class W2WindowSystemServices
{
public:
    virtual ~W2WindowSystemServices() = default;
    virtual std::unique_ptr<W2WindowSystem> Create(HolvarInterfaceModule& module, W2WorldState* world);

    // Null uninstalls; the services must outlive every module made meanwhile.
    static void Install(W2WindowSystemServices* services);
    static W2WindowSystemServices& Get();
};
