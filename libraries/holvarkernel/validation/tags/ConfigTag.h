#pragma once

#include "text/ZelPString.h"

#include <cstdint>

class KOBResultsSink;
class TagContainer;

// Datatype numbers of tag definitions' "type" names; 22 for any other name.
namespace NIMLib {
int32_t DataTypeFromName(const char* typeName);
inline constexpr int32_t DataTypeFloat = 0;
inline constexpr int32_t DataTypeInt = 1;
inline constexpr int32_t DataTypeUnknown = 22;
} // namespace NIMLib

// One configuration value checked against its tag definition on its own: the
// base of the validation's tags and of the asset-editing dialogs' fields.
// Validate runs the number-format check and the value validators the
// definition's "validation" names ("ispositive", "isnotzero", "range"),
// reporting to the given log.
class ConfigTag
{
public:
    explicit ConfigTag(const Zel::PString& name) : m_name(name) {}
    virtual ~ConfigTag() = default;

    // False for a validator name the value table does not know.
    virtual bool Validate(const TagContainer& definition, KOBResultsSink& log);
    virtual Zel::PString GetName() const { return m_name; }
    virtual Zel::PString GetValue() const = 0;
    virtual Zel::PString GetContainerName() const = 0;
    virtual int32_t GetDataType() const = 0;

protected:
    Zel::PString m_name;
};

namespace NIMLib {

// The numbers of a value: tokens split at spaces and commas, each read as a
// decimal (a token that is no number, and the empty token, give 0).
void ReadNumberList(const char* text, float* first, uint32_t capacity, uint32_t& count);

// The value table's validators: each reports its finding (level 3) to the
// log and returns true.
bool CheckValuePositive(ConfigTag& tag, const TagContainer& parameters, KOBResultsSink& log);
bool CheckValueNotZero(ConfigTag& tag, const TagContainer& parameters, KOBResultsSink& log);
// A bound the parameters leave out is open: -FLT_MAX for "min", FLT_MAX for
// "max".
bool CheckValueInRange(ConfigTag& tag, const TagContainer& parameters, KOBResultsSink& log);

} // namespace NIMLib
