#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <span>

namespace E2 {

// A uniform block a material (or a non-material program) declares itself:
// its name, its binding (9 to 16 for a material) and whether its uniforms are
// exported one by one as parameters (false: bound as one whole buffer).
struct BlockBinding
{
    Zel::PString name;
    int32_t binding = -1;
    bool parameter = false;
};

// The binding of a block name, -1 when nothing names it. A material program
// looks in the engine's table first ("ViewParameters" 0 to "MaterialData" 8,
// "materialBlock0" to "materialBlock7" 9 to 16; only "MaterialData" is a
// parameter block); any other program looks in the effect table first
// ("SizeData" 18, "BlitData" 19, "ScaleOffset" 20, "effectBlock0" to
// "effectBlock7" 21 to 28), then the engine's table, never as a parameter
// block. Both tables compare text without regard to case. The declared
// bindings come last, by interned name, with their own parameter flag.
// parameterFlag may be null.
int32_t ResolveBlockBinding(const Zel::PString& name, std::span<const BlockBinding> bindings, bool materialProgram,
                            bool* parameterFlag);

} // namespace E2
