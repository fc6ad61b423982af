/*
 * Translates between the text and numeric forms of input contexts and keys. The tables at the top
 * are shared by both directions: the position of a context name is its bit in the mask, and a key
 * row ties a code to the word that is parsed and the interface text that is displayed. Parsing
 * goes from the lower-cased text through word matching to a code, while display goes from the code
 * through the same tables to a name. A display name may be localized text, so it is not meant to
 * be parsed back; the lower-case words are the stable spelling.
 */
#include "keymap/KeyboardMap.h"

#include "strings/InterfaceTextDB.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace KeyboardMapTextDetail {

// The input contexts, in bit order.
constexpr const char* kContexts[] = {
    "menu",          "planner",          "planner-topology", "planner-paint",  "planner-objects",
    "planner-track", "planner-trains",   "planner-tools",    "planner-layers", "driver",
    "driver-cab",    "driver-cab-steam", "driver-dcc",       "railyard",
};

// The two strings serve opposite directions: KeyOfWord compares word, and KeyName looks up text in
// the interface texts.
struct NamedKey
{
    int32_t code;
    const char* word; // as key texts spell it, lower case
    const char* text; // its display name's interface text
};

constexpr NamedKey kNamedKeys[] = {
    {8, "backspace", "$keyboard_key_name_backspace"},
    {9, "tab", "$keyboard_key_name_tab"},
    {13, "enter", "$keyboard_key_name_enter"},
    {16, "shift", "$keyboard_key_name_shift"},
    {17, "ctrl", "$keyboard_key_name_ctrl"},
    {18, "alt", "$keyboard_key_name_alt"},
    {19, "pause", "$keyboard_key_name_pause"},
    {20, "caps lock", "$keyboard_key_name_caps_lock"},
    {27, "escape", "$keyboard_key_name_escape"},
    {32, "space", "$keyboard_key_name_space"},
    {33, "page up", "$keyboard_key_name_page_up"},
    {34, "page down", "$keyboard_key_name_page_down"},
    {35, "end", "$keyboard_key_name_end"},
    {36, "home", "$keyboard_key_name_home"},
    {37, "left", "$keyboard_key_name_left"},
    {38, "up", "$keyboard_key_name_up"},
    {39, "right", "$keyboard_key_name_right"},
    {40, "down", "$keyboard_key_name_down"},
    {45, "insert", "$keyboard_key_name_insert"},
    {46, "delete", "$keyboard_key_name_delete"},
    {106, "num *", "$keyboard_key_name_num_multiply"},
    {107, "num +", "$keyboard_key_name_num_add"},
    {109, "num -", "$keyboard_key_name_num_subtract"},
    {110, "num .", "$keyboard_key_name_num_decimal"},
    {111, "num /", "$keyboard_key_name_num_divide"},
    {144, "num lock", "$keyboard_key_name_num_lock"},
    {145, "scroll lock", "$keyboard_key_name_scroll_lock"},
};

// Punctuation keys shown (and typed in key texts) as their character.
struct Punctuation
{
    int32_t code;
    char character;
};

constexpr Punctuation kPunctuation[] = {
    {186, ';'}, {187, '='}, {188, ','},  {189, '-'}, {190, '.'},  {191, '/'},
    {192, '`'}, {219, '['}, {220, '\\'}, {221, ']'}, {222, '\''},
};

// The key code a word of a key text names; -1 for none.
int32_t KeyOfWord(const std::string& word)
{
    // Expects lower-case input, which ParseKeyText provides. Letters map to their upper-case
    // character code, so "a" gives 65, and digits map to their own character code. A lone "f"
    // returns here as the letter and never reaches the function-key branch.
    if (word.size() == 1) {
        const char c = word[0];
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 'A';
        if (c >= '0' && c <= '9')
            return c;
        for (const Punctuation& p : kPunctuation)
            if (p.character == c)
                return p.code;
    }
    // Two or three characters starting with "f" are treated as a function key and nothing else:
    // "f5" gives 111 + 5 = 116, while "f0", "f16" and "fx" give -1 without a look at the named
    // keys. A new named key of that shape would have to be matched before this branch.
    if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f') {
        int32_t n = 0;
        for (size_t i = 1; i < word.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(word[i])))
                return -1;
            n = n * 10 + (word[i] - '0');
        }
        return n >= 1 && n <= 15 ? 111 + n : -1;
    }
    // Number pad digits are computed, "num 7" giving 96 + 7 = 103. Other five-character words such
    // as "num *" fail the digit test and are found in the table below.
    if (word.size() == 5 && word.compare(0, 4, "num ") == 0 && std::isdigit(static_cast<unsigned char>(word[4])))
        return 96 + (word[4] - '0');
    for (const NamedKey& k : kNamedKeys)
        if (word == k.word)
            return k.code;
    return -1;
}

} // namespace KeyboardMapTextDetail

using namespace KeyboardMapTextDetail;

uint32_t KeyboardMap::ParseContextList(const std::string& text)
{
    // "menu;driver" sets bits 0 and 9, giving 0x201. Names must match exactly, so a blank or a
    // capital letter makes a name unknown.
    uint32_t mask = 0;
    size_t start = 0;
    // The comparison includes the end position, so an empty text or a trailing ";" yields one last
    // empty name, which matches no context and adds nothing.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string name = text.substr(start, end - start);
        for (size_t bit = 0; bit < std::size(kContexts); ++bit)
            if (name == kContexts[bit])
                mask |= 1u << bit;
        start = end + 1;
    }
    return mask;
}

std::string KeyboardMap::ContextListText(uint32_t mask)
{
    std::string text;
    // Bits beyond the table are dropped. The trailing ";" of the result is harmless to
    // ParseContextList, so known bits survive a round trip.
    for (size_t bit = 0; bit < std::size(kContexts); ++bit)
        if (mask & (1u << bit))
            text += std::string(kContexts[bit]) + ";";
    return text;
}

std::string KeyboardMap::KeyName(int32_t key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, char(key));
    if (key >= 112 && key <= 126)
        return "F" + std::to_string(key - 111);
    // The digit is appended to the localized prefix, so 101 shows as that prefix followed by " 5".
    if (key >= 96 && key <= 105)
        return InterfaceTextDB::GetString("$keyboard_key_name_num", false).TextOrEmpty() + std::string(" ") +
               std::to_string(key - 96);
    for (const Punctuation& p : kPunctuation)
        if (p.code == key)
            return std::string(1, p.character);
    for (const NamedKey& k : kNamedKeys)
        if (k.code == key)
            return InterfaceTextDB::GetString(k.text, false).TextOrEmpty();
    if (key < 0)
        return InterfaceTextDB::GetString("$keyboard_key_name_none", false).TextOrEmpty();
    // A code without a name is still shown, for example "#200". Negative keys have returned by
    // now, and the longest result, "#2147483647", fits the buffer with its terminator.
    char code[16];
    std::snprintf(code, sizeof code, "#%d", key);
    return code;
}

std::string KeyboardMap::KeyText(const KeyCombination& keys)
{
    std::string text;
    if (keys.alt && keys.key != 18 && keys.key != 165)
        text += "alt ";
    if (keys.ctrl && keys.key != 17 && keys.key != 163)
        text += "ctrl ";
    if (keys.shift && keys.key != 16 && keys.key != 161)
        text += "shift ";
    return text + KeyName(keys.key);
}

KeyboardMap::KeyCombination KeyboardMap::ParseKeyText(const std::string& source)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which plain char can hold for non-ASCII bytes.
    std::string text;
    for (char c : source)
        text.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    KeyCombination keys;
    if (text == "null" || text == "none")
        return KeyCombination{};
    // Words not yet recognized, joined by blanks. In "ctrl page up", "ctrl" sets its flag, "page"
    // waits here, and "page up" then gives key 33.
    std::string pending;
    size_t at = 0;
    while (at < text.size()) {
        // When no blank is left, find returns npos, the largest size, so min picks the end of the
        // text.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty() && pending.empty())
            continue;
        // A word that names nothing takes the blank after it: "page" + "up".
        const std::string candidate = pending.empty() ? word : pending + " " + word;
        // Modifier words are tested before the key table, so "shift" alone sets the flag and
        // leaves the key at -1.
        if (candidate == "ctrl" || candidate == "control") {
            keys.ctrl = true;
        } else if (candidate == "alt") {
            keys.alt = true;
        } else if (candidate == "shift") {
            keys.shift = true;
        } else if (candidate == "null" || candidate == "none") {
            keys.key = -1;
        } else if (const int32_t code = KeyOfWord(candidate); code >= 0) {
            // A later key name replaces an earlier one: "a b" ends with the code of "b".
            keys.key = code;
        } else {
            pending = candidate;
            continue;
        }
        pending.clear();
    }
    // Leftover words void the whole result, modifiers included: "ctrl foo" gives the default
    // combination, not one with ctrl set.
    if (!pending.empty())
        return KeyCombination{};
    return keys;
}
