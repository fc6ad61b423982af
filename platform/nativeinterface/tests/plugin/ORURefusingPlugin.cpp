// A plug-in whose entry point refuses to start (answers no library object).
#include "ORUInterface.h"

extern "C" ORU_API ORUHandle ORUEntryPoint(ORUHandle context)
{
    ORUContextLog(context, "refusing plug-in");
    return nullptr;
}
