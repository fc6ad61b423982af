#include "VoskOperationsService.h"

#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "maintenance/KOBRepairDatabase.h"

#include <algorithm>

void VoskOperationsService::RepairDatabaseAtStartup()
{
    const int32_t level = std::max(kKOBRepairBuiltins, AssetIndex::Global().GetRepairLevel());
    KOBTaskRepairDatabase task;
    if (!task.Run(level, true)) {
        Zel::LogError("VoskOperationsService::RepairDatabaseAtStartup> another repair is running");
        return;
    }
    Zel::LogProgress("Repaired the asset database at level %d (%s): %d warning(s), %d error(s)", level,
                     KOBRepairLevelName(level), task.GetWarningCount(), task.GetErrorCount());
}
