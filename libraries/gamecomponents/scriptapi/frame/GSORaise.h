#pragma once

// Raises a script exception with the text on the calling script thread
// (which ends it). Outside a script thread the text goes only to the raise
// observer, which tools and tests set to see what a native refused.
void GSORaise(const char* text);
void GSORaisef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One observer per process; null to remove it. Set before natives run.
using GSORaiseObserver = void (*)(const char* text);
void GSOSetRaiseObserver(GSORaiseObserver observer);
