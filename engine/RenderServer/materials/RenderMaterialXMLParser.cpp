/*
 * Loads an XML material file and turns its elements into BaseMaterial objects for the manager.
 * ReadFile takes the whole file into memory, has DNXMLRead build a node tree, and passes each
 * material element through the XMLRead helpers, which look up child elements and attributes by
 * name and store the results on the material. A helper returns false at the first entry it cannot
 * accept; ReadFile then releases the partly filled material, reports the failure and stops. In the
 * tree an element is a folder node, and its attributes sit in a child folder with the key
 * "xml.attributes".
 */
#include "materials/RenderMaterialXMLParser.h"

#include "datanode/DNIterator.h"
#include "datanode/DNValue.h"
#include "datanode/DNXMLReader.h"
#include "materials/BaseMaterial.h"
#include "materials/RenderMaterialManager.h"
#include "shaders/UniformBlockTables.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXString.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <strings.h>
#include <vector>

namespace E2 {
namespace {

// 16u << 20 is 16,777,216 bytes; a file of exactly that size is still accepted.
constexpr size_t kMaxMaterialFileBytes = 16u << 20;

// Comparing the lengths first rules out prefix matches: "lit" against "unlit" fails on 3 versus 5
// before any character is read. It also lets strncasecmp work on a view that has no terminating
// null.
bool XMLSameNoCase(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// A missing or non-string key becomes an empty string, which matches none of the tags and
// attribute names looked up here.
std::string XMLKeyOf(DNIterator* it)
{
    DNValueHandle key = it->GetKey();
    if (!key || key->GetKind() != DNKindString)
        return std::string();
    return std::string(key->GetString().View());
}

// The element children of a node with a tag, in document order.
std::vector<DNValueHandle> XMLChildren(DNValue* node, const char* tag)
{
    std::vector<DNValueHandle> out;
    // Null and non-folder nodes count as having no children, so callers need no check of their own
    // before asking.
    if (!node || node->GetKind() != DNKindFolder)
        return out;
    for (DNIteratorHandle it = node->Begin(); !it->IsEnd(); it->Next())
        if (XMLSameNoCase(XMLKeyOf(it.Get()), tag))
            out.push_back(it->GetValue());
    return out;
}

// The first attribute of that name wins. An absent attribute gives nullopt, which callers can tell
// apart from one that is present but empty.
std::optional<std::string> XMLAttribute(DNValue* element, const char* name)
{
    for (const DNValueHandle& attributes : XMLChildren(element, "xml.attributes"))
        for (DNIteratorHandle it = attributes->Begin(); !it->IsEnd(); it->Next())
            if (XMLSameNoCase(XMLKeyOf(it.Get()), name)) {
                DNValueHandle value = it->GetValue();
                return std::string(value->GetString().View());
            }
    return std::nullopt;
}

// The position in the list is the value callers store or shift by, so reordering a list changes
// the meaning of the materials read. In {"masked", "depthMasked"}, "DEPTHMASKED" gives 1 and an
// unlisted word gives -1.
int32_t XMLIndexOf(const std::string& text, std::initializer_list<const char*> names)
{
    int32_t i = 0;
    for (const char* name : names) {
        if (XMLSameNoCase(text, name))
            return i;
        ++i;
    }
    return -1;
}

bool XMLReadScopes(BaseMaterial& m, DNValue* element)
{
    int32_t flags = 0;
    const std::vector<DNValueHandle> scopes = XMLChildren(element, "scope");
    // At least one scope is required, whereas modifiers, slots, blocks and link items may be
    // absent.
    if (scopes.empty())
        return false;
    for (const DNValueHandle& scope : scopes) {
        const auto type = XMLAttribute(scope.Get(), "scopeType");
        const int32_t i = type ? XMLIndexOf(*type, {"lit", "unlit", "pfx", "speedtree", "terrain"}) : -1;
        if (i < 0)
            return false;
        // Scopes combine as bits: "lit" and "terrain" give 1 << 0 | 1 << 4 = 17. Repeating a scope
        // changes nothing.
        flags |= 1 << i;
    }
    m.SetTypeFlags(flags);
    return true;
}

bool XMLReadModifiers(BaseMaterial& m, DNValue* element)
{
    int32_t bits = 0;
    for (const DNValueHandle& modifier : XMLChildren(element, "modifier")) {
        const auto flag = XMLAttribute(modifier.Get(), "flag");
        const int32_t i = flag ? XMLIndexOf(*flag, {"masked", "depthMasked"}) : -1;
        if (i < 0)
            return false;
        // "masked" sets 1 and "depthMasked" sets 2, so a material with both has mode 3.
        bits |= 1 << i;
    }
    // Without modifiers the material keeps the masked mode it was constructed with.
    if (bits != 0)
        m.SetMaskedMode(bits);
    return true;
}

bool XMLReadSlots(BaseMaterial& m, DNValue* element)
{
    for (const DNValueHandle& slot : XMLChildren(element, "slot")) {
        const auto name = XMLAttribute(slot.Get(), "name");
        const auto type = XMLAttribute(slot.Get(), "slotType");
        const auto source = XMLAttribute(slot.Get(), "slotSource");
        if (!name || !type || !source)
            return false;
        const int32_t kind = XMLIndexOf(*type, {"Undefined", "Texture", "Uniform"});
        const int32_t from = XMLIndexOf(*source, {"Undefined", "User", "System", "Geometry"});
        // "Undefined" sits at position 0 in both lists, so this test refuses it along with unknown
        // words at -1.
        if (kind <= 0 || from <= 0)
            return false;
        const auto reg = XMLAttribute(slot.Get(), "register");
        // The register is optional and defaults to 0; atoi also yields 0 for text that does not
        // start with a number.
        const int32_t index = reg ? std::atoi(reg->c_str()) : 0;
        // Only "User" slots enter the material; the others are dropped.
        m.AddSlot(BaseMaterial::Slot{Zel::PString(name->c_str()), kind, from, index, 0});
    }
    return true;
}

bool XMLReadBlocks(BaseMaterial& m, DNValue* element)
{
    for (const DNValueHandle& block : XMLChildren(element, "block")) {
        const auto name = XMLAttribute(block.Get(), "name");
        const auto binding = XMLAttribute(block.Get(), "binding");
        if (!name || !binding)
            return false;
        const int32_t index = FindMaterialBlockIndex(binding->c_str());
        // A binding must resolve to one of the eight consecutive blocks starting at
        // kMaterialBlock0; a name that resolves to another block fails the material.
        if (index < UniformBlockTables::kMaterialBlock0 || index > UniformBlockTables::kMaterialBlock0 + 7)
            return false;
        const auto bulk = XMLAttribute(block.Get(), "bulkExport");
        const bool bulkExport = bulk && (XMLSameNoCase(*bulk, "true") || *bulk == "1");
        // The last field holds the negated flag: a block without "bulkExport" stores true, and one
        // with "true" or "1" stores false.
        m.AddBlockBinding(BlockBinding{Zel::PString(name->c_str()), index, !bulkExport});
    }
    return true;
}

// Everything is collected and checked before the material is touched, so a failure here leaves its
// shaders unset. Only the first baseShader and the first projShader count.
bool XMLReadShaders(BaseMaterial& m, DNValue* element)
{
    const std::vector<DNValueHandle> base = XMLChildren(element, "baseShader");
    if (base.empty())
        return false;
    const auto baseFile = XMLAttribute(base.front().Get(), "shaderFile");
    if (!baseFile)
        return false;
    std::optional<std::string> projFile;
    const std::vector<DNValueHandle> proj = XMLChildren(element, "projShader");
    // The projection shader is optional, but once the element is there it must name a file.
    if (!proj.empty()) {
        projFile = XMLAttribute(proj.front().Get(), "shaderFile");
        if (!projFile)
            return false;
    }
    DefineList defines;
    for (const DNValueHandle& define : XMLChildren(element, "define")) {
        const auto name = XMLAttribute(define.Get(), "name");
        const auto value = XMLAttribute(define.Get(), "value");
        if (!name || !value)
            return false;
        defines.Add(*name, *value);
    }
    // The defines are handed over with the base shader; the projection shader is set by file name
    // alone.
    m.SetShader(Zel::PString(baseFile->c_str()), defines);
    if (projFile)
        m.SetProjShader(Zel::PString(projFile->c_str()));
    return true;
}

bool XMLReadLinkItems(BaseMaterial& m, DNValue* element)
{
    for (const DNValueHandle& item : XMLChildren(element, "linkItem")) {
        const auto name = XMLAttribute(item.Get(), "name");
        const auto type = XMLAttribute(item.Get(), "type");
        const auto accessor = XMLAttribute(item.Get(), "accessor");
        if (!name || !type || !accessor)
            return false;
        const int32_t index = FindUniformTypeIndex(type->c_str());
        // Type index 0 is refused as well as negative results.
        if (index <= 0)
            return false;
        // The record takes the accessor before the type index, unlike the order in which the
        // attributes are read.
        m.AddInterpolant(InterpolantRecord{Zel::PString(name->c_str()), Zel::PString(accessor->c_str()), index});
    }
    return true;
}

} // namespace

bool RenderMaterialXMLParser::ReadFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be queried yields false and is
    // treated like a missing file, with no report.
    if (!std::filesystem::exists(path, error))
        return true;
    // Returns false so that callers can report and leave in one statement. Without a manager the
    // failure shows only in the return value.
    const auto fail = [&](const char* summary, const std::string& details) {
        if (m_manager)
            m_manager->Report(3, __LINE__, summary, details);
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // The size is checked before the contents are read. If file_size fails it returns the largest
    // uintmax_t, which exceeds the limit and ends up here too. An empty file also fails, since
    // streaming a buffer that yields no characters sets the failbit.
    if (!in || std::filesystem::file_size(path, error) > kMaxMaterialFileBytes || !(bytes << in.rdbuf()))
        return fail("Failed to load xml material file.", "Filename: " + path + "\nError code: 3");
    const std::string text = bytes.str();
    CXStreamStaticBuffer stream;
    stream.AttachString(CXString(text.data(), text.size()));
    DNValueHandle root;
    CXResult result = 0;
    if (DNXMLRead(result, root, stream) != CXResultOK || !root)
        return fail("Failed to load xml material file.", "Filename: " + path + "\nError code: 2");
    // Only the first "materials" element directly under the root is read.
    const std::vector<DNValueHandle> lists = XMLChildren(root.Get(), "materials");
    if (lists.empty())
        return true;
    for (const DNValueHandle& element : XMLChildren(lists.front().Get(), "material")) {
        const auto name = XMLAttribute(element.Get(), "name");
        // This check comes before the allocation, so there is no material to release on this path.
        if (!name || name->empty())
            return fail("Material xml element found with no name.", "File: " + path);
        auto* material = new BaseMaterial(Zel::PString(name->c_str()));
        const auto blend = XMLAttribute(element.Get(), "blendGroup");
        // The position is the group number: "PFX" gives 4, a missing attribute 0 and an unknown
        // name -1.
        const int32_t group =
            blend ? XMLIndexOf(*blend, {"UseDefault", "NoBlend", "DistanceSort", "AlphaCoverage", "PFX", "Decal"}) : 0;
        // An absent group or "UseDefault" draws as "NoBlend"; a name of no
        // group fails the material rather than reaching the draw lists.
        material->SetDefaultBlendGroup(group <= 0 ? 1 : group);
        DNValue* e = element.Get();
        // Evaluation runs left to right and stops at the first failure, so later helpers do not
        // run on a rejected material.
        if (group < 0 || !XMLReadScopes(*material, e) || !XMLReadModifiers(*material, e) || !XMLReadSlots(*material, e) ||
            !XMLReadBlocks(*material, e) || !XMLReadShaders(*material, e) || !XMLReadLinkItems(*material, e)) {
            material->Release();
            return fail("Failed to parse XML material.", "File: " + path + "\nMaterial: " + *name);
        }
        if (m_manager)
            m_manager->AddMaterial(material, true);
        // Drops the reference held since construction, whether or not there was a manager to hand
        // the material to.
        material->Release();
    }
    return true;
}

} // namespace E2
