/*
 * Reads key bindings from text, one to a line, each a command word followed by its keys in double
 * quotes; a line that does not parse is counted and skipped, so the bindings around it still load.
 */
#include "GameWorldParts.h"

#include <cctype>
#include <sstream>

namespace game {

std::vector<KeyboardMap::KeyBinding> ParseKeyBindings(const std::string& text, int32_t* rejected)
{
    std::vector<KeyboardMap::KeyBinding> bindings;
    int32_t bad = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t at = 0;
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        // Blank lines and lines starting with ';' are passed over without counting as rejected.
        if (at == line.size() || line[at] == ';')
            continue;
        size_t end = at;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        const std::string command = line.substr(at, end - at);
        const size_t open = line.find('"', end);
        // In the line stop "X" the quotes stand at 5 and 7, so the key text has length 7 - 5 - 1 =
        // 1.
        const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        if (close == std::string::npos) {
            ++bad;
            continue;
        }
        const KeyboardMap::KeyCombination keys = KeyboardMap::ParseKeyText(line.substr(open + 1, close - open - 1));
        if (keys.key < 0) {
            ++bad;
            continue;
        }
        const uint32_t modifiers = (keys.shift ? KeyboardMap::kShift : 0) | (keys.ctrl ? KeyboardMap::kControl : 0) |
                                   (keys.alt ? KeyboardMap::kAlt : 0);
        bindings.push_back({command, keys.key, modifiers});
    }
    // The caller may pass null when the count does not matter.
    if (rejected)
        *rejected = bad;
    return bindings;
}

} // namespace game
