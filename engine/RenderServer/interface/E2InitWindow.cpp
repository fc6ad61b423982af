/*
 * Makes one window through the platform's calls and destroys it with the object.
 */
#include "interface/E2InitWindow.h"

#include "log/ZelLogChannel.h"

namespace E2 {

E2InitWindow::~E2InitWindow()
{
    if (m_handle && m_platform)
        m_platform->Destroy(m_handle);
}

bool E2InitWindow::CreateInitWindow(const char* className)
{
    if (!m_platform || m_handle)
        return false;
    void* handle = nullptr;
    void* deviceContext = nullptr;
    // Success with a null handle counts as failure. The members are set only afterwards, so the
    // destructor destroys only a window that was made.
    if (!m_platform->Create(className ? className : "", handle, deviceContext) || !handle) {
        Zel::LogError("E2InitWindow::CreateInitWindow> the window of class '%s' could not be made",
                      className ? className : "");
        return false;
    }
    m_handle = handle;
    m_deviceContext = deviceContext;
    return true;
}

} // namespace E2
