#pragma once

#include "items/WorldList.h"

#include <cstdint>

class HolvarScriptContext;
class HolvarScriptLibrary;
class W2WorldState;

// A world's script libraries as the items of its script-object list, so that
// a saved game or session keeps what each library's script gives as its
// properties and a world that loads them hands them back to the same
// library (by KUID), made and started there when it has none yet. The
// context owns the libraries; an item only names one, and the list follows
// the context's libraries each time it is asked for.
//
// Lock order: none; the world thread only.
class GSOWorldLibraryItem final : public WorldListItem
{
public:
    static constexpr uint32_t kClassId = 0x67736C62; // "gslb"

    explicit GSOWorldLibraryItem(HolvarScriptLibrary& library) : m_library(&library) {}

    HolvarScriptLibrary& Library() const { return *m_library; }

    uint32_t GetClassId() const override { return kClassId; }
    KUID GetAssetKUID() const override;
    // 1 (saved with the world) except for libraries kept in the global
    // context and settings pages ("#GSET"), which no world keeps: 0.
    uint32_t GetCategoryMask() const override;
    // A 32-bit zero and the properties, or nothing when the script gives none.
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;

private:
    HolvarScriptLibrary* m_library;
};

class GSOWorldLibraries
{
public:
    explicit GSOWorldLibraries(W2WorldState& world);

    // The list with one item per library of the context, in the order they
    // were made: items of libraries that went leave, new libraries join at
    // the lowest free id.
    WorldList& Follow(HolvarScriptContext& context);

    // Library records of every world are made through the world's context.
    static void InstallItemMaker();

private:
    WorldList m_list;
};
