#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the application dialogs need of the window system and its fonts: the
// localised text of a "$" key, the measure of a text in the dialog font, the
// keys a control set binds in a context, and the window's own close. The
// element framework's dialog window implements it.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    virtual std::string Localise(const std::string& key) const = 0;
    // The widest line's width and the font's line height, unscaled pixels.
    virtual float MeasureWidestLine(const std::string& text) const = 0;
    virtual float GetLineHeight() const = 0;
    // The commands that a control set binds in the contexts of a mask.
    virtual std::vector<std::string> GetBoundCommands(const std::string& controlSet, uint32_t contextMask) const = 0;
    // Hands the window to the window system for removal.
    virtual void CloseWindow() = 0;
};

// The number of lines of a text: one more than its line feeds.
inline int32_t DialogLineCount(const std::string& text)
{
    int32_t lines = 1;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}
