#pragma once

#include <string>

namespace E2 {

class RenderMaterialManager;

// Reads one XML material file: a "materials" element of "material"
// elements, each with its "name" (required) and "blendGroup", and the child
// elements "scope", "modifier", "slot", "block", "baseShader",
// "projShader", "define" and "linkItem". Every material read becomes a
// material type registered with replace. Tags and attribute names are
// matched without case; what the reader does not know is ignored.
class RenderMaterialXMLParser
{
public:
    explicit RenderMaterialXMLParser(RenderMaterialManager* manager) : m_manager(manager) {}

    // True when every material of the file was registered (also for a
    // missing file or one without materials); false at the first failure,
    // after filing it (kind 3). Materials before the failing one stay.
    bool ReadFile(const std::string& path);

private:
    RenderMaterialManager* m_manager;
};

} // namespace E2
