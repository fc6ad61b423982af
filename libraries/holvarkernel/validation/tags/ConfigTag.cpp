/*
 * Checks one configuration value against its tag definition and writes what it finds to the given
 * log. ConfigTag::Validate first tests the characters of int and float values, then walks the
 * definition's "validation" soup, looks each name up in ValueTable and calls the function found
 * there with that name's sub-soup as parameters. The value functions split the text into numbers,
 * report at most one finding each and return true, so a bad number shows up in the log and not in
 * the result.
 */
#include "tags/ConfigTag.h"

#include "findings/NIMFindingText.h"

#include "containers/TagContainer.h"
#include "fileops/KOBResultsSink.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ValueValidator = bool (*)(ConfigTag&, const TagContainer&, KOBResultsSink&);

struct ValueEntry
{
    Zel::PString name;
    ValueValidator function;
};

const std::vector<ValueEntry>& ValueTable()
{
    // Built on the first call and never deleted, so the entries stay usable even for code that
    // runs during static destruction.
    static const std::vector<ValueEntry>* table = new std::vector<ValueEntry>{
        {Zel::PString("ispositive"), &NIMLib::CheckValuePositive},
        {Zel::PString("isnotzero"), &NIMLib::CheckValueNotZero},
        {Zel::PString("range"), &NIMLib::CheckValueInRange},
    };
    return *table;
}

void Report(KOBResultsSink& log, CXTextBuilder& text)
{
    log.AddEntry(3, text.ToCXString(), TagContainer(), KUID::Null());
}

// Splits the same way as ReadNumberList but without a capacity. Each separator ends a token and an
// empty token counts as 0: "1, 2" gives 1, 0, 2, and an empty value gives a single 0.
std::vector<float> Numbers(const ConfigTag& tag)
{
    const Zel::PString value = tag.GetValue();
    std::vector<float> numbers;
    std::string token;
    for (const char* c = value.TextOrEmpty();; ++c) {
        // The terminating zero is handled as a separator too, so the last token is stored before
        // the loop ends.
        if (*c == ' ' || *c == ',' || *c == 0) {
            numbers.push_back(float(std::atof(token.c_str())));
            token.clear();
            if (*c == 0)
                break;
        } else {
            token.push_back(*c);
        }
    }
    return numbers;
}

// Looks at the characters only, not at their order or number; an empty text passes.
bool OnlyChars(const char* text, const char* allowed)
{
    for (; *text; ++text) {
        if (!std::strchr(allowed, *text))
            return false;
    }
    return true;
}

} // namespace

namespace NIMLib {

int32_t DataTypeFromName(const char* typeName)
{
    // The position in this array is the datatype number, so the order is fixed: "float" must stay
    // at 0 and "int" at 1 to match DataTypeFloat and DataTypeInt.
    static const char* const names[] = {
        "float",        "int",     "string",   "string-token", "bool",       "vector2",     "vector3",
        "vector4",      "vector5", "vector6",  "floatlist",    "combobox",   "intcombobox", "listbox",
        "doublestring", "kuid",    "filepath", "filepathedit", "stringkuid", "kuidbrowser", "stringkuidbrowser"};
    if (!typeName)
        return DataTypeUnknown;
    // "rgb" has no entry of its own and shares number 6 with "vector3".
    if (std::strcmp(typeName, "rgb") == 0)
        return 6;
    for (int32_t i = 0; i < int32_t(sizeof names / sizeof names[0]); ++i) {
        if (std::strcmp(typeName, names[i]) == 0)
            return i;
    }
    return DataTypeUnknown;
}

// Counts every token but stores no more than capacity of them, so count can exceed what was
// written. With capacity 2, "1,2,3" stores 1 and 2 and sets count to 3. A null text reads as one
// empty token.
void ReadNumberList(const char* text, float* first, uint32_t capacity, uint32_t& count)
{
    count = 0;
    std::string token;
    for (const char* c = text ? text : "";; ++c) {
        if (*c == ' ' || *c == ',' || *c == 0) {
            if (count < capacity)
                first[count] = float(std::atof(token.c_str()));
            ++count;
            token.clear();
            if (*c == 0)
                break;
        } else {
            token.push_back(*c);
        }
    }
}

bool CheckValueNotZero(ConfigTag& tag, const TagContainer&, KOBResultsSink& log)
{
    for (float x : Numbers(tag)) {
        if (x == 0.0f) {
            CXTextBuilder text = CXTextBuilder::InitFromTextTag("$nim_val_notzero");
            NIMLib::FillPlaceholder(text, "$(TAG_NAME)", tag.GetName().TextOrEmpty());
            Report(log, text);
            // One finding per value is enough; further zeros add nothing.
            break;
        }
    }
    return true;
}

bool CheckValuePositive(ConfigTag& tag, const TagContainer&, KOBResultsSink& log)
{
    for (float x : Numbers(tag)) {
        // Zero passes here; "isnotzero" is the check that catches it.
        if (x < 0.0f) {
            CXTextBuilder text = CXTextBuilder::InitFromTextTag("$nim_val_notpositive");
            NIMLib::FillPlaceholder(text, "$(TAG_NAME)", tag.GetName().TextOrEmpty());
            Report(log, text);
            break;
        }
    }
    return true;
}

bool CheckValueInRange(ConfigTag& tag, const TagContainer& parameters, KOBResultsSink& log)
{
    static const Zel::PString minName("min"), maxName("max");
    for (float x : Numbers(tag)) {
        const float low = parameters.GetFloat(minName, -FLT_MAX);
        const float high = parameters.GetFloat(maxName, FLT_MAX);
        // Both bounds are inclusive: with min 0 and max 10, the value 10 passes and 10.5 is
        // reported.
        if (low > x || x > high) {
            CXTextBuilder text = CXTextBuilder::InitFromTextTag("$nim_val_notwithinrange");
            NIMLib::FillPlaceholder(text, "$(TAG_NAME)", tag.GetName().TextOrEmpty());
            NIMLib::FillPlaceholder(text, "$(MIN)", CXString::Format("%.2f", double(low)).Text());
            NIMLib::FillPlaceholder(text, "$(MAX)", CXString::Format("%.2f", double(high)).Text());
            NIMLib::FillPlaceholder(text, "$(VALUE)", tag.GetValue().TextOrEmpty());
            Report(log, text);
            break;
        }
    }
    return true;
}

} // namespace NIMLib

bool ConfigTag::Validate(const TagContainer& definition, KOBResultsSink& log)
{
    const Zel::PString value = GetValue();
    const int32_t type = GetDataType();
    const char* key = nullptr;
    if (type == NIMLib::DataTypeInt && !OnlyChars(value.TextOrEmpty(), "-0123456789"))
        key = "$nim_container_notinteger";
    else if (type == NIMLib::DataTypeFloat && !OnlyChars(value.TextOrEmpty(), "-.0123456789"))
        key = "$nim_container_notfloat";
    // A format finding does not end the check; the validators below still run on the same value.
    if (key) {
        CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
        NIMLib::FillPlaceholder(text, "$(TAG_NAME)", GetName().TextOrEmpty());
        NIMLib::FillPlaceholder(text, "$(CONT_NAME)", GetContainerName().TextOrEmpty());
        Report(log, text);
    }
    static const Zel::PString validation("validation");
    const TagContainer validators = definition.GetSoup(validation);
    const uint64_t count = validators.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const Zel::PString name = validators.GetTagName(i);
        bool known = false;
        for (const ValueEntry& entry : ValueTable()) {
            if (entry.name.Entry() == name.Entry()) {
                known = true;
                if (!entry.function(*this, validators.GetSoup(name), log))
                    return false;
            }
        }
        // An unknown name ends the run at once, but validators listed before it have already
        // written their findings.
        if (!known)
            return false;
    }
    return true;
}
