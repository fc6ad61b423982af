#pragma once

#include <atomic>
#include <cstdint>

namespace E2 {

// The OpenGL driver's debug output ("debugOpenGL"): while it is installed on
// the current context, every message the driver gives goes to the engine log
// as "GLDebugOutput> ..." lines, on the thread that caused it.
class GLDebugOutput
{
public:
    // Installs itself on the current context; IsInstalled is false when the
    // context has no debug output. With allMessages every message is switched
    // on ("DebugOpenGLAllMessage"); with synchronous the driver calls back on
    // the thread whose call caused the message ("debugOpenGLSync"), otherwise
    // it may call from threads of its own.
    explicit GLDebugOutput(bool allMessages = false, bool synchronous = true);
    ~GLDebugOutput();
    GLDebugOutput(const GLDebugOutput&) = delete;
    GLDebugOutput& operator=(const GLDebugOutput&) = delete;

    bool IsInstalled() const { return m_installed; }
    bool IsSynchronous() const { return m_synchronous; }
    int32_t GetMessageCount() const { return m_messages.load(); }
    // Takes the debug output off the current context.
    void Uninstall();

private:
    static void Receive(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, int32_t length,
                        const char* message, const void* self);
    bool m_installed = false;
    bool m_synchronous = true;
    std::atomic<int32_t> m_messages{0};
};

} // namespace E2
