#pragma once

#include "streams/CXResult.h"

class CXString;

// Opening documents, URLs and folders with the desktop's handler. Programs
// are started with an argument vector, never through a shell, and are not
// waited for. Results: 0 ok, -5 invalid argument, -7 not found, -10 access
// denied, -12 bad format, -17 other failure.

// Runs an executable file with the parameters (split at spaces, double quotes
// grouping), or opens any other existing file with the handler; the folder,
// when not empty, is the working folder.
CXResult CXShellExecute(const CXString& file, const CXString& parameters, const CXString& folder);
// Hands an http or https URL, or an existing local folder, to the handler;
// anything else is refused with -5. 0 once handed over, whatever the handler
// does with it.
CXResult CXShellOpen(const CXString& text);
// Shows the folder (or the folder a file lies in) with the handler.
CXResult CXShowInExplorer(const CXString& path);

// The handler program ("xdg-open"); tests point it elsewhere. Null restores it.
void CXShellSetOpenProgram(const char* program);
