#pragma once

#include "ClientRenderManager.h"

#include <cstddef>
#include <cstdint>

namespace Zel {
class ParamList;
}

namespace E2 {

// The render platform's services: it holds the application settings that
// renderers are checked and started with. One process-wide instance.
class E2Platform
{
public:
    explicit E2Platform(Zel::ParamList* appSettings) : m_appSettings(appSettings) {}
    virtual ~E2Platform() = default;
    virtual void* GetPlatformData() { return nullptr; }
    // Logs the calling thread's last system error after the context text.
    virtual void ReportLastError(const char* context);
    virtual bool Init() { return true; }
    Zel::ParamList* GetAppSettings() const { return m_appSettings; }

private:
    Zel::ParamList* m_appSettings;
};

// The platform on our Win32 layer: its last-error report names the thread's
// last system error ("GetLastError(%d) returned: %s") on the debugger output.
class E2PlatformWin32 : public E2Platform
{
public:
    static constexpr size_t kMaxLine = 1024;
    explicit E2PlatformWin32(Zel::ParamList* appSettings) : E2Platform(appSettings) {}
    ~E2PlatformWin32() override;
    void* GetPlatformData() override { return m_block; }
    // The context text is not part of the line.
    void ReportLastError(const char* context) override;
    bool Init() override;
    // The system's text of one error code.
    static const char* ErrorText(uint32_t code);

private:
    uint8_t* m_block = nullptr;
};

// Interns "NULL" and registers the vertex format keys.
void InitRenderInterfaceNames();
// Makes and initialises the process-wide platform; false (and none) on failure.
bool E2PlatformCreate(Zel::ParamList* appSettings);
void E2PlatformDestroy();
E2Platform* E2PlatformGet();

// Under the platform's lock: makes the client window manager (going on
// whatever it gives), the asset load manager with its thread and,
// only when that succeeds, the client render manager. The process-wide
// manager, or null.
ClientRenderManager* CreateClientRenderManager();
// Destroys the asset load manager, then unloads; only when the unload is
// accepted (or nothing is loading) are the window manager and the manager
// deleted (true).
bool DestroyClientRenderManager(ClientRenderManager* manager);

} // namespace E2
