#pragma once

#include "text/CXTextBuilder.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

class ConfigTag;

namespace NIMLib {

class Container;
class ErrorHandler;

// A finding's text: the localised text of a "$nim_" key with each "$(NAME)"
// placeholder replaced by its value.
using FindingField = std::pair<const char*, const char*>;
CXTextBuilder MakeFindingText(const char* key, std::initializer_list<FindingField> fields = {});
// Replaces every occurrence of the placeholder; a value that contains the
// placeholder is not expanded again.
void FillPlaceholder(CXTextBuilder& text, const char* placeholder, const char* value);
// Builds the text and hands it to the handler; false for a repeat.
bool ReportFinding(ErrorHandler& errors, int32_t level, const char* key, std::initializer_list<FindingField> fields,
                   const ConfigTag* tag, const Container* container);

} // namespace NIMLib
