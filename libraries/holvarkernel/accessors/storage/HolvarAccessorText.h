#pragma once

#include <initializer_list>
#include <utility>

// Logs the localised text of a "$" key (or a plain text) at level 3 through
// the thread's log, each "$(NAME)" placeholder replaced by its value.
void HolvarAccessorLogKey(const char* key, std::initializer_list<std::pair<const char*, const char*>> fields);
