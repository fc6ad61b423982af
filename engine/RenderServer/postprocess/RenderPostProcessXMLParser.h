#pragma once

#include "postprocess/PostProcDefn.h"
#include "text/ZelPString.h"

#include <string>
#include <vector>

class DNValue;

namespace E2 {

class PostProcessManager;

// Reads one post-processing definition file and registers a definition per
// "effect" element with the manager. Element and attribute names and the
// enumerated values are compared without regard to case; names given as
// values are kept as written. A failing effect ends the file (definitions
// read before it stay registered) with a render failure naming the file.
class RenderPostProcessXMLParser
{
public:
    explicit RenderPostProcessXMLParser(PostProcessManager* manager) : m_manager(manager) {}

    // True on success and when no file exists at the path.
    bool ParseFile(const std::string& path);
    // The same over a document already in memory (path names it in reports).
    bool ParseText(const std::string& path, const std::string& text);

    static bool ParseFilter(const char* text, int32_t& out);
    static bool ParseTextureType(const char* text, int32_t& out);
    static bool ParseResolution(const char* text, int32_t& out);
    static bool ParseStandardBlock(const char* text, int32_t& out);
    static Zel::PString MapInputAlias(const Zel::PString& name);

private:
    bool ReadEffect(DNValue* effect);
    bool ReadInputs(DNValue* effect, std::vector<PostProcDefn::Input>& out);
    bool ReadOutputs(DNValue* effect, std::vector<PostProcDefn::Output>& out);
    bool ReadUniforms(DNValue* effect, std::vector<PostProcDefn::UniformEntry>& out);
    bool ReadSlots(DNValue* effect, std::vector<PostProcDefn::Slot>& out);
    bool ReadBlocks(DNValue* effect, std::vector<PostProcDefn::UniformEntry>& out);
    bool ReadDefines(DNValue* effect, std::vector<PostProcDefn::Define>& out);
    void Report(int32_t kind, const char* summary, const std::string& details, int32_t line);

    PostProcessManager* m_manager;
    Zel::PString m_path;
};

} // namespace E2
