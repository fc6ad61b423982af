#pragma once

#include <cstdint>
#include <string>

// How the post-processing window reads its edit boxes: a decimal is an
// optional "-" and digits with at most one "."; empty or other text keeps the
// current value. An integer is an optional "-" and digits; empty text is 0,
// anything else (or an overflow) keeps the current value. Values are shown
// back with "%f" and "%d".
namespace PostProcessingFieldText {

float ReadDecimal(const std::string& text, float current);
int32_t ReadInteger(const std::string& text, int32_t current);
std::string ShowDecimal(float value);
std::string ShowInteger(int32_t value);

} // namespace PostProcessingFieldText
