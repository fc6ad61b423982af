/*
 * Passes each of the asset database file's two online sections straight to the object that owns
 * it, and returns that object's read result unchanged.
 */
#include "database/OnlineDatabaseBlocks.h"

#include "authors/AuthorNameCache.h"
#include "tessary/KOBTessary.h"

void OnlineDatabaseBlocks::WriteAuthorCache(CXStream& stream)
{
    m_authors.Save(stream);
}

bool OnlineDatabaseBlocks::ReadAuthorCache(CXStream& stream)
{
    return m_authors.Load(stream);
}

void OnlineDatabaseBlocks::WriteServiceState(CXStream& stream)
{
    m_listings.Write(stream);
}

bool OnlineDatabaseBlocks::ReadServiceState(CXStream& stream)
{
    return m_listings.Read(stream);
}
