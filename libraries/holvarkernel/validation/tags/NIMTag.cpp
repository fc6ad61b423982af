#include "tags/NIMTag.h"

#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "manager/NIMDataManager.h"
#include "text/CXString.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace NIMLib {

namespace {

// The numbers of a value: pieces ended by spaces and commas (and the end),
// each read as a decimal prefix; so never empty.
std::vector<float> ParseNumberList(const Zel::PString& value)
{
    std::vector<float> numbers;
    std::string piece;
    for (const char* c = value.TextOrEmpty();; ++c) {
        if (*c == ' ' || *c == ',' || *c == 0) {
            numbers.push_back(std::strtof(piece.c_str(), nullptr));
            piece.clear();
            if (*c == 0)
                break;
        } else {
            piece.push_back(*c);
        }
    }
    return numbers;
}

bool IsEmpty(const Tag& tag)
{
    return tag.GetValue().Length() == 0;
}

ErrorHandler& Errors(const Tag& tag)
{
    return *tag.GetErrorHandler();
}

bool BuildBelow(const Tag& tag, int32_t hundredths)
{
    return Container::BuildHundredths(tag.GetDataManager()->GetBuild()) < hundredths;
}

bool FileExistsInAsset(const Tag& tag, const std::string& path)
{
    CXAutoReference<HolvarAssetAccessor> accessor = tag.GetDataManager()->GetAccessor();
    return accessor && accessor->FileExists(KOBCanonicalPath(path.c_str(), false));
}

// Replaces the extension of the last path component, or appends one.
std::string WithExtension(const std::string& path, const char* extension)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + extension;
    return path + extension;
}

bool FileExists(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    if (FileExistsInAsset(tag, tag.GetValue().Text()))
        return true;
    ReportFinding(Errors(tag), BuildBelow(tag, 340) ? FindingWarning : FindingError, "$nim_val_file_dne",
                  {{"$(FILE)", tag.GetValue().Text()}}, &tag, nullptr);
    return false;
}

bool ScriptFileExists(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    const std::string value(tag.GetValue().Text());
    if (value.front() == '/')
        return true;
    if (FileExistsInAsset(tag, WithExtension(value, ".gse")) || FileExistsInAsset(tag, WithExtension(value, ".gs")))
        return true;
    ReportFinding(Errors(tag), FindingError, "$nim_val_scriptfiledne", {{"$(FILE)", value.c_str()}}, &tag, nullptr);
    return false;
}

bool ReadSize(const TagContainer& parameters, int32_t& size)
{
    static const Zel::PString sizeName("size");
    if (!parameters.IsAssigned() || !parameters.HasTag(sizeName))
        return false;
    size = std::atoi(parameters.GetString(sizeName).TextOrEmpty());
    return true;
}

bool ArraySize(Tag& tag, const TagContainer& parameters)
{
    int32_t size = 0;
    return ReadSize(parameters, size) && tag.CheckArraySize(size);
}

bool ArrayMaxSize(Tag& tag, const TagContainer& parameters)
{
    int32_t size = 0;
    return ReadSize(parameters, size) && tag.CheckArrayMaxSize(size);
}

bool NotZero(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    for (float x : ParseNumberList(tag.GetValue())) {
        if (x == 0.0f) {
            ReportFinding(Errors(tag), FindingError, "$nim_val_notzero", {{"$(TAG_NAME)", tag.GetName().Text()}}, &tag,
                          nullptr);
            return false;
        }
    }
    return true;
}

bool Positive(Tag& tag, const TagContainer&)
{
    if (IsEmpty(tag))
        return false;
    for (float x : ParseNumberList(tag.GetValue())) {
        if (x < 0.0f) {
            ReportFinding(Errors(tag), FindingError, "$nim_val_notpositive", {{"$(TAG_NAME)", tag.GetName().Text()}},
                          &tag, nullptr);
            return false;
        }
    }
    return true;
}

bool InRange(Tag& tag, const TagContainer& parameters)
{
    static const Zel::PString minName("min"), maxName("max");
    if (IsEmpty(tag))
        return false;
    const auto bound = [&parameters](const Zel::PString& name) {
        return parameters.IsAssigned() ? std::strtof(parameters.GetString(name).TextOrEmpty(), nullptr) : 0.0f;
    };
    const float low = bound(minName), high = bound(maxName);
    const std::vector<float> numbers = ParseNumberList(tag.GetValue());
    for (float x : numbers) {
        if (x < low || x > high) {
            CXTextBuilder all;
            for (size_t i = 0; i < numbers.size(); ++i)
                all.AppendFormat(i == 0 ? "%f" : ", %f", double(numbers[i]));
            ReportFinding(Errors(tag), FindingError, "$nim_val_notwithinrange",
                          {{"$(TAG_NAME)", tag.GetName().Text()},
                           {"$(MIN)", CXString::Format("%.2f", double(low)).Text()},
                           {"$(MAX)", CXString::Format("%.2f", double(high)).Text()},
                           {"$(VALUE)", all.Text()}},
                          &tag, nullptr);
            return false;
        }
    }
    return true;
}

bool NotTraincar(Tag& tag, const TagContainer&)
{
    static const Zel::PString kind("kind"), traincar("traincar");
    if (!tag.GetOwner() || tag.GetOwner()->GetSourceSoup().GetString(kind) != traincar)
        return true;
    ReportFinding(Errors(tag), FindingError, "$nim_val_not_type",
                  {{"$(TAG_NAME)", tag.GetName().Text()}, {"$(KIND)", "traincar"}}, nullptr, nullptr);
    return false;
}

bool NeedCollateMeshes(Tag& tag, const TagContainer&)
{
    static const Zel::PString collate("collate-meshes");
    if (tag.GetOwner()) {
        for (const Tag* held : tag.GetOwner()->GetTags()) {
            if (held->GetName() == collate)
                return true;
        }
    }
    ReportFinding(Errors(tag), FindingError, "$nim_val_nocollatemeshes",
                  {{"$(TAG_0)", tag.GetName().Text()}, {"$(TAG_1)", "collate-meshes"}}, &tag, nullptr);
    return false;
}

} // namespace

Tag::Tag(int32_t index, Container* owner, const Zel::PString& name) : ConfigTag(name), m_index(index), m_owner(owner) {}

Tag::~Tag()
{
    if (m_owner && m_owner->GetDataManager())
        m_owner->GetDataManager()->UnregisterTag(this);
    m_owner = nullptr;
}

Zel::PString Tag::GetContainerName() const
{
    if (!m_owner)
        return Zel::PString();
    return m_owner->GetSavingName().Length() != 0 ? m_owner->GetSavingName() : m_owner->GetName();
}

DataManager* Tag::GetDataManager() const
{
    return m_owner ? m_owner->GetDataManager() : nullptr;
}

ErrorHandler* Tag::GetErrorHandler() const
{
    DataManager* manager = GetDataManager();
    return manager ? &manager->GetErrors() : nullptr;
}

void Tag::CollectValidators(const TagContainer& definition)
{
    static const Zel::PString validation("validation");
    if (!definition.IsAssigned() || !definition.HasTag(validation))
        return;
    const TagContainer validators = definition.GetSoup(validation);
    const uint64_t count = validators.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = validators.GetTagName(i);
        for (const TagValidatorEntry& entry : TagValidatorTable()) {
            if (entry.name == name) {
                m_validators.push_back(entry.function);
                m_validatorParams.push_back(validators.GetSoupAt(i));
            }
        }
    }
}

bool Tag::RunValidators()
{
    bool passed = true;
    for (size_t i = 0; i < m_validators.size(); ++i) {
        if (!m_validators[i](*this, m_validatorParams[i]))
            passed = false;
    }
    return passed;
}

bool Tag::CheckArraySize(int32_t size)
{
    if (IsEmpty(*this))
        return false;
    if (BuildBelow(*this, 349))
        return true;
    const size_t count = ParseNumberList(m_value).size();
    if (count == size_t(size))
        return true;
    ReportFinding(Errors(*this), FindingError, "$nim_val_arraywrongsize",
                  {{"$(TAG_NAME)", m_name.Text()},
                   {"$(NUM_0)", CXString::Format("%d", size).Text()},
                   {"$(NUM_1)", CXString::Format("%zu", count).Text()}},
                  this, nullptr);
    return false;
}

bool Tag::CheckArrayMaxSize(int32_t size)
{
    if (IsEmpty(*this))
        return false;
    if (BuildBelow(*this, 349))
        return true;
    const size_t count = ParseNumberList(m_value).size();
    if (int64_t(count) <= int64_t(size))
        return true;
    ReportFinding(Errors(*this), FindingError, "$nim_val_arraybeyondmax",
                  {{"$(TAG_NAME)", m_name.Text()},
                   {"$(MAX)", CXString::Format("%d", size).Text()},
                   {"$(FOUND)", CXString::Format("%zu", count).Text()}},
                  this, nullptr);
    return false;
}

const std::vector<TagValidatorEntry>& TagValidatorTable()
{
    // Only the validators this library has: a name missing here binds
    // nothing, as an unknown one.
    static const std::vector<TagValidatorEntry>* table = new std::vector<TagValidatorEntry>{
        {Zel::PString("isnottraincar"), &NotTraincar},
        {Zel::PString("needcollatemeshes"), &NeedCollateMeshes},
        {Zel::PString("ispositive"), &Positive},
        {Zel::PString("isnotzero"), &NotZero},
        {Zel::PString("scriptfileexists"), &ScriptFileExists},
        {Zel::PString("fileexists"), &FileExists},
        {Zel::PString("range"), &InRange},
        {Zel::PString("arraysize"), &ArraySize},
        {Zel::PString("arraymaxsize"), &ArrayMaxSize},
    };
    return *table;
}

} // namespace NIMLib
