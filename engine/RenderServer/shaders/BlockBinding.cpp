/*
 * Turns a uniform block's name into its binding by trying up to three sources in turn and stopping
 * at the first that answers. Two constant tables hold the fixed names, and the caller's span
 * supplies the rest. Between the steps a negative binding means that nothing has matched yet, and
 * that is what lets the next source run.
 */
#include "shaders/BlockBinding.h"

#include <strings.h>

namespace E2 {

namespace {

struct FixedBlockRow
{
    const char* name;
    int32_t binding;
};

constexpr FixedBlockRow kMaterialBlockRows[] = {
    {"ViewParameters", 0},       {"GlobalLightData", 1}, {"OffsetBuffer", 2},         {"TransformBuffer", 3},
    {"InfluenceMatrixArray", 4}, {"ObjectLightData", 5}, {"PSSMGenPerObjectData", 6}, {"ObjectDebugOutputData", 7},
    {"MaterialData", 8},         {"materialBlock0", 9},  {"materialBlock1", 10},      {"materialBlock2", 11},
    {"materialBlock3", 12},      {"materialBlock4", 13}, {"materialBlock5", 14},      {"materialBlock6", 15},
    {"materialBlock7", 16},
};
constexpr int32_t kParameterBlockBinding = 8; // "MaterialData"

constexpr FixedBlockRow kEffectBlockRows[] = {
    {"SizeData", 18},     {"BlitData", 19},     {"ScaleOffset", 20},  {"effectBlock0", 21},
    {"effectBlock1", 22}, {"effectBlock2", 23}, {"effectBlock3", 24}, {"effectBlock4", 25},
    {"effectBlock5", 26}, {"effectBlock6", 27}, {"effectBlock7", 28},
};

// Taking the array by reference lets N be deduced, so tables of different lengths share one scan.
// -1 can mean a miss because no row holds a negative binding.
template <size_t N>
int32_t FindFixedBlock(const FixedBlockRow (&rows)[N], const char* name)
{
    for (const FixedBlockRow& row : rows)
        if (::strcasecmp(row.name, name) == 0)
            return row.binding;
    return -1;
}

} // namespace

int32_t ResolveBlockBinding(const Zel::PString& name, std::span<const BlockBinding> bindings, bool materialProgram,
                            bool* parameterFlag)
{
    bool parameter = false;
    int32_t binding = -1;
    const char* text = name.Text();
    if (text) {
        if (materialProgram) {
            binding = FindFixedBlock(kMaterialBlockRows, text);
            parameter = binding == kParameterBlockBinding;
        } else {
            binding = FindFixedBlock(kEffectBlockRows, text);
            if (binding < 0)
                binding = FindFixedBlock(kMaterialBlockRows, text);
        }
        // Fixed names win over declared ones: in an effect program a declared "sizedata" still
        // resolves to 18, whatever binding it carries.
        if (binding < 0) {
            for (const BlockBinding& declared : bindings)
                if (declared.name == name) {
                    binding = declared.binding;
                    parameter = declared.parameter;
                    break;
                }
        }
    }
    // A declared entry can itself hold the default -1 with its flag set, so the flag is cleared to
    // match the failed lookup.
    if (binding < 0)
        parameter = false;
    if (parameterFlag)
        *parameterFlag = parameter;
    return binding;
}

} // namespace E2
