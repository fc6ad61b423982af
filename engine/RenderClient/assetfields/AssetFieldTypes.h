#pragma once

#include "text/ZelPString.h"

#include <cstdint>

// The kinds of an asset's editable interface fields, named by each field's
// "type" tag: "float" 0, "int" 1, "string" 2, "string-token" 3, "bool" 4,
// "vector2" 5, "vector3" and "rgb" 6, "vector4" 7 to "vector6" 9,
// "floatlist" 10, "combobox" 11, "intcombobox" 12, "listbox" 13,
// "doublestring" 14, "kuid" 15, "filepath" 16, "filepathedit" 17,
// "stringkuid" 18, "kuidbrowser" 19, "stringkuidbrowser" 20. Names match by
// identity of the interned string, so by exact text, case included.
constexpr int32_t kAssetFieldTypeUnknown = 22; // any other name, the empty one too
constexpr int32_t kAssetFieldTypeNoName = 21;  // a field without a type name

int32_t AssetFieldTypeFromName(const Zel::PString& name);
// The tag that names a field's type.
const Zel::PString& AssetFieldTypeTag();
