#pragma once
// Small pieces every content-manager window builds itself from: its texts
// from the interface string table, and controls anchored into the window.
#include "strings/InterfaceTextDB.h"
#include "text/CXString.h"
#include "toplevel/UIWindow.h"

#include <cstdint>

namespace ContentWindowParts {

// The interface text of a "$key"; empty when the table has none.
inline CXString Localised(const char* key)
{
    return CXString(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

// A new control, opened and added to window with the given anchors; the
// window owns it from then on.
template <class Control>
Control* Add(UIWindow* window, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto* control = new Control();
    control->Open();
    window->AddChild(control);
    control->SetAnchors(left, top, right, bottom, 0, 0);
    return control;
}

} // namespace ContentWindowParts
