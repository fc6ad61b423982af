#pragma once

class CXStream;

// The blocks of the database file whose owners live above the database: the
// author name cache and the content service's state record. The defaults
// write their empty forms and take nothing from a read; the owners install
// themselves to have their state kept in the file.
//
// Each block is written outside the index lock (the owners' own locks come
// before it: a listing merge takes the index lock under the listing state's
// lock) and handed over, as its own bytes, only once the whole file has read
// well.
class AssetDatabaseBlocks
{
public:
    virtual ~AssetDatabaseBlocks() = default;

    // u32 format 0, u32 count, then the records.
    virtual void WriteAuthorCache(CXStream& stream);
    virtual bool ReadAuthorCache(CXStream& /*stream*/) { return true; }
    // u32 version 3, the token, the last listing time, the pending files.
    virtual void WriteServiceState(CXStream& stream);
    virtual bool ReadServiceState(CXStream& /*stream*/) { return true; }

    // The installed blocks, or the defaults.
    static AssetDatabaseBlocks& Get();
    // Null puts the defaults back; returns the previous ones.
    static AssetDatabaseBlocks* Install(AssetDatabaseBlocks* blocks);
};
