#pragma once

#include "MeshObjectWorld.h"

#include <cstdint>
#include <functional>
#include <map>

class FXText;
class FXTextWorld;

// The 3-D texts of a world's mesh objects: each name effect a mesh object
// shows becomes an FXText hanging from the effect's point (a child of it, so
// it follows the point and its visibility), in the effect's font, size and
// colour; coronas go to the inner effects, and are made by none without them.
//
// A text belongs to its point: when the point goes first it takes its text
// with it, and the id is forgotten (a later change or delete of it does
// nothing). Texts still here when this goes are deleted with it.
//
// World thread only, like the mesh objects that call it.
class FXTextMeshEffects final : public MeshObjectEffects
{
public:
    explicit FXTextMeshEffects(FXTextWorld& world, MeshObjectEffects* coronas = nullptr);
    ~FXTextMeshEffects() override;
    FXTextMeshEffects(const FXTextMeshEffects&) = delete;
    FXTextMeshEffects& operator=(const FXTextMeshEffects&) = delete;

    uint64_t CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect& entry, const KUID& texture) override;
    uint64_t CreateLightCorona(W2AttachmentPoint& point, const MeshLightCorona& corona) override;
    void SetCoronaBrightness(uint64_t corona, float brightness) override;
    void SetCoronaTexture(uint64_t corona, const KUID& texture) override;
    void RemoveCorona(uint64_t corona) override;
    uint64_t CreateNameText(W2AttachmentPoint& point, const MeshNameEffect& entry, const Zel::PString& text) override;
    void SetNameText(uint64_t text, const Zel::PString& value) override;
    void DeleteNameText(uint64_t text) override;

    // The live text of an id; null when none (deleted, or gone with its point).
    FXText* FindText(uint64_t text) const;
    size_t GetTextCount() const { return m_texts.size(); }
    // Each live text, in the order they were made.
    void ForEachText(const std::function<void(const FXText&)>& body) const;
    // Texts whose quads were made on a server that has since been replaced
    // are built again on the running one; how many were.
    size_t RebuildOnRunningServer();

private:
    class MeshText;

    FXTextWorld& m_world;
    MeshObjectEffects* m_coronas;
    std::map<uint64_t, MeshText*> m_texts;
    uint64_t m_next = 0;
};
