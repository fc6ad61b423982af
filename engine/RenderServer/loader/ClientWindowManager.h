#pragma once

#include "Win32.h"
#include "tasks/ZelTask.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace E2 {

// Something that handles the messages of render windows and steps with the
// message pump.
class ClientWindowHandler
{
public:
    virtual ~ClientWindowHandler() = default;
    // True when it took the message; the result goes in *result.
    virtual bool HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    virtual void OnUpdate(float step) = 0;
};

// The render windows' message pump, a task ("MainMessagePump") on the engine
// task list, so it pumps the thread that runs that list; and the handlers the
// windows' procedure offers messages to.
//
// Locks: the handler lock guards the list's changes; the pump and the window
// procedure take a copy under it and call handlers with it released.
class ClientWindowManager : public Zel::Task
{
public:
    static constexpr int32_t kStop = 2;

    ClientWindowManager();
    ~ClientWindowManager() override;

    using Zel::Task::Init;
    virtual bool Init() { return true; }
    // Steps every handler in list order, then pumps; 2 when the pump stops.
    virtual int32_t Update(float step);
    int32_t Step(float elapsedSeconds) override { return Update(elapsedSeconds); }

    void AddHandler(ClientWindowHandler* handler);
    void RemoveHandler(ClientWindowHandler* handler);
    bool HasHandler(ClientWindowHandler* handler);

protected:
    std::vector<ClientWindowHandler*> Handlers();

private:
    std::mutex m_lock;
    std::vector<ClientWindowHandler*> m_handlers;
};

// The manager on our Win32 layer: it registers the render windows' class,
// "HolvarRenderWindow", whose procedure finds a window's handler in its extra
// bytes.
class ClientWindowManagerWin32 : public ClientWindowManager
{
public:
    static constexpr const char16_t* kClassName = u"HolvarRenderWindow";

    ClientWindowManagerWin32() = default;
    ~ClientWindowManagerWin32() override;

    bool Init() override;
    int32_t Update(float step) override;
    bool IsClassRegistered() const { return m_classRegistered; }

    static ClientWindowManagerWin32* Get();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The thread's waiting messages, each dispatched; false on a stop
    // (WM_QUIT, a system close, key-menu, screen-saver or monitor-power command).
    static bool PumpMessages();

private:
    friend bool CreateClientWindowManager();
    friend void DestroyClientWindowManager();
    bool m_classRegistered = false;
};

// Makes, publishes and initialises the manager; false (and none) when Init fails.
bool CreateClientWindowManager();
void DestroyClientWindowManager();

} // namespace E2
