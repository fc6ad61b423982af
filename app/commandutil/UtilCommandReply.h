#pragma once

#include "text/CXString.h"

class ResultsLog;

// The reply text of one command line: each entry as "<prefix><subject> :
// <line>" CR LF (prefix "; " information, "! " warning, "- " error, "+ "
// success; subject the KUID text or "<NULL>"), a line of the entry's text a
// reply line, then "OK (<errors> Errors, <warnings> Warnings)" CR LF. Marks
// the log read.
CXString FormatResultsLogReply(ResultsLog& log);

// Writes the bytes as the whole file at path: a fresh file beside it (never
// opened through a link planted there), then the kernel's crash-safe
// replace, so a failed write leaves the old file whole. False, with a log
// line, when the file could not be written.
bool WriteCommandOutputFile(const CXString& path, const char* bytes, uint64_t length);
