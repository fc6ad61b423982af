// The typed steps of a tag: its set-up when the walk makes it, and the
// export of the container tree in the second pass, whose operations make the
// remaining checks of each type and run each tag's validators.

#include "container/NIMContainer.h"

#include "definitions/ValidationDefinitions.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshData.h"
#include "tags/NIMTag.h"
#include "text/CXNumberText.h"
#include "text/CXString.h"
#include "text/ZelString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace NIMLib {

namespace {

// Gives each configuration tag a datatype number and later uses that number to check the tag and
// write it out. SetUpTag maps the definition's type word to the number, reports or blanks values
// that do not fit, and hands attachment and mesh names to the data manager. Export then walks tags
// before children, and ExportTag switches on the same number, so the numbers in the two methods
// must agree. Comboboxes that SetUpTag marked with specialSource go through CheckPossibility at
// export, when the data manager is asked whether the value is known. Findings go to the error
// handler, while the bool results tell the caller whether the tree passed.
struct ExportWords
{
    Zel::PString type{"type"}, disabled{"disabled"}, filter{"filter"}, source{"source"}, unique{"unique"},
        category{"category"}, datatype{"datatype"}, script{"script"}, meshAsset{"mesh-asset"}, kind{"kind"},
        extensions{"extensions"}, sound{"sound"}, stringTable{"string-table"}, attachment{"attachment"},
        meshTable{"mesh-table"}, attachedTrack{"attached-track"}, queues{"queues"}, effects{"effects"},
        meshElement{"mesh-element"}, effectCorona{"effect-corona"}, effectAttachment{"effect-attachment"},
        attParent{"att-parent"}, nullKUID{"<NULL>"}, empty{""}, one{"1"}, zero{"0"};
    // Type names, compared by identity.
    Zel::PString tString{"string"}, tStringToken{"string-token"}, tInt{"int"}, tFloat{"float"}, tBool{"bool"},
        tListBox{"listbox"}, tComboBox{"combobox"}, tIntComboBox{"intcombobox"}, tKUID{"kuid"}, tFilePath{"filepath"},
        tFilePathEdit{"filepathedit"}, tVector2{"vector2"}, tVector3{"vector3"}, tRGB{"rgb"}, tVector4{"vector4"},
        tVector5{"vector5"}, tVector6{"vector6"}, tFloatList{"floatlist"}, tDoubleString{"doublestring"},
        tStringKUID{"stringkuid"}, tKUIDBrowser{"kuidbrowser"}, tStringKUIDBrowser{"stringkuidbrowser"};
    // The words SetUpTag treats as comment markers when a tag name has no definition.
    Zel::PString bang{"!"}, rem{"rem"}, semicolon{";"};
};

// The shared words, built on the first call. They are allocated once and not destroyed, so
// references to them stay valid until the process ends.
const ExportWords& X()
{
    static const ExportWords* words = new ExportWords();
    return *words;
}

// An unassigned definition or an absent tag counts as false, so callers need no check of their own
// before asking for a flag.
bool ReadsTrue(const TagContainer& definition, const Zel::PString& name)
{
    return definition.IsAssigned() && definition.HasTag(name) && definition.GetBool(name, false);
}

// An optional sign, digits with at most one '.', at least one digit, and an
// optional exponent; nothing else.
bool IsFloatText(const char* text)
{
    // Traced examples: "-.5e+3" passes; "1.2.3" stops at the second dot and fails the final test;
    // "1e" fails for want of an exponent digit; a leading space fails at once because no digit was
    // seen.
    const char* c = text;
    if (*c == '-' || *c == '+')
        ++c;
    bool digits = false, dot = false;
    for (; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            digits = true;
        else if (*c == '.' && !dot)
            dot = true;
        else
            break;
    }
    // Rejects the empty text, a lone sign and a lone dot, which the loop above lets through
    // without a digit.
    if (!digits)
        return false;
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '-' || *c == '+')
            ++c;
        if (!(*c >= '0' && *c <= '9'))
            return false;
        while (*c >= '0' && *c <= '9')
            ++c;
    }
    // Whatever stopped the scan must be the end of the text, so "1.5f" is refused here.
    return *c == 0;
}

// Changes just the bytes A to Z. Bytes of multi-byte characters stay as they are, and the result
// does not depend on the locale.
Zel::PString LowerASCII(const Zel::PString& text)
{
    std::string lowered(text.TextOrEmpty());
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return Zel::PString(lowered.c_str());
}

// The path's extension is lowered before an exact comparison, so the entries of the list must be
// given in lower case to match.
bool ExtensionIs(const CXString& path, std::initializer_list<const char*> extensions)
{
    const CXString extension = path.GetPathExtensionLower();
    for (const char* e : extensions) {
        if (std::strcmp(extension.Text(), e) == 0)
            return true;
    }
    return false;
}

// The names of the container and its ancestors below the top level,
// outermost first.
std::string ContainerPath(const Container* container, char separator)
{
    // Collected from the inside out and then read backwards. The loop stops at the container
    // without a parent, so the top level adds no name and its own path is the empty string.
    std::vector<const Container*> chain;
    for (const Container* c = container; c && c->GetParent(); c = c->GetParent())
        chain.push_back(c);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path.push_back(separator);
        path += (*it)->GetName().TextOrEmpty();
    }
    return path;
}

// The text belongs to the owner's name and is not copied, so the pointer must not be kept longer
// than the container. A tag without an owner gives "".
const char* HolderName(const Tag* tag)
{
    return tag->GetOwner() ? tag->GetOwner()->GetName().TextOrEmpty() : "";
}

} // namespace

// Build limits in this code are mostly compared as whole hundredths, for example 3.9 as 390, which
// avoids the rounding of a float such as 3.9f.
int32_t Container::Build100() const
{
    return BuildHundredths(m_dataManager->GetBuild());
}

// The null KUID comes back for empty text, for the accepted null words and for unreadable text
// alike. A caller cannot tell these apart from the result; the difference is in whether a finding
// was reported.
KUID Container::ParseStrictKUID(const char* text)
{
    if (!text || !*text)
        return KUID::Null();
    const int32_t b100 = Build100();
    const KUID k = KUID::Parse(text, b100 >= 390);
    if (!k.IsNull())
        return k;
    // The word must match exactly, case included. At build 4.0 (400) it is accepted silently; at
    // 4.1 (410) it falls through to the error below.
    if (std::strcmp(text, "null") == 0 && b100 < 410)
        return KUID::Null();
    // SetUpTag itself writes "<NULL>" into empty kuid tags, so reporting that text would blame the
    // asset for a value the program supplied.
    if (std::strcmp(text, "<NULL>") != 0)
        ReportFinding(GetErrorHandler(), FindingError, "$nim_strict_kuid", {{"$(STRING)", text}}, nullptr, nullptr);
    return KUID::Null();
}

bool Container::IsInComboList(const Zel::PString& value, const TagContainer& definition)
{
    return ValidationDefinitions::ListContains(definition.GetString(X().source), value);
}

// Integer choices go through the same list lookup as text choices; the value is not converted to a
// number first.
bool Container::IsInIntComboList(const Zel::PString& value, const TagContainer& definition)
{
    return IsInComboList(value, definition);
}

bool Container::IsInListBoxList(const Zel::PString& value, const TagContainer& definition)
{
    const Zel::PString list = definition.GetString(X().source);
    const std::string text(value.TextOrEmpty());
    size_t at = 0;
    // Traced for "x;;b": the items are "x", an empty one that is skipped, and "b". A trailing ';'
    // leaves the position at the end of the text and stops the loop. An empty value is never in
    // the list.
    while (at < text.size()) {
        const size_t end = text.find(';', at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!item.empty() && ValidationDefinitions::ListContains(list, Zel::PString(item.c_str())))
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

// Returns true on every path, so a bad value does not stop the walk; problems show up as findings
// or as a blanked value that export reports later. The owner supplies the container name for
// findings, while the obsolete names come from the container the method runs on.
bool Container::SetUpTag(Tag* tag, const TagContainer& definition, const TagContainer* configuration, Container* owner)
{
    const ExportWords& w = X();
    ErrorHandler& errors = GetErrorHandler();
    tag->SetDefinition(definition);
    const Zel::PString type = definition.IsAssigned() ? definition.GetString(w.type) : Zel::PString();
    const Zel::PString value = tag->GetValue();
    const bool hasValue = value.Length() != 0;
    // Called for string, string-token, int and float alone; the other types leave the tag's flag
    // untouched.
    const auto disabled = [&] { tag->disabled = ReadsTrue(definition, w.disabled); };
    const FindingField tagName{"$(TAG_NAME)", tag->GetName().TextOrEmpty()};
    const FindingField contName{"$(CONT_NAME)", owner ? owner->m_name.TextOrEmpty() : ""};
    if (!definition.IsAssigned() || type.Length() == 0) {
        // Falls through to the undefined type below.
    } else if (type == w.tString) {
        tag->SetDataType(2);
        disabled();
        if (definition.HasTag(w.filter))
            tag->filter = definition.GetString(w.filter);
        return true;
    } else if (type == w.tStringToken) {
        tag->SetDataType(3);
        disabled();
        return true;
    } else if (type == w.tInt) {
        tag->SetDataType(1);
        disabled();
        // An empty value is no finding here, and export writes it as 0. The float branch below
        // works the same way, with 0.0.
        if (hasValue && !CXStringIsInteger(value.Text(), true))
            ReportFinding(errors, FindingError, "$nim_container_notinteger", {tagName, contName}, tag, nullptr);
        return true;
    } else if (type == w.tFloat) {
        tag->SetDataType(0);
        disabled();
        if (hasValue && !IsFloatText(value.Text()))
            ReportFinding(errors, FindingError, "$nim_container_notfloat", {tagName, contName}, tag, nullptr);
        return true;
    } else if (type == w.tBool) {
        tag->SetDataType(4);
        // Just a warning, but the value still matters: export writes true for "1" alone, so "yes"
        // is warned about here and becomes false there.
        if (hasValue && value != w.zero && value != w.one)
            ReportFinding(errors, FindingWarning, "$nim_container_notboolean", {tagName, contName}, tag, nullptr);
        return true;
    } else if (type == w.tListBox) {
        tag->SetDataType(13);
        // A value with no listed item is blanked rather than reported. Export then sees an empty
        // listbox and reports that, as a warning or an error depending on the build.
        if (hasValue && !IsInListBoxList(value, definition))
            tag->SetValue(w.empty);
        return true;
    } else if (type == w.tComboBox) {
        tag->SetDataType(11);
        tag->source = definition.GetString(w.source);
        // Attachment names are not in the definition's list, so the value is not judged here. The
        // tag is registered with the data manager, and specialSource makes ExportTag ask
        // CheckPossibility about it.
        if (tag->source == w.attachment) {
            if (ReadsTrue(definition, w.unique))
                m_dataManager->AddUniqueAttachmentTag(tag);
            else
                m_dataManager->AddAttachmentTag(tag);
            tag->specialSource = true;
        } else if (tag->source == w.meshTable || tag->source == w.attachedTrack || tag->source == w.queues ||
                   tag->source == w.effects) {
            // These four choices also come from the asset, so the tag is filed under its source
            // word and its value is left as it is until export.
            m_dataManager->AddSourceTag(tag->source, tag);
            tag->specialSource = true;
        } else if (hasValue && !IsInComboList(value, definition)) {
            // A fixed list can be checked at once. Blanking an unlisted value makes export report
            // an empty combobox.
            tag->SetValue(w.empty);
        }
        return true;
    } else if (type == w.tIntComboBox) {
        tag->SetDataType(12);
        if (hasValue && !IsInIntComboList(value, definition))
            tag->SetValue(w.empty);
        return true;
    } else if (type == w.tKUID) {
        tag->SetDataType(15);
        // Gives the tag a text that ParseStrictKUID turns into the null KUID without a finding, so
        // an empty kuid tag is not an error by itself.
        if (!hasValue)
            tag->SetValue(w.nullKUID);
        return true;
    } else if (type == w.tFilePath || type == w.tFilePathEdit) {
        tag->SetDataType(type == w.tFilePath ? 16 : 17);
        // Decides in ExportFilePath which file extensions are accepted and whether the file must
        // exist.
        tag->fileCategory = definition.GetString(w.datatype);
        tag->isFilePath = true;
        // The tag named "script" leaves before the mesh handling below, so its file is not loaded.
        if (tag->GetName() == w.script)
            return true;
        // With a "mesh-asset" beside the tag, the file is looked for in that other asset and is
        // not loaded from this one. The flag set here makes CheckPossibility accept names it
        // cannot find, since their meshes lie elsewhere.
        if (configuration && configuration->HasTag(w.meshAsset)) {
            CheckAliasMesh(tag, ParseStrictKUID(configuration->GetString(w.meshAsset).TextOrEmpty()), value);
            m_dataManager->meshesFromOtherAsset = true;
        } else if (configuration && configuration->HasTag(Zel::PString("custom-render-plugin"))) {
            // The entry's render plug-in reads its file in a format of its own:
            // it is no mesh of the program's to load.
        } else if (hasValue) {
            m_dataManager->LoadFile(KOBCanonicalPath(value.Text(), false), owner);
        }
        return true;
    } else if (type == w.tVector2 || type == w.tVector3 || type == w.tRGB || type == w.tVector4 || type == w.tVector5 ||
               type == w.tVector6 || type == w.tFloatList || type == w.tDoubleString || type == w.tStringKUID ||
               type == w.tStringKUIDBrowser) {
        // These types need no set-up beyond their number. The number that DataTypeFromName returns
        // must be the one ExportTag handles for the type.
        tag->SetDataType(DataTypeFromName(type.Text()));
        return true;
    } else if (type == w.tKUIDBrowser) {
        tag->SetDataType(19);
        // Category and filter are optional; without them the tag keeps the values it already had.
        if (definition.HasTag(w.category))
            tag->category = definition.GetString(w.category);
        if (definition.HasTag(w.filter))
            tag->filter = definition.GetString(w.filter);
        return true;
    }
    // Reached when the definition is unassigned, or its type is empty or not one of those above.
    // Export will write such a tag as plain text.
    tag->SetDataType(DataTypeUnknown);
    const Zel::PString name = tag->GetName();
    // Comment words were accepted silently before build 2.5.
    const bool comment = name == w.bang || name == w.rem || name == w.semicolon;
    if (m_dataManager->GetBuild() >= 2.5f || !comment) {
        // A name counts as obsolete when the walk remembered it, or when it starts with one of two
        // prefixes. The counts 16 and 13 are the prefix lengths, so "category-era-3" matches and
        // "category-era" does not.
        const bool obsolete =
            std::find(m_obsoleteTagNames.begin(), m_obsoleteTagNames.end(), name) != m_obsoleteTagNames.end() ||
            std::strncmp(name.TextOrEmpty(), "category-region-", 16) == 0 ||
            std::strncmp(name.TextOrEmpty(), "category-era-", 13) == 0;
        // A name never known is an error at each build. An obsolete one is a warning below build
        // 2.9 and an error from 290 on.
        if (!obsolete)
            ReportFinding(errors, FindingError, "$nim_container_nodefinition", {tagName, contName}, tag, nullptr);
        else
            ReportFinding(errors, Build100() >= 290 ? FindingError : FindingWarning, "$nim_container_obsoletetag",
                          {tagName, contName}, tag, nullptr);
    }
    return true;
}

// True means that the value is known or that it cannot be judged, for example because the meshes
// belong to another asset. False comes with a finding, except for a tag that has no owner.
bool Container::CheckPossibility(Tag* tag, TagContainer&)
{
    const ExportWords& w = X();
    ErrorHandler& errors = GetErrorHandler();
    const Zel::PString value = tag->GetValue();
    const Zel::PString source = tag->source;
    if (m_dataManager->IsKnownSourceValue(value, source))
        return true;
    Container* holder = tag->GetOwner();
    if (!holder)
        return false;
    const FindingField tagName{"$(TAG_NAME)", tag->GetName().TextOrEmpty()};
    const FindingField holderName{"$(CONT_NAME)", holder->m_name.TextOrEmpty()};
    // When a mesh failed to load or lies in another asset, the known names are incomplete, so a
    // missing name proves nothing about the value.
    const bool meshesElsewhere = m_dataManager->meshLoadFailed || m_dataManager->meshesFromOtherAsset;
    if (source == w.attachment) {
        if (holder->m_definitionName == w.meshElement) {
            // A mesh element is attached to the sibling container that its "att-parent" tag names.
            // The finding can name a mesh file only if that sibling has one.
            bool result = true, anyParent = false;
            for (const Tag* held : holder->m_tags) {
                if (held->GetName() != w.attParent)
                    continue;
                anyParent = true;
                if (!holder->m_parent)
                    continue;
                // The search does not stop at the first match: each sibling of that name with a
                // mesh gives its own finding.
                for (const Container* sibling : holder->m_parent->m_children) {
                    if (sibling->m_name != held->GetValue())
                        continue;
                    if (MeshData* mesh = m_dataManager->FindMesh(sibling)) {
                        ReportFinding(errors, FindingError, "$nim_container_notavalidpossibility",
                                      {tagName, holderName, {"$(MESH_NAME)", mesh->GetPath().Text()}}, tag, nullptr);
                        result = false;
                    }
                }
            }
            // An "att-parent" that matches no sibling, or a sibling without a mesh, leaves the
            // result true. The error below is for an element with no "att-parent" at all.
            if (anyParent)
                return result;
            ReportFinding(errors, FindingError, "$nim_container_noattparent", {holderName}, tag, nullptr);
            return false;
        }
        if (holder->m_definitionName == w.effectCorona || holder->m_definitionName == w.effectAttachment) {
            // The mesh two levels up; a holder not that deep has none.
            const Container* meshHolder = holder->m_parent ? holder->m_parent->m_parent : nullptr;
            // For a holder at "mesh-table/default/effects/glow", one step up is "effects" and two
            // steps up is "default", the container whose mesh should offer the attachment.
            MeshData* mesh = meshHolder ? m_dataManager->FindMesh(meshHolder) : nullptr;
            if (!mesh)
                return true;
            ReportFinding(errors, FindingError, "$nim_container_notavalidpossibility",
                          {tagName, holderName, {"$(MESH_NAME)", mesh->GetPath().Text()}}, tag, nullptr);
            return false;
        }
        // Checked after the two special kinds of holder, which look for their own mesh and do not
        // consult these flags.
        if (meshesElsewhere)
            return true;
        const std::string path = ContainerPath(holder, '\\');
        ReportFinding(errors, FindingError, "$nim_container_notavalidpossibility2",
                      {tagName, {"$(TAG_VAL)", value.TextOrEmpty()}, {"$(CONT_NAME)", path.c_str()}}, tag, nullptr);
        return false;
    }
    if (source == w.effects) {
        // Unlike for attachments, a failed mesh load does not excuse an unknown effect name;
        // taking meshes from another asset does. The mesh-table branch below follows the same
        // rule.
        if (m_dataManager->meshesFromOtherAsset)
            return true;
        ReportFinding(errors, FindingError, "$nim_container_notavalideffect",
                      {{"$(EFFECT_NAME)", value.TextOrEmpty()}, holderName}, tag, nullptr);
        return false;
    }
    if (source == w.meshTable) {
        if (m_dataManager->meshesFromOtherAsset)
            return true;
        const std::string path = ContainerPath(holder, '/');
        ReportFinding(errors, FindingError, "$nim_container_notavalidmesh",
                      {{"$(MESH_NAME)", value.TextOrEmpty()}, {"$(CONT_NAME)", path.c_str()}}, tag, nullptr);
        return false;
    }
    // Of the sources SetUpTag marks, "attached-track" and "queues" arrive here.
    if (meshesElsewhere)
        return true;
    const std::string path = ContainerPath(holder, '/');
    ReportFinding(errors, FindingError, "$nim_container_notavalidpossibility2",
                  {tagName, {"$(TAG_VAL)", value.TextOrEmpty()}, {"$(CONT_NAME)", path.c_str()}}, tag, nullptr);
    return false;
}

// The value is written even when a check failed, so out stays complete and later checks have
// something to read. The text is read once at the start, while the tag's name is read again at the
// write because some types change it first.
bool Container::ExportTag(Tag* tag, TagContainer& out)
{
    const ExportWords& w = X();
    ErrorHandler& errors = GetErrorHandler();
    const int32_t b100 = Build100();
    const Zel::PString value = tag->GetValue();
    const bool empty = value.Length() == 0;
    const char* holder = HolderName(tag);
    const FindingField tagName{"$(TAG_NAME)", tag->GetName().TextOrEmpty()};
    const FindingField contName{"$(CONT_NAME)", holder};
    const auto report = [&](int32_t level, const char* key) {
        ReportFinding(errors, level, key, {tagName, contName}, tag, nullptr);
    };
    const auto floats = [&] {
        std::vector<float> numbers = ParseNumberList(value);
        out.SetFloatArray(tag->GetName(), numbers);
    };
    // Validators and the component count are both run before their results are combined, so one
    // failure does not hide the findings of the other. The numbers are written either way.
    const auto vector = [&](int32_t n) {
        const bool validators = tag->RunValidators();
        const bool components = tag->CheckArraySize(n);
        floats();
        return validators && components;
    };
    // Run after findings and validators, so these still see the name as the configuration spelled
    // it, while out gets the lower-case one.
    const auto lowerName = [&] { tag->SetName(LowerASCII(tag->GetName())); };
    switch (tag->GetDataType()) {
    case 0: {
        const bool passed = tag->RunValidators();
        out.SetFloat(tag->GetName(), empty ? 0.0f : float(std::atof(value.Text())));
        return passed;
    }
    case 1: {
        const bool passed = tag->RunValidators();
        // Base 10 is fixed, so "010" is read as 10 and not as octal.
        out.SetInt(tag->GetName(), empty ? 0 : int32_t(std::strtol(value.Text(), nullptr, 10)));
        return passed;
    }
    case 2: {
        bool passed;
        if (empty) {
            // An empty string passes quietly just when the tag's direct owner is named "sound" and
            // the build is below 3.1 (310). Validators are not run on an empty string.
            passed = b100 < 310 && std::strcmp(holder, "sound") == 0;
            if (!passed)
                report(FindingError, "$nim_container_emptystringerr");
        } else {
            passed = tag->RunValidators();
        }
        out.SetString(tag->GetName(), value);
        return passed;
    }
    case 3: {
        bool passed = false;
        if (empty) {
            report(FindingError, "$nim_container_emptystringerr");
        } else {
            // The string table sits in the top-level configuration, so a tag in a nested container
            // has to climb to the container without a parent.
            const Container* top = this;
            while (top->m_parent)
                top = top->m_parent;
            const TagContainer table =
                top->m_source.IsAssigned() ? top->m_source.GetSoup(w.stringTable) : TagContainer();
            // A token that is in the table with empty text is refused like a missing one.
            // Validators run only on a token that resolves.
            if (!table.IsAssigned() || table.GetString(value).Length() == 0)
                ReportFinding(errors, FindingError, "$nim_container_invalid_string_token",
                              {{"$(TAG)", tag->GetName().TextOrEmpty()}, {"$(VALUE)", value.TextOrEmpty()}}, tag,
                              nullptr);
            else
                passed = tag->RunValidators();
        }
        out.SetString(tag->GetName(), value);
        return passed;
    }
    case 4: {
        const bool passed = tag->RunValidators();
        out.SetBool(tag->GetName(), value == w.one);
        return passed;
    }
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // The number encodes the component count: datatype 5 needs 2 numbers, and datatype 9 needs
        // 6.
        return vector(tag->GetDataType() - 3);
    case 10: {
        const bool passed = tag->RunValidators();
        // A list of free length, so there is no count to check.
        floats();
        return passed;
    }
    case 11: {
        if (empty)
            report(FindingError, "$nim_container_emptycombobox");
        // Values from a fixed list were already checked in SetUpTag; those whose choices come from
        // the asset are looked up now. CheckPossibility reports its own findings.
        if (tag->specialSource)
            CheckPossibility(tag, out);
        const bool passed = tag->RunValidators();
        out.SetString(tag->GetName(), value);
        return passed;
    }
    case 12: {
        if (empty)
            report(FindingError, "$nim_container_emptycombobox");
        const bool passed = tag->RunValidators();
        out.SetInt(tag->GetName(), int32_t(std::strtol(value.TextOrEmpty(), nullptr, 10)));
        // Validators have already run by this point, so an empty value fails the tag without
        // hiding their findings.
        return !empty && passed;
    }
    case 13: {
        bool passed = true;
        if (empty) {
            // Build 3.4 (340) gives a warning and the tag may still pass; build 3.5 (350) gives an
            // error and the tag fails.
            report(b100 < 350 ? FindingWarning : FindingError, "$nim_container_emptylistbox");
            passed = b100 < 350;
        }
        // RunValidators stands on the left on purpose of order: with the operands swapped, &&
        // would skip the validators once the tag had failed. The cases below rely on the same
        // order.
        passed = tag->RunValidators() && passed;
        out.SetString(tag->GetName(), value);
        return passed;
    }
    case 14: {
        bool passed = true;
        if (tag->GetName().Length() == 0) {
            report(FindingError, "$nim_container_emptyname");
            passed = false;
        }
        // An empty value is a warning and does not fail the tag; an empty name does, since the
        // name is the key under which the value is written.
        if (empty)
            report(FindingWarning, "$nim_container_emptystringwarn");
        passed = tag->RunValidators() && passed;
        lowerName();
        out.SetString(tag->GetName(), value);
        return passed;
    }
    case 15: {
        const KUID k = ParseStrictKUID(value.TextOrEmpty());
        const bool passed = tag->RunValidators();
        out.SetKUID(tag->GetName(), k);
        return passed;
    }
    case 16:
    case 17:
        return ExportFilePath(tag, out);
    case 18: {
        const KUID k = ParseStrictKUID(value.TextOrEmpty());
        bool passed = true;
        if (tag->GetName().Length() == 0) {
            report(FindingError, "$nim_container_emptyname");
            passed = false;
        }
        passed = tag->RunValidators() && passed;
        lowerName();
        out.SetKUID(tag->GetName(), k);
        return passed;
    }
    case 19:
    case 20: {
        const KUID k = ParseStrictKUID(value.TextOrEmpty());
        bool passed = true;
        // Datatypes 19 and 20 share all steps but this one: the name is checked for 20 alone.
        if (tag->GetDataType() == 20 && tag->GetName().Length() == 0) {
            report(FindingError, "$nim_container_emptyname");
            passed = false;
        }
        passed = tag->RunValidators() && passed;
        // Called before the earlier result is looked at, so the null KUID is noted even when a
        // validator failed.
        passed = tag->WarnIfNullKUID() && passed;
        out.SetKUID(tag->GetName(), k);
        return passed;
    }
    case DataTypeUnknown:
        // SetUpTag has already dealt with the missing definition, so the text is kept as it is,
        // without validators and without a second finding.
        out.SetString(tag->GetName(), value);
        return true;
    default:
        // Datatype 21 and anything above 22: not written.
        return true;
    }
}

// The category picks the accepted extensions and whether the file must exist. At most one finding
// about the file is reported, then the validators run in each case, an empty path included.
bool Container::ExportFilePath(Tag* tag, TagContainer& out)
{
    ErrorHandler& errors = GetErrorHandler();
    const Zel::PString value = tag->GetValue();
    const bool empty = value.Length() == 0;
    const FindingField tagName{"$(TAG_NAME)", tag->GetName().TextOrEmpty()};
    const FindingField contName{"$(CONT_NAME)", HolderName(tag)};
    CXString path = KOBCanonicalPath(value.TextOrEmpty(), false);
    path.NormalizePath();
    if (empty) {
        ReportFinding(errors, FindingError, "$nim_container_emptystringwarn", {tagName, contName}, tag, nullptr);
    } else {
        const char* category = tag->fileCategory.TextOrEmpty();
        const char* finding = nullptr;
        // Starts as true, so a category not named below gets the existence check and no extension
        // check.
        bool existence = true;
        if (std::strcmp(category, "meshes") == 0) {
            // Presence is not tested here: for tags that name their own asset's mesh, SetUpTag has
            // already asked the data manager to load the file.
            existence = false;
            if (!ExtensionIs(path, {"im", "lm", "pm", "srt"}))
                finding = "$nim_container_nomeshext";
        } else if (std::strcmp(category, "image") == 0) {
            // An accepted image is registered with the data manager and still goes on to the
            // existence check below.
            if (ExtensionIs(path, {"bmp", "tga", "jpg", "texture"}))
                m_dataManager->RegisterImageFile(path);
            else
                finding = "$nim_container_nopictureext";
        } else if (std::strcmp(category, "animation") == 0) {
            existence = false;
            if (!ExtensionIs(path, {"kin"}))
                finding = "$nim_container_noanimationext";
        } else if (std::strcmp(category, "script") == 0) {
            existence = false;
        }
        // A wrong extension is reported instead of a missing file, not in addition to it.
        if (!finding && existence) {
            CXAutoReference<HolvarAssetAccessor> accessor = m_dataManager->GetAccessor();
            bool found = accessor && accessor->FileExists(path);
            // A compiled texture may be present as its description alone: if "body.texture" is
            // missing, "body.texture.txt" is enough.
            if (!found && accessor && ExtensionIs(path, {"texture"})) {
                CXString description = path;
                description.SetPathExtension("texture.txt");
                found = accessor->FileExists(description);
            }
            if (!found)
                finding = "$nim_container_filenotfound";
        }
        if (finding)
            ReportFinding(errors, FindingError, finding, {tagName, contName, {"$(FILENAME)", path.Text()}}, tag,
                          nullptr);
    }
    const bool passed = tag->RunValidators();
    // Writes the normalized path rather than the text of the configuration, so readers of out see
    // one spelling of it.
    out.SetString(tag->GetName(), Zel::PString(path.Text()));
    return !empty && passed;
}

bool Container::Export(TagContainer& out)
{
    const ExportWords& w = X();
    out.EnsureCreated();
    // An extensions container is passed on whole: its tags and children are not exported one by
    // one. Out gets a copy, so m_extensions itself is not handed over.
    if (m_extensions) {
        TagContainer copy;
        copy.CopyFrom(*m_extensions);
        out.SetSoup(w.extensions, copy);
        return true;
    }
    bool result = true;
    for (Tag* tag : m_tags) {
        // Old kind names are replaced in the tag before it is exported, so its validators and the
        // output both see the current name. "Chunky-Track" is lowered to "chunky-track" and
        // becomes "track"; a kind not listed is just lowered.
        if (tag->GetName() == w.kind) {
            static const Zel::PString bridge("bridge"), track("track"), scenery("scenery");
            const Zel::PString kind = LowerASCII(tag->GetValue());
            const char* k = kind.TextOrEmpty();
            if (std::strcmp(k, "double-track") == 0 || std::strcmp(k, "tunnel") == 0)
                tag->SetValue(bridge);
            else if (std::strcmp(k, "chunky-track") == 0 || std::strcmp(k, "mesh-reducing-track") == 0 ||
                     std::strcmp(k, "obsolete-track") == 0)
                tag->SetValue(track);
            else if (std::strcmp(k, "scenery-trackside") == 0)
                tag->SetValue(scenery);
            else
                tag->SetValue(kind);
        }
        const int32_t type = tag->GetDataType();
        // Every export runs: one failed tag does not hide the findings of
        // the tags after it.
        if ((type >= 0 && type <= 20) || type == DataTypeUnknown) {
            if (!ExportTag(tag, out))
                result = false;
        }
    }
    for (Container* child : m_children) {
        ReportFinding(GetErrorHandler(), FindingInformation, "now exporting the container $(CONT_NAME)",
                      {{"$(CONT_NAME)", child->m_name.TextOrEmpty()}}, nullptr, child);
        TagContainer exported = TagContainer::MakeNew();
        // Recursion finishes the child's whole subtree first, so the validators of nested
        // containers run before the child's own.
        const bool exportedOk = child->Export(exported);
        // Kept apart from the export result so that the validators run even after a failed export.
        // The container on which Export was called does not run its own validators here; that is
        // left to its caller.
        const bool validated = child->RunContainerValidators();
        // The saving name, when there is one, replaces the configuration name as the key. A child
        // that failed is written too.
        out.SetSoup(child->m_savingName.Length() != 0 ? child->m_savingName : child->m_name, exported);
        if (!exportedOk || !validated)
            result = false;
    }
    return result;
}

} // namespace NIMLib
