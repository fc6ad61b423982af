/*
 * Keeps an id-to-text map over texts it creates but does not solely own, since a point may delete
 * its child first. Each text erases its own entry on destruction, so the map holds live pointers
 * whichever side deletes. Later calls look the id up and do nothing when it is gone, while corona
 * calls pass straight to the inner effects.
 */
#include "FXTextMeshEffects.h"

#include "FXText.h"
#include "table/MeshTableSpecMixin.h"

// A text that tells its maker when it goes, whoever deletes it.
class FXTextMeshEffects::MeshText final : public FXText
{
public:
    MeshText(FXTextWorld& world, std::map<uint64_t, MeshText*>& texts, uint64_t id)
        : FXText(world), m_texts(texts), m_id(id)
    {
    }
    // Runs on every path of deletion, so the map must still exist whenever a text dies.
    ~MeshText() override { m_texts.erase(m_id); }

private:
    std::map<uint64_t, MeshText*>& m_texts;
    uint64_t m_id;
};

FXTextMeshEffects::FXTextMeshEffects(FXTextWorld& world, MeshObjectEffects* coronas)
    : m_world(world), m_coronas(coronas)
{
}

// Takes begin() afresh each pass because the delete erases that entry; a held iterator would
// dangle.
FXTextMeshEffects::~FXTextMeshEffects()
{
    // Each text leaves its point and the map as it goes.
    while (!m_texts.empty())
        delete m_texts.begin()->second;
}

uint64_t FXTextMeshEffects::CreateCorona(W2AttachmentPoint& point, const MeshCoronaEffect& entry, const KUID& texture)
{
    // 0 stands for no corona.
    return m_coronas ? m_coronas->CreateCorona(point, entry, texture) : 0;
}

uint64_t FXTextMeshEffects::CreateLightCorona(W2AttachmentPoint& point, const MeshLightCorona& corona)
{
    return m_coronas ? m_coronas->CreateLightCorona(point, corona) : 0;
}

void FXTextMeshEffects::SetCoronaBrightness(uint64_t corona, float brightness)
{
    if (m_coronas)
        m_coronas->SetCoronaBrightness(corona, brightness);
}

void FXTextMeshEffects::SetCoronaTexture(uint64_t corona, const KUID& texture)
{
    if (m_coronas)
        m_coronas->SetCoronaTexture(corona, texture);
}

void FXTextMeshEffects::RemoveCorona(uint64_t corona)
{
    if (m_coronas)
        m_coronas->RemoveCorona(corona);
}

uint64_t FXTextMeshEffects::CreateNameText(W2AttachmentPoint& point, const MeshNameEffect& entry,
                                           const Zel::PString& text)
{
    // Counting starts at 1 and ids are not reused, so a stale id cannot reach a newer text.
    const uint64_t id = ++m_next;
    auto* made = new MeshText(m_world, m_texts, id);
    m_texts[id] = made;
    made->SetName(entry.name);
    point.AddChild(made);
    made->SetText(text, entry.font, entry.fontSize, entry.fontColour);
    return id;
}

void FXTextMeshEffects::SetNameText(uint64_t text, const Zel::PString& value)
{
    if (FXText* found = FindText(text))
        found->SetString(value);
}

void FXTextMeshEffects::DeleteNameText(uint64_t text)
{
    // Its destructor takes it off its point and out of the map.
    delete FindText(text);
}

FXText* FXTextMeshEffects::FindText(uint64_t text) const
{
    const auto found = m_texts.find(text);
    return found == m_texts.end() ? nullptr : found->second;
}

void FXTextMeshEffects::ForEachText(const std::function<void(const FXText&)>& body) const
{
    // The body must not delete a text, as the erase would invalidate this iteration.
    for (const auto& [id, text] : m_texts)
        body(*text);
}

size_t FXTextMeshEffects::RebuildOnRunningServer()
{
    size_t rebuilt = 0;
    // A text still completing a build returns false and is not counted, so a later call is needed
    // to move it.
    for (const auto& [id, text] : m_texts)
        rebuilt += text->RebuildOnRunningServer() ? 1 : 0;
    return rebuilt;
}
