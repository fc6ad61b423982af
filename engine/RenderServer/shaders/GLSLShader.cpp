/*
 * Gives the base shader its defaults, a compile that fails and an include search that adds
 * nothing, so a usable stage has to come from a subclass.
 */
#include "shaders/GLSLShader.h"

namespace E2 {

bool GLSLShader::Compile(const char* source, const char* shaderName, const char* segments,
                         std::span<const BlockBinding> bindings)
{
    (void)source;
    (void)shaderName;
    (void)segments;
    (void)bindings;
    return false;
}

void GLSLShader::GetIncludeFolders(std::vector<std::string>& folders, const std::string& path) const
{
    (void)folders;
    (void)path;
}

} // namespace E2
