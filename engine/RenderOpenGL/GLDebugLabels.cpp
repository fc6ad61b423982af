/*
 * Puts readable names on GL objects and markers around GL commands through whichever debug
 * extension the context has. The label functions first turn a kind number into a GL enum and give
 * up when that yields 0 or GL_KHR_debug is absent. The marker functions ask for the current
 * mechanism on each call and switch on it, so no state is kept between a push and its pop.
 */
#include "GLDebugLabels.h"

#include <GL/glew.h>

#include <cstdio>

namespace E2 {

// The kind is the index into the table, so the order of the entries is part of the interface: 8
// gives GL_TEXTURE, while -1 and 11 give 0, which both label functions take as unknown.
uint32_t GLObjectLabelIdentifier(int32_t kind)
{
    static constexpr GLenum kIdentifiers[] = {GL_BUFFER,
                                              GL_SHADER,
                                              GL_PROGRAM,
                                              GL_VERTEX_ARRAY,
                                              GL_QUERY,
                                              GL_PROGRAM_PIPELINE,
                                              GL_TRANSFORM_FEEDBACK,
                                              GL_SAMPLER,
                                              GL_TEXTURE,
                                              GL_RENDERBUFFER,
                                              GL_FRAMEBUFFER};
    return kind >= 0 && kind < int32_t(std::size(kIdentifiers)) ? kIdentifiers[kind] : 0;
}

bool LabelObject(int32_t kind, uint32_t name, const char* text)
{
    const GLenum identifier = GLObjectLabelIdentifier(kind);
    if (!GLEW_KHR_debug || identifier == 0 || !text)
        return false;
    // A length of -1 makes GL read up to the terminating null. True means the call was made; a GL
    // error it raises is not read here.
    glObjectLabel(identifier, name, -1, text);
    return true;
}

std::string GetObjectLabel(int32_t kind, uint32_t name)
{
    const GLenum identifier = GLObjectLabelIdentifier(kind);
    if (!GLEW_KHR_debug || identifier == 0)
        return std::string();
    // Room for 255 characters and the terminator, so a longer label comes back cut. The length
    // stays 0 when GL refuses the name, which gives an empty string.
    char text[256] = {};
    GLsizei length = 0;
    glGetObjectLabel(identifier, name, sizeof(text), &length, text);
    return std::string(text, size_t(length > 0 ? length : 0));
}

// Works on plain flags, without a context: false, true, true gives ExtDebugMarker.
GLMarkerMechanism ChooseMarkerMechanism(bool khrDebug, bool extDebugMarker, bool gremedy)
{
    if (khrDebug)
        return GLMarkerMechanism::KhrDebug;
    if (extDebugMarker)
        return GLMarkerMechanism::ExtDebugMarker;
    if (gremedy)
        return GLMarkerMechanism::GremedyStringMarker;
    return GLMarkerMechanism::None;
}

GLMarkerMechanism CurrentMarkerMechanism()
{
    return ChooseMarkerMechanism(GLEW_KHR_debug, GLEW_EXT_debug_marker, GLEW_GREMEDY_string_marker);
}

std::string PushMarkerText(const char* text)
{
    char buffer[512];
    // The prefix takes 13 of the 511 characters, so snprintf cuts a text beyond 498.
    std::snprintf(buffer, sizeof(buffer), "Push marker: %s", text ? text : "");
    return buffer;
}

const char* PopMarkerText()
{
    return "Pop debug marker";
}

void InsertMarker(const char* text)
{
    const char* t = text ? text : "";
    switch (CurrentMarkerMechanism()) {
    case GLMarkerMechanism::KhrDebug:
        // Here -1 stands for a null-terminated text; the two older extensions below use 0 for the
        // same.
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                             t);
        break;
    case GLMarkerMechanism::ExtDebugMarker:
        glInsertEventMarkerEXT(0, t);
        break;
    case GLMarkerMechanism::GremedyStringMarker:
        glStringMarkerGREMEDY(0, t);
        break;
    case GLMarkerMechanism::None:
        break;
    }
}

void PushMarker(const char* text)
{
    const char* t = text ? text : "";
    switch (CurrentMarkerMechanism()) {
    case GLMarkerMechanism::KhrDebug:
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, t);
        break;
    case GLMarkerMechanism::ExtDebugMarker:
        glPushGroupMarkerEXT(0, t);
        break;
    // This extension has no groups, so a push and a pop each become a plain string in the command
    // stream.
    case GLMarkerMechanism::GremedyStringMarker:
        glStringMarkerGREMEDY(0, PushMarkerText(t).c_str());
        break;
    case GLMarkerMechanism::None:
        break;
    }
}

void PopMarker()
{
    switch (CurrentMarkerMechanism()) {
    case GLMarkerMechanism::KhrDebug:
        glPopDebugGroup();
        break;
    case GLMarkerMechanism::ExtDebugMarker:
        glPopGroupMarkerEXT();
        break;
    case GLMarkerMechanism::GremedyStringMarker:
        glStringMarkerGREMEDY(0, PopMarkerText());
        break;
    case GLMarkerMechanism::None:
        break;
    }
}

} // namespace E2
