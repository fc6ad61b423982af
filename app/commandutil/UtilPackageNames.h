#pragma once

#include "text/CXString.h"

// A package name from outside made safe to be one folder name under the
// database's "packages" folder: every character but a blank, '-', a digit,
// a letter A to Z or a to z and '_' becomes '_' (so no '/', '\' or '.'
// survives), trailing and then leading blanks go, an empty result is
// "Untitled". The result is not yet lower-cased.
CXString KOBSanitisePackageName(const char* name);
// The cleaned name in lower case, as packages are stored.
CXString KOBPackageFolderName(const char* name);
