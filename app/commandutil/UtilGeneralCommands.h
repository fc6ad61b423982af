#pragma once

#include <cstdint>
#include <string>

class UtilCommandContext;

// The general commands about the program, its settings and its
// installation. argv as the dispatcher has it: argv[1] the command, argv[2]
// onwards its arguments; firstKey is argv[2] lower-cased, empty without one.
// Each returns 0 on success, -1 on failure.
int32_t RunGetInstallationDataPath(UtilCommandContext& context);
int32_t RunUninstallUserData(UtilCommandContext& context);
int32_t RunSetLanguage(UtilCommandContext& context, const std::string& firstKey);
int32_t RunRegisterAccount(UtilCommandContext& context, const char* name, const char* password);
int32_t RunSetNextContentId(UtilCommandContext& context, const std::string& firstKey);
int32_t RunDownloadContentListings(UtilCommandContext& context);
int32_t RunListBuilds(UtilCommandContext& context, int32_t argc, const char* const* argv);
int32_t RunPatchFinalise(UtilCommandContext& context, int32_t argc, const char* const* argv,
                         const std::string& firstKey);
int32_t RunSetMaxBackupFolders(UtilCommandContext& context, int32_t argc, const char* const* argv);
