/*
 * Shared machinery for effects built as an ordered list of passes: it creates passes by definition
 * name, wires targets between them and feeds them uniform data. Derived effects fill m_passes,
 * store parameters through the clamp or compare helpers, and upload a block when a value really
 * changed. Bindings are set on the pass object itself, so replacing a pass means setting its
 * inputs, outputs and uniform blocks again.
 */
#include "postprocess/PostProcessingEffect.h"

#include "buffers/ClientUniformBuffer.h"

#include <cmath>
#include <cstring>

PostProcessingEffect::PostProcessingEffect(const char* name)
{
    if (name && *name)
        m_passes.push_back(MakeClientEffect(name));
}

PostProcessingEffect::Pass PostProcessingEffect::MakeClientEffect(const char* name)
{
    return Pass::Adopt(new ClientPostProcEffect(Zel::PString(name)));
}

// Carries over the definition name and nothing else. An override that needs uniform blocks on the
// new pass uploads them afterwards, as depth of field does.
PostProcessingEffect::Pass PostProcessingEffect::Fresh(const Pass& pass)
{
    return Pass::Adopt(new ClientPostProcEffect(pass->GetName()));
}

void PostProcessingEffect::SetInputTarget(const Zel::PString& name)
{
    if (m_passes.empty())
        return;
    m_passes[0] = Fresh(m_passes[0]);
    BindInput(m_passes[0], "PreviousTarget", name);
}

void PostProcessingEffect::ClearInputTarget()
{
    if (!m_passes.empty())
        m_passes[0] = Fresh(m_passes[0]);
}

void PostProcessingEffect::Update(double, int32_t, int32_t) {}

void PostProcessingEffect::BindInput(const Pass& pass, const char* input, const Zel::PString& source)
{
    if (pass)
        pass->SetInputSource(Zel::PString(input), source, 0);
}

void PostProcessingEffect::NameOutput(const Pass& pass, const Zel::PString& target)
{
    if (pass)
        pass->SetOutputTarget(Zel::PString("StdOutput0"), target);
}

std::vector<uint32_t> PostProcessingEffect::Words(std::initializer_list<float> floats)
{
    std::vector<uint32_t> words;
    for (float f : floats) {
        uint32_t w;
        // Copies the bits instead of converting the value: 1.0f becomes 0x3F800000, not 1.
        std::memcpy(&w, &f, 4);
        words.push_back(w);
    }
    return words;
}

void PostProcessingEffect::Upload(const char* block, const std::vector<uint32_t>& words,
                                  std::initializer_list<size_t> passes)
{
    Upload(block, words, std::vector<size_t>(passes));
}

void PostProcessingEffect::Upload(const char* block, const std::vector<uint32_t>& words,
                                  const std::vector<size_t>& passes)
{
    if (m_passes.empty())
        return;
    const uint32_t bytes = uint32_t(words.size() * 4);
    auto* data = new uint8_t[bytes];
    std::memcpy(data, words.data(), bytes);
    auto* buffer = new ClientUniformBuffer();
    // Mode 1 hands the block to the server, which frees it; a buffer that got
    // no server object never handed it over.
    if (!buffer->LoadData(data, bytes, 1) && buffer->GetServerHandle() == 0)
        delete[] data;
    const Zel::PString name(block);
    // Filled from words, because data may already belong to the server and be freed.
    std::vector<uint8_t> record(bytes);
    if (bytes)
        std::memcpy(record.data(), words.data(), bytes);
    // Indexes past the end are skipped, so a list may name passes that the current form lacks.
    for (size_t i : passes)
        if (i < m_passes.size())
            m_passes[i]->SetBlockBuffer(name, buffer, record);
    buffer->Release();
}

// With limits 0.1 and 10, a value of 12 stores 10 and returns true. A second 12 finds 10 in place
// and returns false, which spares the caller an upload.
bool PostProcessingEffect::SetClamped(float& field, float value, float lo, float hi)
{
    if (!(value > lo))
        value = lo;
    else if (value > hi)
        value = hi;
    return SetIfChanged(field, value);
}

bool PostProcessingEffect::SetIfChanged(float& field, float value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

void PostProcessingEffect::ReplacePass(size_t index, const Pass& pass)
{
    if (index < m_passes.size())
        m_passes[index] = pass;
}

// The range is half open and cut to the list: 0 and 3 size passes 0, 1 and 2.
void PostProcessingEffect::SendRenderSize(size_t first, size_t end, int32_t width, int32_t height)
{
    for (size_t i = first; i < end && i < m_passes.size(); ++i)
        m_passes[i]->SetSize(width, height);
}
