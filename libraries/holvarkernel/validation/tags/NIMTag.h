#pragma once

#include "containers/TagContainer.h"
#include "tags/ConfigTag.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <vector>

namespace NIMLib {

class Container;
class DataManager;
class ErrorHandler;
class Tag;

// A tag validator of a validation run: reports to the run's error handler.
using TagValidator = bool (*)(Tag& tag, const TagContainer& parameters);

// One tag of an asset's container while the asset is validated: its value
// as text, its datatype, and the validators its definition names, bound once
// when it is set up. Made only by its container, which owns it.
class Tag : public ConfigTag
{
public:
    Tag(int32_t index, Container* owner, const Zel::PString& name);
    ~Tag() override;

    Zel::PString GetValue() const override { return m_value; }
    // The owner's saving name when it has one, else its name.
    Zel::PString GetContainerName() const override;
    int32_t GetDataType() const override { return m_dataType; }

    // Binds, in order, every tag-table validator the definition's
    // "validation" names (a name twice binds twice); other names are ignored.
    virtual void CollectValidators(const TagContainer& definition);
    // Every bound validator runs, even after one failed.
    bool RunValidators();

    void SetValue(const Zel::PString& value) { m_value = value; }
    // The export writes some types under their lower-cased names.
    void SetName(const Zel::PString& name) { m_name = name; }
    // A KUID browser's value that reads as the null KUID is a warning (not
    // in an "obsolete-table"). Always true.
    bool WarnIfNullKUID();
    void SetDataType(int32_t type) { m_dataType = type; }
    int32_t GetIndex() const { return m_index; }
    Container* GetOwner() const { return m_owner; }
    DataManager* GetDataManager() const;
    ErrorHandler* GetErrorHandler() const;
    const TagContainer& GetDefinition() const { return m_definition; }
    void SetDefinition(const TagContainer& definition) { m_definition = definition; }
    size_t GetValidatorCount() const { return m_validators.size(); }
    TagValidator GetValidator(size_t i) const { return m_validators[i]; }
    const TagContainer& GetValidatorParams(size_t i) const { return m_validatorParams[i]; }

    // The count checks of "arraysize" and "arraymaxsize": false with a
    // finding for a wrong count; nothing is looked at below build 3.49.
    bool CheckArraySize(int32_t size);
    bool CheckArrayMaxSize(int32_t size);

    Zel::PString fileCategory;
    bool specialSource = false;
    Zel::PString source;
    bool disabled = false;
    bool isFilePath = false;
    Zel::PString category;
    Zel::PString filter;

private:
    Zel::PString m_value;
    int32_t m_dataType = DataTypeUnknown;
    int32_t m_index;
    Container* m_owner;
    std::vector<TagValidator> m_validators;
    std::vector<TagContainer> m_validatorParams;
    TagContainer m_definition;
};

// The numbers of a value: every space and comma ends a piece (an empty one
// too), each piece read as a decimal prefix (0 when it has none); so the
// list is never empty: "1, 2" gives 1, 0, 2.
std::vector<float> ParseNumberList(const Zel::PString& value);

// The tag validators' table: {interned name, function}, fixed at start-up.
struct TagValidatorEntry
{
    Zel::PString name;
    TagValidator function;
};
const std::vector<TagValidatorEntry>& TagValidatorTable();

} // namespace NIMLib
