// A shared object in the plug-in folder without the plug-in entry point.
#include "ORUInterface.h"

extern "C" ORU_API int32_t ORUNoEntryPluginVersion(void)
{
    return 1;
}
