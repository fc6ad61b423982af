#pragma once

#include "text/CXString.h"

class ResultsLog;

// The reply text of one command line: each entry as "<prefix><subject> :
// <line>" CR LF (prefix "; " information, "! " warning, "- " error, "+ "
// success; subject the KUID text or "<NULL>"), a line of the entry's text a
// reply line, then "OK (<errors> Errors, <warnings> Warnings)" CR LF. Marks
// the log read.
CXString FormatResultsLogReply(ResultsLog& log);
