/*
 * Pumps the Win32 messages of the thread that runs the task and routes each window's messages to
 * its handler. Update steps the handlers, then PumpMessages dispatches, which brings messages into
 * WindowProc; that reads the handler pointer kept in the window's extra bytes and calls it only if
 * it is still in the manager's list. The create and destroy functions publish and withdraw the one
 * instance through g_windows, which WindowProc needs to find that list.
 */
#include "ClientWindowManager.h"

#include "RenderPlatform.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <atomic>

namespace E2 {

namespace {
std::atomic<ClientWindowManagerWin32*> g_windows{nullptr};

constexpr WPARAM kScreenSave = 0xF140;
constexpr WPARAM kMonitorPower = 0xF170;

// Reports the thread's last-error value, so call it straight after the Win32 call that failed.
void ReportError(const char* context)
{
    if (E2Platform* platform = E2PlatformGet())
        platform->ReportLastError(context);
    else
        Zel::LogError("ClientWindowManager> %s: GetLastError(%u)", context, static_cast<unsigned>(GetLastError()));
}
} // namespace

ClientWindowManager::ClientWindowManager() : Zel::Task(Zel::PString("MainMessagePump"), 0.0f, true) {}

// Handlers are not owned: the list is emptied and nothing in it is deleted.
ClientWindowManager::~ClientWindowManager()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_handlers.clear();
}

void ClientWindowManager::AddHandler(ClientWindowHandler* handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (handler && std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end())
        m_handlers.push_back(handler);
}

void ClientWindowManager::RemoveHandler(ClientWindowHandler* handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

bool ClientWindowManager::HasHandler(ClientWindowHandler* handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

std::vector<ClientWindowHandler*> ClientWindowManager::Handlers()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_handlers;
}

int32_t ClientWindowManager::Update(float)
{
    return 0;
}

ClientWindowManagerWin32::~ClientWindowManagerWin32()
{
    // UnregisterClassW fails while a window of the class still exists, so the windows have to be
    // destroyed first.
    if (m_classRegistered && !UnregisterClassW(kClassName, GetModuleHandleW(nullptr)))
        ReportError("Window did not unregister");
}

ClientWindowManagerWin32* ClientWindowManagerWin32::Get()
{
    return g_windows.load();
}

bool ClientWindowManagerWin32::Init()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = &WindowProc;
    wc.cbClsExtra = 0;
    // Room for one 64-bit pointer at offset 0. Windows zeroes these bytes, so messages that arrive
    // before a handler is stored go to DefWindowProcW.
    wc.cbWndExtra = 8; // the window's handler
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    wc.hIconSm = nullptr;
    if (!RegisterClassExW(&wc)) {
        ReportError("Failed to register class");
        return false;
    }
    m_classRegistered = true;
    return true;
}

LRESULT CALLBACK ClientWindowManagerWin32::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* stored = reinterpret_cast<ClientWindowHandler*>(GetWindowLongPtrW(window, 0));
    ClientWindowManagerWin32* manager = Get();
    if (stored && manager) {
        // The stored pointer is only compared until a match shows it is still registered, so a
        // window whose handler was removed falls back to DefWindowProcW.
        for (ClientWindowHandler* handler : manager->Handlers()) {
            if (handler != stored)
                continue;
            LRESULT result = 0;
            if (handler->HandleMessage(window, message, wParam, lParam, &result))
                return result;
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ClientWindowManagerWin32::PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        if (msg.message == WM_SYSCOMMAND) {
            if (msg.wParam == SC_CLOSE) {
                SendMessageW(msg.hwnd, WM_CLOSE, 0, 0);
                return false;
            }
            if (msg.wParam == SC_KEYMENU || msg.wParam == kScreenSave || msg.wParam == kMonitorPower)
                return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

int32_t ClientWindowManagerWin32::Update(float step)
{
    // Handlers() returns a copy, so a handler may add or remove handlers from OnUpdate without
    // locking the non-recursive mutex twice.
    for (ClientWindowHandler* handler : Handlers())
        handler->OnUpdate(step);
    return PumpMessages() ? 0 : kStop;
}

bool CreateClientWindowManager()
{
    auto* manager = new ClientWindowManagerWin32();
    ClientWindowManagerWin32* none = nullptr;
    if (!g_windows.compare_exchange_strong(none, manager)) {
        delete manager;
        return true; // one is there already
    }
    if (!manager->Init()) {
        // Withdrawn before the delete, so Get() stops handing out the pointer first.
        g_windows.store(nullptr);
        delete manager;
        return false;
    }
    return true;
}

void DestroyClientWindowManager()
{
    // The exchange hands the pointer to one caller only, and deleting null does nothing, so a
    // repeated call has no effect.
    delete g_windows.exchange(nullptr);
}

} // namespace E2
