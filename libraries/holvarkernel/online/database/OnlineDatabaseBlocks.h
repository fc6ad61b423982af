#pragma once

#include "index/AssetDatabaseBlocks.h"

class AuthorNameCache;
class KOBTessary;

// Keeps the author name cache and the listing client's state record in the
// asset database file: installed with AssetDatabaseBlocks::Install while both
// live. A block that does not read leaves its owner as its reader left it
// (the cache empty, the client's pending files dropped).
class OnlineDatabaseBlocks final : public AssetDatabaseBlocks
{
public:
    OnlineDatabaseBlocks(AuthorNameCache& authors, KOBTessary& listings) : m_authors(authors), m_listings(listings) {}

    void WriteAuthorCache(CXStream& stream) override;
    bool ReadAuthorCache(CXStream& stream) override;
    void WriteServiceState(CXStream& stream) override;
    bool ReadServiceState(CXStream& stream) override;

private:
    AuthorNameCache& m_authors;
    KOBTessary& m_listings;
};
