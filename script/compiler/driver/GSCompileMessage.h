#pragma once
// A compiler diagnostic as the caller shows it: the text and whether it
// counts as an error or a warning (neither: a note such as ".. while
// compiling"). The list belongs to the caller and keeps production order.

#include <cstdint>
#include <vector>

#include "text/ZelString.h"

struct GSCompileMessage
{
    Zel::String text;
    uint8_t errorMark = 0;
    uint8_t warningMark = 0;
};

using GSCompileMessageList = std::vector<GSCompileMessage>;
