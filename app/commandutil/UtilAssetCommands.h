#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

class ResultsLog;
class UtilCommandContext;

// The commands of the asset database: editing and inspection, installs and
// packages, listings and searches, keywords and configuration files, repair
// and precaching. argv as the dispatcher has it: argv[1] the command, argv[2]
// onwards its arguments; firstKey is argv[2] lower-cased (empty without
// one). Paths are taken from argv as given, never from the lower-cased key:
// on this file system the letter case names another file.
//
// Sets handled and returns the command's result (0 success, -1 failure, 255
// for a repair that found errors) when the name is one of them.
int32_t DispatchAssetCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                             int32_t argc, const char* const* argv, bool& handled);

// The families, each over the same arguments.
int32_t DispatchEditCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                            int32_t argc, const char* const* argv, bool& handled);
int32_t DispatchInstallCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                               int32_t argc, const char* const* argv, bool& handled);
int32_t DispatchListCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                            int32_t argc, const char* const* argv, bool& handled);
int32_t DispatchKeywordCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                               int32_t argc, const char* const* argv, bool& handled);
int32_t DispatchRepairCommand(UtilCommandContext& context, const std::string& key, const std::string& firstKey,
                              int32_t argc, const char* const* argv, bool& handled);

// Helpers the families share.
namespace utilcmd {

// Every "$(name)" of the text (the name matched without regard to case)
// replaced by the value; the value is not searched again.
std::string Fill(const std::string& text, const char* name, const std::string& value);
// A plain entry; with a non-null subject the entry is about that asset.
void Add(ResultsLog* log, int32_t level, const std::string& text, const KUID& subject = KUID::Null());
// The KUID's text ("<kuid:u:c>", "<kuid2:u:c:v>" or "<NULL>").
std::string Text(const KUID& kuid);
// A strict KUID: only the bracketed forms and "<NULL>".
KUID ParseStrict(const char* text);

} // namespace utilcmd
