/*
 * Turns a post-process XML document into definitions and hands them to the manager. ParseFile
 * loads the text, ParseText builds a node tree and finds the "effects" element, and ReadEffect
 * assembles one definition per "effect" child with the help of the Read methods. A Read method
 * that returns false fails its effect, and that ends the parse. ParseText must set m_path before
 * ReadEffect runs, because failure reports are built from it. The static Parse methods leave their
 * output alone when the text is unknown, so a default set by the caller survives.
 */
#include "postprocess/RenderPostProcessXMLParser.h"

#include "datanode/DNValue.h"
#include "datanode/DNXMLReader.h"
#include "interface/RenderEnumNames.h"
#include "manager/RenderFailure.h"
#include "postprocess/PostProcessManager.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXString.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

namespace E2 {

namespace {

constexpr const char* kSource = "RenderPostProcessXMLParser";

bool SameNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// A missing or non-string key gives empty text, which matches none of the tags searched for here.
std::string KeyText(DNIteratorHandle& it)
{
    DNValueHandle key = it->GetKey();
    if (!key.Get() || key->GetKind() != DNKindString)
        return std::string();
    return std::string(key->GetString().View());
}

// The child elements of a folder with the tag, in document order.
std::vector<DNValueHandle> Children(DNValue* element, const char* tag)
{
    std::vector<DNValueHandle> out;
    // A null or non-folder element yields an empty list, so lookups can be chained without
    // checking each step.
    if (!element || element->GetKind() != DNKindFolder)
        return out;
    for (DNIteratorHandle it = element->Begin(); !it->IsEnd(); it->Next())
        if (SameNoCase(KeyText(it).c_str(), tag))
            out.push_back(it->GetValue());
    return out;
}

// An element's attributes sit in a child folder keyed "xml.attributes". The first such child is
// used, and the handle is null when there is none.
DNValueHandle Attributes(DNValue* element)
{
    for (DNValueHandle& a : Children(element, "xml.attributes"))
        return a;
    return DNValueHandle();
}

// The attribute's text; false when absent.
bool Attribute(DNValue* element, const char* name, std::string& out)
{
    DNValueHandle attributes = Attributes(element);
    if (!attributes.Get() || attributes->GetKind() != DNKindFolder)
        return false;
    for (DNIteratorHandle it = attributes->Begin(); !it->IsEnd(); it->Next()) {
        if (!SameNoCase(KeyText(it).c_str(), name))
            continue;
        DNValueHandle value = it->GetValue();
        // An attribute that is present without a value gives empty text and still returns true,
        // which keeps it distinct from an absent one. When absent, out is not touched.
        out = value.Get() ? std::string(value->GetString().View()) : std::string();
        return true;
    }
    return false;
}

// Hands back the value node itself, so callers can convert it to a type other than text. The
// handle is null when the attribute is absent.
DNValueHandle AttributeValue(DNValue* element, const char* name)
{
    DNValueHandle attributes = Attributes(element);
    if (!attributes.Get() || attributes->GetKind() != DNKindFolder)
        return DNValueHandle();
    for (DNIteratorHandle it = attributes->Begin(); !it->IsEnd(); it->Next())
        if (SameNoCase(KeyText(it).c_str(), name))
            return it->GetValue();
    return DNValueHandle();
}

int32_t IntAttribute(DNValue* element, const char* name)
{
    DNValueHandle v = AttributeValue(element, name);
    return v.Get() ? v->GetInt(0) : 0;
}

bool BoolAttribute(DNValue* element, const char* name)
{
    DNValueHandle v = AttributeValue(element, name);
    return v.Get() ? v->GetBool(false) : false;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// The position in the table is the stored value, so "linear" gives 2. Reordering the names would
// change what definitions carry.
bool RenderPostProcessXMLParser::ParseFilter(const char* text, int32_t& out)
{
    static const char* const names[] = {"default", "nearest", "linear"};
    for (int32_t i = 0; i < 3; ++i) {
        if (SameNoCase(text, names[i])) {
            out = i;
            return true;
        }
    }
    return false;
}

bool RenderPostProcessXMLParser::ParseTextureType(const char* text, int32_t& out)
{
    if (SameNoCase(text, "rgba"))
        out = 1;
    else if (SameNoCase(text, "red"))
        out = 0;
    else
        return false;
    return true;
}

bool RenderPostProcessXMLParser::ParseResolution(const char* text, int32_t& out)
{
    if (SameNoCase(text, "standard"))
        out = 0;
    else if (SameNoCase(text, "hires"))
        out = 1;
    else
        return false;
    return true;
}

// Tries standard blocks 0 to 2 by their file names. The matching index is what a uniform entry
// keeps as its standardIndex.
bool RenderPostProcessXMLParser::ParseStandardBlock(const char* text, int32_t& out)
{
    for (int32_t i = 0; i < 3; ++i) {
        if (SameNoCase(text, PostProcDefn::StandardBlockFileName(i))) {
            out = i;
            return true;
        }
    }
    return false;
}

// Replaces the whole name when it equals an alias, so "RawDepth0" becomes "DepthTarget". Other
// names pass through unchanged.
Zel::PString RenderPostProcessXMLParser::MapInputAlias(const Zel::PString& name)
{
    static const char* const aliases[][2] = {{"RawColor0", "ColorTarget0"},
                                             {"RawDepth0", "DepthTarget"},
                                             {"RawFogBuffer", "DebugTarget1"},
                                             {"PreviousColor", "PreviousTarget"}};
    for (const auto& alias : aliases)
        if (name.CompareText(alias[0]) == 0)
            return Zel::PString(alias[1]);
    return name;
}

// Without a manager the report is dropped. The details are appended rather than assigned, which
// keeps text already in the failure record, and they are lost if no record comes back.
void RenderPostProcessXMLParser::Report(int32_t kind, const char* summary, const std::string& details, int32_t line)
{
    if (!m_manager)
        return;
    if (RenderIface::RenderFailure* failure = m_manager->ReportFailure(kind, summary, kSource, line))
        failure->details += details;
}

bool RenderPostProcessXMLParser::ParseFile(const std::string& path)
{
    // A missing file counts as success with nothing registered, so callers need not check for it
    // first.
    if (!FileExists(path))
        return true;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // Reading through rdbuf does not set the flags of the input stream, so this mainly catches a
    // failed open. An empty file passes and reaches ParseText as empty text.
    if (!in || in.bad()) {
        Report(4, "Failed to load post process xml file.", "Filename: " + path + "\nError code: 2", __LINE__);
        return false;
    }
    return ParseText(path, text.str());
}

bool RenderPostProcessXMLParser::ParseText(const std::string& path, const std::string& text)
{
    CXStreamStaticBuffer stream;
    stream.AttachString(CXString(text.data(), text.size()));
    CXResult result = 0;
    DNValueHandle root;
    // Zero from the reader means success, but a null root is treated as a failure too, since the
    // search below dereferences it.
    if (DNXMLRead(result, root, stream) != 0 || !root.Get()) {
        Report(4, "Failed to load post process xml file.", "Filename: " + path + "\nError code: 2", __LINE__);
        return false;
    }
    m_path = Zel::PString(path.c_str());
    // "effects" is the document element or one of its children.
    std::vector<DNValueHandle> effects = Children(root.Get(), "effects");
    // Looks one level further down when the root has no direct match. The loop stops at the first
    // child that holds an "effects" element.
    if (effects.empty())
        for (DNIteratorHandle it = root->Begin(); !it->IsEnd() && effects.empty(); it->Next())
            effects = Children(it->GetValue().Get(), "effects");
    // A document without an "effects" element is valid and simply defines nothing.
    if (effects.empty())
        return true;
    // Only the first "effects" element found is read; the effects of a second one would be
    // ignored.
    for (DNValueHandle& effect : Children(effects.front().Get(), "effect"))
        if (!ReadEffect(effect.Get()))
            return false;
    return true;
}

// Reads the required name, then the optional attributes, then the child elements, and builds the
// definition only when all of them succeeded. Nothing is registered for an effect that fails part
// way.
bool RenderPostProcessXMLParser::ReadEffect(DNValue* effect)
{
    const std::string file = m_path.TextOrEmpty();
    std::string name;
    if (!Attribute(effect, "name", name)) {
        Report(0, "Post Process effect xml element found with no name.", "File: " + file, __LINE__);
        return false;
    }
    // This string is reused for several attributes. It may hold an earlier value, so it is read
    // only after Attribute returned true.
    std::string text;
    Zel::PString shaderName;
    if (Attribute(effect, "shaderName", text))
        shaderName = Zel::PString(text.c_str());
    Zel::PString vertexProg;
    if (Attribute(effect, "vertexProg", text))
        vertexProg = Zel::PString(text.c_str());
    // "NoVertex" stands only when the attribute is absent; a present but empty vertexDecl replaces
    // it with empty text.
    Zel::PString vertexDecl("NoVertex");
    if (Attribute(effect, "vertexDecl", text))
        vertexDecl = Zel::PString(text.c_str());
    // The mere presence of the attribute, even empty, rejects the effect, because the definition
    // below is built with the standard factory regardless.
    if (Attribute(effect, "factory", text)) {
        Report(0, "Post Process effect expects non-standard factory.  Feature not implemented yet.",
               "File  : " + file + "\nEffect: " + name, __LINE__);
        return false;
    }
    std::vector<PostProcDefn::Input> inputs;
    std::vector<PostProcDefn::Output> outputs;
    std::vector<PostProcDefn::UniformEntry> uniforms;
    std::vector<PostProcDefn::Slot> slots;
    std::vector<PostProcDefn::Define> defines;
    // The order matters for uniforms: ReadUniforms and ReadBlocks append to the same vector, so
    // standard blocks come before named ones. The chain stops at the first reader that fails.
    if (!ReadInputs(effect, inputs) || !ReadOutputs(effect, outputs) || !ReadUniforms(effect, uniforms) ||
        !ReadSlots(effect, slots) || !ReadBlocks(effect, uniforms) || !ReadDefines(effect, defines)) {
        Report(0, "Failed to parse XML post processing effect.", "File: " + file + "\nEffect: " + name, __LINE__);
        return false;
    }
    auto* definition = new PostProcDefn(Zel::PString(name.c_str()), shaderName, std::move(inputs), std::move(outputs),
                                        slots, std::move(uniforms), std::move(defines), PostProcDefn::StandardFactory(),
                                        vertexProg, vertexDecl);
    // The manager receives the pointer and it is not used here afterwards. Without a manager the
    // definition is deleted, so the parse only checks the document.
    if (m_manager)
        m_manager->AddDefinition(definition);
    else
        delete definition;
    return true;
}

// Each element must carry an "input" attribute, and an effect needs at least one input, so an
// empty list is a failure here, unlike in the other readers.
bool RenderPostProcessXMLParser::ReadInputs(DNValue* effect, std::vector<PostProcDefn::Input>& out)
{
    for (DNValueHandle& element : Children(effect, "input")) {
        std::string name;
        if (!Attribute(element.Get(), "input", name))
            return false;
        PostProcDefn::Input input;
        input.name = MapInputAlias(Zel::PString(name.c_str()));
        std::string filter;
        // The result is ignored on purpose of leniency: an unknown filter name keeps the default
        // of the input and does not fail the effect.
        if (Attribute(element.Get(), "filter", filter))
            ParseFilter(filter.c_str(), input.filter);
        out.push_back(input);
    }
    return !out.empty();
}

bool RenderPostProcessXMLParser::ReadOutputs(DNValue* effect, std::vector<PostProcDefn::Output>& out)
{
    for (DNValueHandle& element : Children(effect, "output")) {
        PostProcDefn::Output output;
        std::string text;
        if (Attribute(element.Get(), "name", text)) {
            output.name = Zel::PString(text.c_str());
        } else {
            char generated[32];
            // The number is the count of outputs gathered so far, named ones included. An unnamed
            // third output becomes "StdOutput2" even when the first two have names of their own.
            std::snprintf(generated, sizeof generated, "StdOutput%d", int(out.size()));
            output.name = Zel::PString(generated);
        }
        if (Attribute(element.Get(), "textureType", text))
            ParseTextureType(text.c_str(), output.textureType);
        if (Attribute(element.Get(), "resolution", text))
            ParseResolution(text.c_str(), output.resolution);
        out.push_back(output);
    }
    // An effect without output elements gets a single "rgba" output at "standard" resolution, so
    // the list is never empty on return.
    if (out.empty())
        out.push_back({Zel::PString("StdOutput0"), 1, 0});
    return true;
}

// Each element must bind to one of the standard blocks; an unknown name fails the effect. Kind 0
// marks entries identified by standardIndex, while ReadBlocks uses kind 1 for entries described by
// their block.
bool RenderPostProcessXMLParser::ReadUniforms(DNValue* effect, std::vector<PostProcDefn::UniformEntry>& out)
{
    for (DNValueHandle& element : Children(effect, "uniform")) {
        std::string bind;
        PostProcDefn::UniformEntry entry;
        if (!Attribute(element.Get(), "bind", bind) || !ParseStandardBlock(bind.c_str(), entry.standardIndex))
            return false;
        entry.kind = 0;
        out.push_back(entry);
    }
    return true;
}

bool RenderPostProcessXMLParser::ReadSlots(DNValue* effect, std::vector<PostProcDefn::Slot>& out)
{
    for (DNValueHandle& element : Children(effect, "slot")) {
        std::string name, type, source;
        if (!Attribute(element.Get(), "name", name) || !Attribute(element.Get(), "slotType", type) ||
            !Attribute(element.Get(), "slotSource", source))
            return false;
        const int32_t t = RenderEnumNames::SlotTypes().Find(type.c_str());
        const int32_t s = RenderEnumNames::SlotOrigins().Find(source.c_str());
        // A lookup result of 0 is treated as an unknown name and fails the whole effect, in
        // contrast to the skipped slots below.
        if (t == 0 || s == 0)
            return false;
        (void)IntAttribute(element.Get(), "register"); // read, without effect
        PostProcDefn::Slot slot;
        std::string filter;
        if (Attribute(element.Get(), "filter", filter))
            ParseFilter(filter.c_str(), slot.filter);
        // These slots are left out without failing the effect, so the result can hold fewer slots
        // than the document lists. Every slot kept has source 1.
        if (name.empty() || s != 1 || t < 0)
            continue;
        slot.name = Zel::PString(name.c_str());
        slot.type = t;
        slot.source = s;
        out.push_back(slot);
    }
    return true;
}

bool RenderPostProcessXMLParser::ReadBlocks(DNValue* effect, std::vector<PostProcDefn::UniformEntry>& out)
{
    for (DNValueHandle& element : Children(effect, "block")) {
        std::string name, binding;
        if (!Attribute(element.Get(), "name", name) || !Attribute(element.Get(), "binding", binding))
            return false;
        const bool bulk = BoolAttribute(element.Get(), "bulkExport");
        int32_t number = -1;
        // Twelve characters are the eleven of the prefix plus one digit. "effectBlock3" gives 21 +
        // 3 = 24, while "effectBlock8" leaves the number at -1 and is rejected below.
        if (binding.size() == 12 && strncasecmp(binding.c_str(), "effectBlock", 11) == 0 && binding[11] >= '0' &&
            binding[11] <= '7')
            number = 21 + (binding[11] - '0');
        if (number < 21 || number > 28)
            return false;
        // Checked after the binding, so an unnamed block with a bad binding still fails the
        // effect, and one with a good binding is skipped.
        if (name.empty())
            continue;
        PostProcDefn::UniformEntry entry;
        entry.kind = 1;
        // The stored flag is the inverse of bulkExport: true stores 0, and false or an absent
        // attribute stores 1.
        entry.block = {Zel::PString(name.c_str()), number, uint8_t(bulk ? 0 : 1)};
        out.push_back(entry);
    }
    return true;
}

// Both attributes must be present, though either may be empty. Repeated names are all kept, in
// document order.
bool RenderPostProcessXMLParser::ReadDefines(DNValue* effect, std::vector<PostProcDefn::Define>& out)
{
    for (DNValueHandle& element : Children(effect, "define")) {
        std::string name, value;
        if (!Attribute(element.Get(), "name", name) || !Attribute(element.Get(), "value", value))
            return false;
        out.emplace_back(name, value);
    }
    return true;
}

} // namespace E2
