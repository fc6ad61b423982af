#pragma once

#include "text/CXTextBuilder.h"

#include <cstdarg>

// Filling the named "$(NAME)" parameters of interface texts in a text
// builder. Each occurrence present before the call is replaced once: the
// search goes on after the inserted replacement, which is never searched
// again, so a replacement that contains the mark ends too.

// A null find text does nothing; a null replacement is the empty text.
void HolvarTextReplaceAll(CXTextBuilder& text, const char* find, const char* replacement);
// The replacement formatted first.
void HolvarTextReplaceAllFormat(CXTextBuilder& text, const char* find, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
