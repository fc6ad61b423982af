#pragma once
// The geometry of a pop-up menu window, in pixels: a border, then items top
// to bottom, text items and separators each of their own height.

namespace win32::menus {

constexpr int kBorder = 2;
constexpr int kItemHeight = 22;
constexpr int kSeparatorHeight = 8;
constexpr int kCheckMargin = 24; // left of the text: the check mark
constexpr int kArrowMargin = 24; // right of the text: the submenu arrow

} // namespace win32::menus
