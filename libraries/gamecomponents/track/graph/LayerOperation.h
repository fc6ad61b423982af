#pragma once

#include <cstdint>
#include <map>

// How items renumber their ids when layers change kind or worlds merge:
// either offsets added per kind of id, or tables of old id -> new id. In
// table mode an id without an entry keeps its value when keep-unmapped is
// set, else becomes -1; -1 always stays -1. Items apply it themselves
// (RemapIds), and an item that cannot take its new id is deleted.
struct LayerOperation
{
    enum Table : int { kStretch = 0, kVertex = 1, kObject = 2, kTrain = 3 };

    uint8_t offsetMode = 0;
    uint8_t keepUnmapped = 0;
    int32_t offsets[4] = {0, 0, 0, 0};
    std::map<int32_t, int32_t> tables[4];

    void Init(bool keep)
    {
        *this = LayerOperation();
        keepUnmapped = keep ? 1 : 0;
    }
    void InitOffsets(int32_t stretch, int32_t vertex, int32_t object, int32_t train)
    {
        *this = LayerOperation();
        offsetMode = 1;
        offsets[0] = stretch;
        offsets[1] = vertex;
        offsets[2] = object;
        offsets[3] = train;
    }
    // -1 on either side is ignored.
    void Set(Table table, int32_t from, int32_t to)
    {
        if (from != -1 && to != -1)
            tables[table][from] = to;
    }
    bool HasChanges() const
    {
        if (offsetMode)
            return true;
        for (const auto& t : tables)
            if (!t.empty())
                return true;
        return false;
    }
    int32_t Map(Table table, int32_t id) const
    {
        if (id == -1)
            return -1;
        if (offsetMode)
            return id + offsets[table];
        const auto it = tables[table].find(id);
        if (it != tables[table].end())
            return it->second;
        return keepUnmapped ? id : -1;
    }
};
