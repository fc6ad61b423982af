/*
 * Answers the filters' archive question from the process-wide table, and registers one
 * function-static instance that later calls reuse.
 */
#include "tables/KOBAccessorFilterServices.h"

#include "tables/KOBArchiveTable.h"

bool KOBAccessorFilterServices::IsInArchive(const KUID& kuid)
{
    return KOBArchiveTable::Get().ContainsAsset(kuid);
}

void KOBAccessorFilterServices::Install()
{
    static KOBAccessorFilterServices services;
    KOBFilterServices::Install(&services);
}
