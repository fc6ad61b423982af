#pragma once

#include <string>

// Masks offensive words in a text in place: each match of the fixed pattern
// list becomes "$@!". A leading "*" of a pattern takes the letters before a
// match with it, a trailing "*" the letters after; a span that begins with
// an exception word stays. ASCII letters match in any case.
void MaskProfanity(std::string& text);
