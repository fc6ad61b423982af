#pragma once

#include "InterfaceSkins.h"

#include <cstdint>
#include <vector>

// The route editor's tool buttons: one texture group a tool, its picture a
// button face with the tool's sign at its left end and room for the label to
// its right, normal and highlighted. They install with the other skins
// (data/skins "editor-tool-..."); the tool tabs name them by tool.
//
// Content ids <kuid:-1:990170> to <kuid:-1:990194> are the editor's; a
// tool's id never changes once installed (new tools take the next ones).
namespace interfaceskins {

inline constexpr int32_t kEditorToolIconFirst = 990170;
inline constexpr int32_t kEditorToolIconLast = 990194;

// The picture's size: stretched over a 136 by 24 button, the sign's box
// (kSignLeft.. across, kSignTop.. down, kSignWidth by kSignHeight texels)
// comes out about square.
inline constexpr uint32_t kEditorToolIconWidth = 128;
inline constexpr uint32_t kEditorToolIconHeight = 32;
inline constexpr uint32_t kSignLeft = 4;
inline constexpr uint32_t kSignTop = 3;
inline constexpr uint32_t kSignWidth = 19;
inline constexpr uint32_t kSignHeight = 26;

// The tool buttons' skins, in content-id order.
std::vector<SkinAsset> EditorToolIconAssets();

} // namespace interfaceskins
