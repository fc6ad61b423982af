#pragma once

#include "services/TrainsText.h"

#include <string>

// The text with every field ("$(NAME)") replaced by the value.
inline std::string TestTrackFilled(std::string text, const char* field, const std::string& value)
{
    TrainsText::ReplaceAll(text, field, value);
    return text;
}
