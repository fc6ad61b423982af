#pragma once

#include "interface/RenderInterfaceValues.h"

namespace E2 {

// The hidden window a back end sets its device up on before any client
// window exists ("DummyWindow"). The window system is the back end's: it
// hands in the calls that make and destroy the window, so the server core
// knows only the handle and the device context.
class E2InitWindow : public E2SystemWindow
{
public:
    class Platform
    {
    public:
        virtual ~Platform() = default;
        // A window of the class with the class name as its title; false when
        // the window system refuses it. The device context may be null.
        virtual bool Create(const char* className, void*& handle, void*& deviceContext) = 0;
        virtual void Destroy(void* handle) = 0;
    };

    static constexpr const char* kName = "DummyWindow";

    // The platform must outlive the window.
    explicit E2InitWindow(Platform* platform) : m_platform(platform) {}
    ~E2InitWindow() override;
    E2InitWindow(const E2InitWindow&) = delete;
    E2InitWindow& operator=(const E2InitWindow&) = delete;

    // False when there is no platform, the window exists already or the
    // window system refuses it (the handle then stays null).
    bool CreateInitWindow(const char* className);

    void* GetWindowHandle() override { return m_handle; }
    void* GetDeviceContext() override { return m_deviceContext; }
    void GetName(Zel::String& out) override { out = Zel::String(kName); }

private:
    Platform* m_platform;
    void* m_handle = nullptr;
    void* m_deviceContext = nullptr;
};

} // namespace E2
