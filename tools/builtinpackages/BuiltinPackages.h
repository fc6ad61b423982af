#pragma once

#include "GeneratedFiles.h"

#include <string>
#include <vector>

// The installation's built-in packages (data/builtin/<name>) are authored as
// text: the manifest "config.txt" and, for every asset it lists, the asset's
// "content/<kuid spaced text>/config.txt". The asset index reads a package's
// assets from binary files only (each asset's "config.chump" and the
// package's "config-cache.chump"), and the installation folder is not
// written to at run time, so those are generated here and committed.
namespace builtinpackages {

// The generated files of the package in folder, paths relative to it: each
// listed asset's "content/<spaced>/config.chump" (its text configuration in
// binary form) and "config-cache.chump" (one child per asset, named by the
// KUID's text, holding its configuration). False, with error, for a package
// whose folder name is empty or not lower case, whose manifest is missing or
// lists no asset, whose entry has no KUID, or whose asset's configuration is
// missing, empty or names another KUID; files is then left empty.
bool BuildPackage(const std::string& folder, std::vector<generatedfiles::GeneratedFile>& files, std::string& error);

// Builds and writes every package below builtinFolder (each sub-folder with a
// "config.txt"), stopping at the first failure.
bool WriteBuiltinPackages(const std::string& builtinFolder, std::string& error);

} // namespace builtinpackages
