/*
 * Routes the GL driver's debug messages into the engine log. The constructor registers a static
 * callback with the object itself as user pointer, and each message then arrives in Receive, which
 * counts it and logs it. Uninstall must run with the same context current and before the object
 * goes, because the driver holds a raw pointer to it.
 */
#include "GLDebugOutput.h"

#include "log/ZelLogChannel.h"

#include <GL/glew.h>

#include <string>

namespace E2 {

GLDebugOutput::GLDebugOutput(bool allMessages, bool synchronous) : m_synchronous(synchronous)
{
    // GLEW leaves this function pointer null when the context does not offer the call.
    if (!glDebugMessageCallback)
        return;
    glEnable(GL_DEBUG_OUTPUT);
    glDebugMessageCallback(&Receive, this);
    if (allMessages)
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    if (synchronous)
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    else
        glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    m_installed = glGetError() == GL_NO_ERROR;
}

GLDebugOutput::~GLDebugOutput() = default;

void GLDebugOutput::Uninstall()
{
    if (!m_installed)
        return;
    // The callback goes first, so the driver no longer holds the pointer to this object; a second
    // Uninstall returns early on the cleared flag.
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
    m_installed = false;
}

void GLDebugOutput::Receive(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, int32_t length,
                            const char* message, const void* self)
{
    // GL hands the user pointer back as const, but the counter must change. It is atomic because
    // without synchronous output the driver may call from several threads.
    auto* output = const_cast<GLDebugOutput*>(static_cast<const GLDebugOutput*>(self));
    if (output)
        output->m_messages.fetch_add(1);
    // A negative length means the message is null-terminated; otherwise exactly that many
    // characters are copied, which gives the %s below its terminator.
    const std::string text =
        message ? (length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message)) : "";
    Zel::LogWarning("GLDebugOutput> source 0x%X type 0x%X id %u severity 0x%X: %s", source, type, id, severity,
                    text.c_str());
}

} // namespace E2
