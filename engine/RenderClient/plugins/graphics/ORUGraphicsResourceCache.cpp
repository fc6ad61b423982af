/*
 * Runs the buffer, texture and material commands of a graphics stream against four tables keyed by
 * the plug-in's ids. A command reads its payload before it touches a table, and the commands that
 * create something hand the id back through recordedId. A texture may still be loading when a
 * material asks for it: MaterialSetTexture then parks its id in the material's pending map, which
 * LoadPendingTextures or ResolvePendingTextures works off later. Commands and lookups rely on the
 * caller holding the cache mutex; the two loading methods release the caller's lock while they
 * wait, and the count getters lock for themselves.
 */
#include "graphics/ORUGraphicsResourceCache.h"

#include "host/ORUHostContext.h"

#include "helpers/KOBTextHelpers.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "textures/HolvarTextureResource.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The index is the format number read from the stream, so the order must not change: format 2 is
// "S0_P3fT02f". VertexFormatName repeats the size 28 as its bound.
const char* const kVertexFormats[28] = {
    "NoVertex",
    "S0_P3fC01C",
    "S0_P3fT02f",
    "S0_P3fC01CT02f",
    "S0_P3fN3fT02f",
    "S0_P3fN3fT02fT12f",
    "S0_P3fN3fTg3fT02f",
    "S0_P3fN3fTg3fT02fT12f",
    "S0_P3fC01CN3fTg3fT02f",
    "S0_P3fC01CN3fTg3fT02fT12f",
    "S0_P3fWi2BWg2NN3fTg3fT02f",
    "S0_P3fWi2BWg2NN3fTg3fT02fT12f",
    "S0_P3fC01CWi2BWg2nN3fTg3fT02f",
    "S0_P3fC01CWi2BWg2nN3fTg3fT02fT12f",
    "S0_P3fWi4BWg4NN3fTg3fT02f",
    "S0_P3fWi4BWg4NN3fTg3fT02fT12f",
    "S0_P3fC01CWi4BWg4nN3fTg3fT02f",
    "S0_P3fC01CWi4BWg4nN3fTg3fT02fT12f",
    "S0_P3fWi4BWg4fN3fTg3fT02f",
    "S0_P3fWi4BWg4fN3fTg3fT02fT12f",
    "S0_P3fC01CWi4BWg4fN3fTg3fT02f",
    "S0_P3fC01CWi4BWg4fN3fTg3fT02fT12f",
    "S0_G04fG14fG24f",
    "S0_G04fG14fG24fG34fG44fG53fG64f",
    "S0_G04fG14fG24fG34fG44fG53f",
    "S0_G04fG14fG24fG34fG44fG54fG62f",
    "S0_G04fG14fG24fG34fG44fG54fG63f",
    "S0_G04fG14fG24fG31fG44f",
};

// Answers 0 for a null declaration or one without streams. CreateVertexBuffer demands a stride
// above 0, so such a declaration can never match.
uint32_t DeclStride(E2::VertexDecl* decl)
{
    return decl && decl->GetStreamCount() > 0 ? uint32_t(decl->GetStream(0).stride) : 0;
}

// A copy of the first n bytes of the buffer object, made with new[].
uint8_t* CopyBytes(ORUHandle buffer, uint64_t n)
{
    // The copy itself checks nothing: the caller must have made sure that the buffer object holds
    // n bytes. The array belongs to the caller until a LoadData call accepts it.
    auto* data = new uint8_t[size_t(n)];
    std::memcpy(data, ORUBufferGetPointer(buffer), size_t(n));
    return data;
}

CXAutoReference<ClientVertexBuffer> LoadVertices(E2::VertexDecl* decl, ORUHandle buffer, int32_t count, uint32_t stride,
                                                 bool offline)
{
    auto proxy = CXAutoReference<ClientVertexBuffer>::Adopt(new ClientVertexBuffer(decl));
    uint8_t* data = CopyBytes(buffer, uint64_t(uint32_t(count)) * stride);
    // A refused array is still ours to free, an accepted one is left to the proxy. The proxy is
    // returned in both cases.
    if (!proxy->LoadData(data, int32_t(stride), count, true, true,
                         offline ? ClientBuffer::kModeOwned : ClientBuffer::kModeTransient))
        delete[] data;
    return proxy;
}

CXAutoReference<ClientIndexBuffer> LoadIndices(ORUHandle buffer, int32_t count)
{
    auto proxy = CXAutoReference<ClientIndexBuffer>::Adopt(new ClientIndexBuffer());
    // Indices are 16 bits wide, hence 2 bytes each: 300 indices copy 600 bytes.
    uint8_t* data = CopyBytes(buffer, uint64_t(uint32_t(count)) * 2u);
    if (!proxy->LoadData(data, 2, count, true, true, ClientBuffer::kModeOwned))
        delete[] data;
    return proxy;
}

// Runs with the cache mutex held, so it passes false; the true form is kept for the places that
// release the mutex first. A failed texture counts as not loaded, which keeps its slot pending.
bool IsLoadedNow(HolvarTextureResource* texture)
{
    return texture->IsLoadFinished(false) && !texture->HasFailed();
}

// On success the caller owns the reference and must release it. An object of another class is
// released here, so a null answer leaves nothing to clean up.
ORUHandle ReadLabel(ORUHandle stream)
{
    ORUHandle object = ORUStreamReadORUObjectReference(stream);
    if (ORUGetObjectClass(object) == ORU_CLASS_LABEL)
        return object;
    ORURelease(object);
    return nullptr;
}

} // namespace

// All tables start empty and no source finder is set, so textures get no source until
// SetTextureSourceFinder has been called.
ORUGraphicsResourceCache::ORUGraphicsResourceCache() = default;

ORUGraphicsResourceCache::~ORUGraphicsResourceCache()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_vertexBuffers.clear();
    m_indexBuffers.clear();
    // The texture table holds raw pointers, so clearing it alone would leave the cache's uses
    // behind. Each use is given back first.
    for (auto& entry : m_textures)
        DropTexture(entry.second);
    m_textures.clear();
    m_materials.clear();
}

const char* ORUGraphicsResourceCache::VertexFormatName(int32_t format)
{
    return format >= 0 && format < 28 ? kVertexFormats[format] : "";
}

KUID ORUGraphicsResourceCache::TextureKUID(int32_t userId, int32_t contentId, int32_t version)
{
    // The limits are 2^25 - 1 and -2^25. A negative user id is accepted only with version 127:
    // (-5, 10, 127) is kept, while (-5, 10, 1) becomes the null KUID.
    const bool plain = userId >= 0 && userId <= 33554431;
    const bool negative = userId >= -33554432 && userId <= -1 && version == 127;
    return plain || negative ? KUID(userId, contentId, version) : KUID::Null();
}

// Checks the raw text before it is made canonical, and leaves out untouched when it refuses.
bool ORUGraphicsResourceCache::TexturePath(const char* path, CXString& out)
{
    if (!path || !*path || path[0] == '/' || path[0] == '\\')
        return false;
    std::string component;
    // The loop has no end condition because the terminator must also close a component; otherwise
    // "art/.." would pass. Only a component that is exactly ".." is refused, so "a..b/c" is
    // accepted.
    for (const char* c = path;; ++c) {
        if (*c == '/' || *c == '\\' || *c == 0) {
            if (component == "..")
                return false;
            component.clear();
            if (*c == 0)
                break;
        } else if (*c == ':') {
            // A colon is refused anywhere in the path, not just after a drive letter.
            return false;
        } else {
            component += *c;
        }
    }
    out = KOBCanonicalPath(path, false);
    out.SetPathExtension("texture");
    return true;
}

// After true the caller owns the buffer reference and has to release it on every way out. After
// false it is already released and the pointer is null.
bool ORUGraphicsResourceCache::ReadBuffer(ORUHandle stream, const char* command, ORUHandle* buffer)
{
    *buffer = ORUStreamReadORUObjectReference(stream);
    if (ORUGetObjectClass(*buffer) == ORU_CLASS_BUFFER)
        return true;
    Zel::LogWarning("%s> Buffer object not a ORUBuffer!", command);
    ORURelease(*buffer);
    *buffer = nullptr;
    return false;
}

bool ORUGraphicsResourceCache::CreateVertexBuffer(ORUHandle stream, bool offline, int32_t* recordedId)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    // The cast makes the format 0 to 255, so the default -1 turns into 255. That has no name and
    // therefore yields no declaration.
    const int32_t format = uint8_t(ORUStreamReadInt8(stream, -1));
    const int32_t count = ORUStreamReadInt32(stream, -1);
    const int32_t stride = ORUStreamReadInt32(stream, -1);
    ORUHandle buffer;
    if (!ReadBuffer(stream, "ORUG_CreateVertexBuffer", &buffer))
        return false;
    E2::VertexDecl* decl = *VertexFormatName(format) ? E2::GetVertexDecl(Zel::PString(VertexFormatName(format))) : nullptr;
    const uint32_t declStride = DeclStride(decl);
    // The counts are checked before any size is computed from them.
    const bool valid = decl && count >= 1 && count <= kMaxVertexCount && stride > 0 && uint32_t(stride) == declStride;
    // Failing these checks is not an error: the payload has been read, so the stream can go on
    // with its next command. Only a buffer that is too short ends it.
    if (valid) {
        // With 4 vertices of stride 20 the buffer must hold at least 80 bytes; bytes beyond that
        // are ignored.
        const uint64_t n = uint64_t(uint32_t(count)) * uint64_t(uint32_t(stride));
        if (ORUBufferGetByteLength(buffer) < n) {
            Zel::LogWarning("ORUG_CreateVertexBuffer> ORUBuffer has insufficient data!");
            ORURelease(buffer);
            return false;
        }
        // The length check above comes first, so a short buffer fails the command even when the id
        // exists and nothing would be loaded.
        if (m_vertexBuffers.find(uint32_t(id)) == m_vertexBuffers.end()) {
            auto record = std::make_unique<VertexBuffer>();
            record->id = uint32_t(id);
            record->format = uint8_t(format);
            record->decl = decl;
            record->stride = uint32_t(stride);
            record->buffer = LoadVertices(decl, buffer, count, uint32_t(stride), offline);
            m_vertexBuffers[uint32_t(id)] = std::move(record);
        }
    }
    // The id is reported below even when the checks failed or the id existed already, so
    // recordedId does not prove that this call created a buffer.
    ORURelease(buffer);
    *recordedId = id;
    return true;
}

// The payload has no format or stride; both come from the record made by CreateVertexBuffer. The
// vertex count may differ from the old one.
bool ORUGraphicsResourceCache::ReplaceVertices(ORUHandle stream, bool offline)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    const int32_t count = ORUStreamReadInt32(stream, -1);
    ORUHandle buffer;
    if (!ReadBuffer(stream, "ORUG_CreateVertexBuffer", &buffer))
        return false;
    VertexBuffer* record = FindVertexBuffer(uint32_t(id));
    if (record && count >= 1 && count <= kMaxVertexCount) {
        const uint64_t n = uint64_t(uint32_t(count)) * uint64_t(record->stride);
        if (ORUBufferGetByteLength(buffer) < n) {
            Zel::LogWarning("ORUG_ReplaceVertices> ORUBuffer has insufficient data!");
            ORURelease(buffer);
            return false;
        }
        // Only the proxy inside the record is exchanged, so pointers to the record from
        // FindVertexBuffer stay valid.
        record->buffer = LoadVertices(record->decl, buffer, count, record->stride, offline);
    }
    ORURelease(buffer);
    return true;
}

bool ORUGraphicsResourceCache::DeleteVertexBuffer(ORUHandle stream)
{
    // Erasing an id that is not in the table does nothing, and the command still succeeds.
    m_vertexBuffers.erase(uint32_t(ORUStreamReadInt32(stream, -1)));
    return true;
}

bool ORUGraphicsResourceCache::CreateIndexBuffer(ORUHandle stream, int32_t* recordedId)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    const int32_t count = ORUStreamReadInt32(stream, -1);
    ORUHandle buffer;
    if (!ReadBuffer(stream, "ORUG_CreateIndexBuffer", &buffer))
        return false;
    // The upper limit is 4194304 indices, or 8 MiB of data. A count outside the range skips the
    // load but still reports the id.
    if (count >= 1 && count <= kMaxIndexCount) {
        if (ORUBufferGetByteLength(buffer) < uint64_t(uint32_t(count)) * 2u) {
            Zel::LogWarning("ORUG_CreateIndexBuffer> ORUBuffer has insufficient data!");
            ORURelease(buffer);
            return false;
        }
        if (m_indexBuffers.find(uint32_t(id)) == m_indexBuffers.end()) {
            auto record = std::make_unique<IndexBuffer>();
            record->id = uint32_t(id);
            record->buffer = LoadIndices(buffer, count);
            m_indexBuffers[uint32_t(id)] = std::move(record);
        }
    }
    ORURelease(buffer);
    *recordedId = id;
    return true;
}

// Works like ReplaceVertices: an unknown id or a count out of range changes nothing, and the old
// indices stay until the new length has been checked.
bool ORUGraphicsResourceCache::ReplaceIndices(ORUHandle stream)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    const int32_t count = ORUStreamReadInt32(stream, -1);
    ORUHandle buffer;
    if (!ReadBuffer(stream, "ORUG_CreateIndexBuffer", &buffer))
        return false;
    IndexBuffer* record = FindIndexBuffer(uint32_t(id));
    if (record && count >= 1 && count <= kMaxIndexCount) {
        if (ORUBufferGetByteLength(buffer) < uint64_t(uint32_t(count)) * 2u) {
            Zel::LogWarning("ORUG_ReplaceIndices> ORUBuffer has insufficient data!");
            ORURelease(buffer);
            return false;
        }
        record->buffer = LoadIndices(buffer, count);
    }
    ORURelease(buffer);
    return true;
}

bool ORUGraphicsResourceCache::DeleteIndexBuffer(ORUHandle stream)
{
    m_indexBuffers.erase(uint32_t(ORUStreamReadInt32(stream, -1)));
    return true;
}

bool ORUGraphicsResourceCache::LoadTexture(ORUHandle stream, bool offline, int32_t* recordedId)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    ORUHandle asset = ORUStreamReadAssetID(stream);
    ORUHandle path = ORUStreamReadString(stream);
    const KUID kuid = TextureKUID(ORUGetAssetIDUserID(asset), ORUGetAssetIDContentID(asset), ORUGetAssetIDVersion(asset));
    // Loading a known id adds no further use and ignores the new asset and path.
    if (m_textures.find(uint32_t(id)) == m_textures.end()) {
        auto* texture = new HolvarTextureResource();
        // This is the cache's own use, held for as long as the table lists the texture.
        texture->AddUse(1);
        // Offline, or when the path is refused or no accessor is found, the texture is stored
        // without a source, so later commands still find the id.
        if (!offline) {
            CXString file;
            const char* text = ORUGetStringText(path);
            if (!TexturePath(text, file))
                Zel::LogWarning("ORUG_LoadTexture> Texture path refused: '%s'", text ? text : "");
            else if (HolvarAssetAccessor* accessor = m_findSource ? m_findSource(kuid) : nullptr)
                texture->SetSource(accessor, file, false);
        }
        m_textures[uint32_t(id)] = texture;
    }
    // Released only here because text, taken from the path object, is used up to the warning
    // above.
    ORURelease(asset);
    ORURelease(path);
    *recordedId = id;
    return true;
}

bool ORUGraphicsResourceCache::ReleaseTexture(ORUHandle stream)
{
    auto found = m_textures.find(uint32_t(ORUStreamReadInt32(stream, -1)));
    if (found != m_textures.end()) {
        HolvarTextureResource* texture = found->second;
        const int64_t uses = texture->GetUseCount();
        texture->AddUse(-1);
        if (uses == 1) {
            delete texture;
            m_textures.erase(found);
        }
    }
    return true;
}

// Gives back one use and deletes the texture when none remains, so the caller must not use the
// pointer afterwards.
void ORUGraphicsResourceCache::DropTexture(HolvarTextureResource* texture)
{
    if (texture->AddUseAndGet(-1) <= 0)
        delete texture;
}

bool ORUGraphicsResourceCache::MaterialCreate(ORUHandle stream, int32_t* recordedId)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    ORUHandle label = ReadLabel(stream);
    if (!label) {
        Zel::LogWarning("ORUGraphicsRenderer::ORUG_MaterialCreate> Material type not correctly specified");
        return false;
    }
    if (m_materials.find(uint32_t(id)) == m_materials.end()) {
        const Zel::PString type = ORULabelText(label);
        char variant[160];
        // Material 7 of type "glow" gets the variant "orug_mat_7_(glow)". A long type is cut to
        // fit the array; the id stands in front of it and survives.
        std::snprintf(variant, sizeof variant, "orug_mat_%d_(%s)", id, type.TextOrEmpty());
        auto record = std::make_unique<MaterialRecord>();
        record->material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        record->material->SetDescriptor(E2::RenderIface::RenderMaterialDescriptor(type, Zel::PString(variant)));
        m_materials[uint32_t(id)] = std::move(record);
    }
    ORURelease(label);
    *recordedId = id;
    return true;
}

bool ORUGraphicsResourceCache::MaterialDelete(ORUHandle stream)
{
    m_materials.erase(uint32_t(ORUStreamReadInt32(stream, -1)));
    return true;
}

// The command number decides how many values follow the label and which parameter type they
// become. Without a label it fails before reading them, which is acceptable only because a failed
// command ends the stream.
bool ORUGraphicsResourceCache::MaterialSet(int32_t command, ORUHandle stream)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    ORUHandle label = ReadLabel(stream);
    if (!label) {
        Zel::LogWarning("ORUG_MaterialSet(%d)> ERROR: Slot name not correctly specified for material %d", command, id);
        return false;
    }
    // Sixteen floats hold the largest value read below. The parameter points into these locals, so
    // it must not be used after this method returns.
    float floats[16] = {};
    int32_t integer = 0;
    MaterialParameter parameter;
    parameter.count = 1;
    switch (command) {
    case 773:
        integer = ORUStreamReadInt32(stream, -1);
        parameter.type = 1;
        parameter.value = &integer;
        break;
    case 778:
        floats[0] = ORUStreamReadFloat(stream, -1.0f);
        parameter.type = 0;
        parameter.value = floats;
        break;
    case 779:
    case 780:
    case 781:
        // 779, 780 and 781 give 2, 3 and 4, which serve as both the float count and the parameter
        // type.
        ORUStreamReadFloatArray(stream, floats, uint32_t(command - 777));
        parameter.type = command - 777;
        parameter.value = floats;
        break;
    case 788:
        ORUStreamReadFloatArray(stream, floats, 9);
        parameter.type = 9;
        parameter.value = floats;
        break;
    case 789:
    case 790:
        ORUStreamReadFloatArray(stream, floats, 16);
        parameter.type = 10;
        // 789 and 790 read the same 16 floats; this flag is their only difference.
        parameter.flag = command == 790 ? 1 : 0;
        parameter.value = floats;
        break;
    default: // 791 carries no value and changes nothing
        break;
    }
    // The lookup waits until the value has been read, so a command for an unknown material still
    // leaves the stream at the next command.
    MaterialRecord* record = FindMaterial(uint32_t(id));
    if (record && parameter.value)
        record->material->SetParameter(ORULabelText(label), parameter);
    ORURelease(label);
    return true;
}

bool ORUGraphicsResourceCache::MaterialSetTexture(ORUHandle stream, bool offline)
{
    const int32_t id = ORUStreamReadInt32(stream, -1);
    ORUHandle label = ReadLabel(stream);
    if (!label) {
        Zel::LogWarning("ORUG_MaterialSetTexture> ERROR: Slot name not correctly specified for material %d", id);
        return false;
    }
    const int32_t textureId = ORUStreamReadInt32(stream, -1);
    MaterialRecord* record = FindMaterial(uint32_t(id));
    HolvarTextureResource* texture = FindTexture(uint32_t(textureId));
    // An unknown texture id is neither bound nor made pending, so the slot keeps what it had.
    if (!offline && record && texture) {
        const Zel::PString slot = ORULabelText(label);
        if (IsLoadedNow(texture)) {
            record->material->SetTexture(slot, texture->GetTexture(0).Get());
            // An older pending entry has to go, or it would later overwrite this binding. If a
            // slot waits for texture 5 and is then set to the loaded texture 6, the 5 must be
            // forgotten.
            record->pending.erase(slot.TextOrEmpty());
        } else {
            // Keyed by slot name, so a second set of the same slot replaces the id it waits for.
            record->pending[slot.TextOrEmpty()] = uint32_t(textureId);
        }
    }
    ORURelease(label);
    return true;
}

// The result is borrowed from the table: use it only while the mutex is held and no command has
// deleted the id.
ORUGraphicsResourceCache::VertexBuffer* ORUGraphicsResourceCache::FindVertexBuffer(uint32_t id)
{
    auto found = m_vertexBuffers.find(id);
    return found == m_vertexBuffers.end() ? nullptr : found->second.get();
}

ORUGraphicsResourceCache::IndexBuffer* ORUGraphicsResourceCache::FindIndexBuffer(uint32_t id)
{
    auto found = m_indexBuffers.find(id);
    return found == m_indexBuffers.end() ? nullptr : found->second.get();
}

ORUGraphicsResourceCache::MaterialRecord* ORUGraphicsResourceCache::FindMaterial(uint32_t id)
{
    auto found = m_materials.find(id);
    return found == m_materials.end() ? nullptr : found->second.get();
}

// Adds no use, so a caller that releases the mutex must take one of its own first.
HolvarTextureResource* ORUGraphicsResourceCache::FindTexture(uint32_t id)
{
    auto found = m_textures.find(id);
    return found == m_textures.end() ? nullptr : found->second;
}

void ORUGraphicsResourceCache::ResolvePendingTextures(MaterialRecord& record)
{
    for (const auto& slot : record.pending) {
        // The load state is not checked, unlike in LoadPendingTextures. Once the slots are
        // cleared, readiness rests on the material's own texture state.
        if (HolvarTextureResource* texture = FindTexture(slot.second))
            record.material->SetTexture(Zel::PString(slot.first.c_str()), texture->GetTexture(0).Get());
    }
    record.pending.clear();
}

bool ORUGraphicsResourceCache::IsMaterialReady(const MaterialRecord& record)
{
    return record.pending.empty() && record.material->GetTextureState() != 2;
}

// The lock must hold the cache mutex on entry and holds it again on return. Pointers into the
// cache that the caller got earlier may be stale by then.
bool ORUGraphicsResourceCache::LoadPendingTextures(uint32_t materialId, std::unique_lock<std::mutex>& lock)
{
    MaterialRecord* record = FindMaterial(materialId);
    if (!record)
        return false;
    if (record->pending.empty())
        return IsMaterialReady(*record);
    // The textures are collected beforehand because the record and the tables must not be touched
    // while the mutex is released. The extra use keeps each texture alive during the wait.
    std::vector<HolvarTextureResource*> textures;
    for (const auto& slot : record->pending) {
        if (HolvarTextureResource* texture = FindTexture(slot.second)) {
            texture->AddUse(1);
            textures.push_back(texture);
        }
    }
    lock.unlock();
    for (HolvarTextureResource* texture : textures)
        texture->IsLoadFinished(true);
    lock.lock();
    for (HolvarTextureResource* texture : textures)
        DropTexture(texture);
    // MaterialDelete may have run during the wait, so the old record pointer cannot be trusted and
    // the id is looked up again.
    record = FindMaterial(materialId);
    if (!record)
        return false;
    // The slots may have changed too, so the current ones are examined, not those collected
    // before. A slot whose texture is gone is dropped; one whose texture failed or is not loaded
    // stays and keeps the material from being ready.
    for (auto it = record->pending.begin(); it != record->pending.end();) {
        HolvarTextureResource* texture = FindTexture(it->second);
        if (!texture) {
            it = record->pending.erase(it);
        } else if (IsLoadedNow(texture)) {
            record->material->SetTexture(Zel::PString(it->first.c_str()), texture->GetTexture(0).Get());
            it = record->pending.erase(it);
        } else {
            ++it;
        }
    }
    return IsMaterialReady(*record);
}

bool ORUGraphicsResourceCache::LoadTextureNow(uint32_t textureId, std::unique_lock<std::mutex>& lock)
{
    HolvarTextureResource* texture = FindTexture(textureId);
    if (!texture)
        return false;
    texture->AddUse(1);
    lock.unlock();
    // The result is taken while our use is still held, since DropTexture may delete the texture.
    const bool loaded = texture->IsLoadFinished(true) && !texture->HasFailed();
    lock.lock();
    DropTexture(texture);
    return loaded;
}

size_t ORUGraphicsResourceCache::GetVertexBufferCount()
{
    // A std::mutex is not recursive, so a thread that already holds the cache mutex would block
    // itself here.
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_vertexBuffers.size();
}

size_t ORUGraphicsResourceCache::GetIndexBufferCount()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_indexBuffers.size();
}

size_t ORUGraphicsResourceCache::GetTextureCount()
{
    // Textures stored without a source are counted as well.
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_textures.size();
}

size_t ORUGraphicsResourceCache::GetMaterialCount()
{
    // The count may be out of date as soon as the mutex is released on return.
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_materials.size();
}
