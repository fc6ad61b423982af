/*
 * Builds ten textures from a table and a few formulas, and keeps one buffer for each index.
 * GetTexture takes the lock, lets CreateTexture generate the texels and load them into a buffer,
 * and stores the buffer in an atomic slot. Peek and SlotPlaceholder only read that slot, so they
 * find nothing until GetTexture has filled it. Each filled slot holds a reference until the
 * destructor drops it. A second, smaller class names two texture units, and both classes are found
 * through ServerBinding.
 */
#include "textures/SharedTextureManager.h"
#include "manager/ServerBinding.h"

#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace E2 {

namespace {

// Indexed directly by Index, so the order must match the enum and the rows of kDefaults.
constexpr const char* kNames[] = {"DefaultWhite", "DefaultBump", "BleedingObvious", "D2_Attenuation", "SpotCubeMap",
                                  "NormCubeMap",  "Pow8",        "Pow16",           "Pow32",          "EffectError"};

// One row for each Index value. CreateTexture reads filters as min, mag and mip, and uses address
// for all three axes.
struct Defaults
{
    int32_t width, height;
    bool cube;
    int32_t format;
    int32_t filters[3];
    int32_t address;
} constexpr kDefaults[] = {
    {1, 1, false, 1, {1, 1, 1}, 1},     {1, 1, false, 1, {1, 1, 1}, 1},    {64, 64, false, 1, {1, 1, 1}, 3},
    {64, 64, false, 1, {2, 2, 1}, 1},   {32, 32, true, 1, {2, 2, 1}, 1},   {256, 256, true, 1, {2, 2, 1}, 1},
    {1024, 1, false, 3, {2, 2, 1}, 4},  {1024, 1, false, 3, {2, 2, 1}, 4}, {1024, 1, false, 3, {2, 2, 1}, 4},
    {640, 480, false, 1, {2, 2, 1}, 1},
};

// The table-driven float-to-half conversion.
struct HalfTables
{
    // Both tables are indexed by a float's top nine bits, the sign and the exponent. base gives
    // the half's sign and exponent bits, shift how far the 23-bit mantissa moves right before it
    // is added.
    uint16_t base[512];
    uint8_t shift[512];
    HalfTables()
    {
        for (int i = 0; i < 256; ++i) {
            const int e = i - 127;
            uint16_t b;
            uint8_t s;
            // Too small for a half: the result is a signed zero, and a shift of 24 clears the
            // whole mantissa.
            if (e < -24) {
                b = 0;
                s = 24;
            } else if (e < -14) {
                // Half subnormals: the implicit leading one becomes a real bit. For e = -15 the
                // base is 0x0200 and the shift 14, which is 2^-15 exactly.
                b = static_cast<uint16_t>(0x0400 >> (-e - 14));
                s = static_cast<uint8_t>(-e - 1);
            } else if (e <= 15) {
                // Normal range: the exponent is rebiased from 127 to 15 and the top ten mantissa
                // bits are kept. For e = 0 the base is 0x3C00, the half for 1.0.
                b = static_cast<uint16_t>((e + 15) << 10);
                s = 13;
            } else if (e < 128) {
                // Finite values from 65536 up become infinity, with the mantissa shifted away.
                b = 0x7C00;
                s = 24;
            } else {
                // Exponent 128 is infinity or NaN. The shift of 13 keeps the upper mantissa bits,
                // so an ordinary quiet NaN does not turn into infinity.
                b = 0x7C00;
                s = 13;
            }
            base[i] = b;
            // Bit 8 of the index is the sign: the same entry again, with the half's sign bit set.
            base[i | 0x100] = static_cast<uint16_t>(b | 0x8000);
            shift[i] = shift[i | 0x100] = s;
        }
    }
};

const HalfTables& Tables()
{
    // Built on first use; the language makes that initialisation happen once even when several
    // threads arrive together.
    static const HalfTables tables;
    return tables;
}

uint32_t Grey(int v)
{
    // The product repeats v in three channels, so 0x80 gives 0xFF808080. v must stay within 0..255
    // or it carries into the next channel; callers clamp first.
    return 0xFF000000u + static_cast<uint32_t>(v) * 0x010101u;
}

// Channel values 0..1 packed with the fourth in the top byte, the first in the bottom.
uint32_t Pack(float a, float b, float c, float d)
{
    auto ch = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
    return ch(a) | (ch(b) << 8) | (ch(c) << 16) | (ch(d) << 24);
}

int32_t Channel(float d)
{
    // Maps -1..1 to 0..254 with 0 at 127. Truncating toward zero keeps both signs symmetric: 0.5
    // gives 190 and -0.5 gives 64.
    return 127 + static_cast<int32_t>(127.0f * d); // truncation toward zero
}

} // namespace

uint16_t SharedTextureManager::FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // For 1.5 the bits are 0x3FC00000: the index is 127, the base 0x3C00, and the mantissa
    // 0x400000 shifted by 13 adds 0x200, giving 0x3E00. Dropped mantissa bits are truncated, not
    // rounded.
    const uint32_t index = (bits >> 23) & 0x1FF;
    return static_cast<uint16_t>(Tables().base[index] + ((bits & 0x007FFFFF) >> Tables().shift[index]));
}

const char* SharedTextureManager::Name(int32_t index)
{
    return index >= 0 && index < kCount ? kNames[index] : nullptr;
}

bool SharedTextureManager::Generate(int32_t index, int32_t width, int32_t height, Image& out)
{
    if (index < 0 || index >= kCount)
        return false;
    const Defaults& d = kDefaults[index];
    int32_t w = width > 0 ? width : d.width;
    int32_t h = height > 0 ? height : d.height;
    // A size counts only when both sides are positive; (128, 0) falls back to the default for
    // both.
    if (width <= 0 || height <= 0) {
        w = d.width;
        h = d.height;
    }
    // Cube faces are square, so the width decides and a requested height is ignored.
    if (d.cube)
        h = w;
    // The power ramps are a single row; the loop below fills just w texels.
    if (index >= kPow8 && index <= kPow32)
        h = 1;
    if (index == kEffectError) {
        w = 640;
        h = 480;
    }
    // Sizes are small and positive here; bound them anyway before allocating.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > (uint64_t{1} << 26))
        return false;
    out.width = w;
    out.height = h;
    out.faces = d.cube ? 6 : 1;
    out.format = d.format;
    const size_t faceTexels = size_t(w) * size_t(h);
    if (d.format == kFormatR16F) {
        out.texels16.assign(faceTexels, 0);
        // The ramp is x to this power, with x running from 0 at the first texel to exactly 1 at
        // the last. A one-texel ramp takes x = 0 to avoid dividing by zero.
        const int exponent = index == kPow8 ? 8 : index == kPow16 ? 16 : 32;
        for (int32_t i = 0; i < w; ++i) {
            const double x = w > 1 ? double(i) / double(w - 1) : 0.0;
            out.texels16[i] = FloatToHalf(static_cast<float>(std::pow(x, exponent)));
        }
        return true;
    }
    // Every face starts opaque black, which matters for a case that does not write all of them.
    out.texels32.assign(faceTexels * out.faces, 0xFF000000u);
    uint32_t* t = out.texels32.data();
    switch (index) {
    case kDefaultWhite:
        std::fill(t, t + faceTexels, 0xFFFEFEFEu);
        break;
    case kDefaultBump:
        std::fill(t, t + faceTexels, 0xFF7F7FBEu);
        break;
    case kBleedingObvious:
        // Two colours in opposite quadrants. The comparisons are strict, so at 64x64 rows and
        // columns 0 to 32 count as the first half.
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
                t[size_t(i) * w + j] = ((j > w / 2) != (i > h / 2)) ? 0xFFFECBD7u : 0xFF7FFE7Fu;
        break;
    case kD2Attenuation:
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j) {
                const float dx = (j - w / 2.0f) / (w / 2.0f);
                const float dy = (i - h / 2.0f) / (h / 2.0f);
                // Squared distance from the centre, reaching 255 at the circle that touches the
                // edges. At 64x64, texel (48, 32) has dx 0.5 and dy 0, giving 63. The border is
                // forced to 255.
                const float value = 255.0f * (dx * dx + dy * dy);
                const bool border = i == 0 || j == 0 || i == h - 1 || j == w - 1;
                t[size_t(i) * w + j] = Grey(border || value > 255.0f ? 255 : static_cast<int>(value));
            }
        break;
    // Only the first face is drawn; the other five keep the black fill, so lookups in those
    // directions read black.
    case kSpotCubeMap: {
        const float m = w / 2.0f;
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j) {
                // The factor 1.1 makes the spot fade to zero at about 0.91 of the half width,
                // before the border. The + 1 puts the peak of a 32-texel face at texel 15.
                const float dy = ((i + 1) - m) / m * 1.1f;
                const float dx = ((j + 1) - m) / m * 1.1f;
                const float value = (1.0f - std::sqrt(dx * dx + dy * dy)) * 255.0f;
                const bool border = i == 0 || j == 0 || i == h - 1 || j == w - 1;
                // The condition groups as (value <= 0 or border), so border texels are black
                // whatever their distance.
                int v = value <= 0.0f || border ? 0 : value > 255.0f ? 255 : static_cast<int>(value);
                t[size_t(i) * w + j] = Grey(v);
            }
        break;
    }
    case kNormCubeMap: {
        const float b = w / 2.0f;
        for (int32_t face = 0; face < 6; ++face)
            for (int32_t i = 0; i < h; ++i)
                for (int32_t j = 0; j < w; ++j) {
                    // Texel centres measured from the middle of the face: at 256 wide, j = 0 gives
                    // -127.5. The switch turns them into a point on a cube of half size b, faces
                    // in the order +x, -x, +y, -y, +z, -z.
                    const float s = j + 0.5f - b, u = i + 0.5f - b;
                    float x, y, z;
                    switch (face) {
                    case 0:
                        x = b, y = -u, z = -s;
                        break;
                    case 1:
                        x = -b, y = -u, z = s;
                        break;
                    case 2:
                        x = s, y = b, z = u;
                        break;
                    case 3:
                        x = s, y = -b, z = -u;
                        break;
                    case 4:
                        x = s, y = -u, z = b;
                        break;
                    default:
                        x = -s, y = -u, z = -b;
                        break;
                    }
                    // Never zero, since one component is b or -b and b is at least 0.5.
                    const float l = std::sqrt(x * x + y * y + z * z);
                    const uint32_t r = uint32_t(Channel(x / l)), g = uint32_t(Channel(y / l)),
                                   bl = uint32_t(Channel(z / l));
                    t[faceTexels * face + size_t(i) * w + j] = 0xFF000000u | (r << 16) | (g << 8) | bl;
                }
        break;
    }
    case kEffectError: {
        // The colours come out as 0x66CC0000 and 0x66000000. Below, bit 2 of i ^ j makes squares
        // of four texels: (0, 4) is red, (4, 4) black.
        const uint32_t red = Pack(0, 0, 0.8f, 0.4f), black = Pack(0, 0, 0, 0.4f);
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
                t[size_t(i) * w + j] = ((i ^ j) & 4) ? red : black;
        break;
    }
    default:
        break;
    }
    return true;
}

SharedTextureManager::SharedTextureManager(RenderServerManager* server) : m_server(server)
{
    ServerBinding::PublishFirst(ServerBinding::kSharedTextures, this);
}

SharedTextureManager::~SharedTextureManager()
{
    // Withdrawn before the slots are emptied, so lookups through the binding stop first.
    ServerBinding::Withdraw(ServerBinding::kSharedTextures, this);
    for (std::atomic<RenderTextureBuffer*>& t : m_textures)
        if (RenderTextureBuffer* old = t.exchange(nullptr))
            old->Release();
}

SharedTextureManager* SharedTextureManager::GetPublished()
{
    return static_cast<SharedTextureManager*>(ServerBinding::Published(ServerBinding::kSharedTextures));
}

bool SharedTextureManager::Init()
{
    // Builds the half tables ahead of the first conversion; without this call they are built on
    // demand.
    Tables();
    return true;
}

// The result is not cached and its reference belongs to the caller. Without a server a plain
// RenderTextureBuffer is made; null means a bad index or size, no buffer, or a failed load.
RenderTextureBuffer* SharedTextureManager::CreateTexture(int32_t index, const char* name, int32_t width, int32_t height)
{
    Image image;
    if (!Generate(index, width, height, image))
        return nullptr;
    RenderTextureBuffer* buffer = m_server ? m_server->CreateTextureBuffer() : new RenderTextureBuffer();
    if (!buffer)
        return nullptr;
    buffer->SetName(Zel::String(name ? name : Name(index)), true);
    const Defaults& d = kDefaults[index];
    // Generate fills just one of the two vectors, so an empty texels32 means 16-bit texels.
    const size_t bytes = image.texels32.empty() ? image.texels16.size() * 2 : image.texels32.size() * 4;
    auto* data = new uint8_t[bytes];
    std::memcpy(data,
                image.texels32.empty() ? static_cast<const void*>(image.texels16.data())
                                       : static_cast<const void*>(image.texels32.data()),
                bytes);
    auto* images =
        new MipSource(1, 1, image.faces, image.width, image.height, new RenderIface::SingleArrayMipDestructor(data));
    // All faces share the one array, and each level points into it. A 32x32 cube takes 24576
    // bytes, 4096 for each face.
    const size_t faceBytes = bytes / size_t(image.faces);
    for (int32_t f = 0; f < image.faces; ++f)
        MipSource::SetLevel(MipSource::LevelAt(images->SliceAt(f), 0), data + faceBytes * size_t(f));
    TextureDesc desc;
    InitTextureDesc(desc);
    desc.kind = d.cube ? 2 : 0;
    desc.width = image.width;
    desc.height = image.height;
    desc.arrayCount = image.faces;
    desc.mipCount = 1;
    desc.reservedFlag = 0;
    desc.pixelFormat = image.format;
    SamplerDesc sampler;
    sampler.minFilter = d.filters[0];
    sampler.magFilter = d.filters[1];
    sampler.mipFilter = d.filters[2];
    sampler.address[0] = sampler.address[1] = sampler.address[2] = d.address;
    // Loaded at once, on the calling thread.
    if (!buffer->LoadFromImages(images, desc, sampler, true, false, true)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

RenderTextureBuffer* SharedTextureManager::GetTexture(int32_t index)
{
    if (index < 0 || index >= kCount)
        return nullptr;
    // Held while the texture is made, so two first requests for an index cannot make it twice.
    std::lock_guard<std::mutex> hold(m_lock);
    RenderTextureBuffer* texture = m_textures[index].load();
    if (!texture) {
        texture = CreateTexture(index, Name(index), 0, 0);
        // A failed creation stores null again, so the next request makes another attempt.
        m_textures[index].store(texture);
    }
    // The slot keeps the creation reference; the caller gets one of its own.
    if (texture)
        texture->AddRef();
    return texture;
}

RenderTextureBuffer* SharedTextureManager::Peek(int32_t index) const
{
    if (index < 0 || index >= kCount)
        return nullptr;
    return m_textures[index].load();
}

RenderTextureBuffer* SharedTextureManager::SlotPlaceholder()
{
    SharedTextureManager* shared = GetPublished();
    return shared ? shared->Peek(kBleedingObvious) : nullptr;
}

SystemTextureMap::SystemTextureMap()
{
    ServerBinding::Publish(ServerBinding::kSystemTextures, this);
}

SystemTextureMap::~SystemTextureMap()
{
    ServerBinding::Withdraw(ServerBinding::kSystemTextures, this);
}

SystemTextureMap* SystemTextureMap::GetPublished()
{
    return static_cast<SystemTextureMap*>(ServerBinding::Published(ServerBinding::kSystemTextures));
}

bool SystemTextureMap::Init(int32_t units)
{
    // Counted from the end: with 16 units these are 15 and 14. A count below 2 leaves at least one
    // unit negative.
    m_entries[0] = Entry{Zel::PString("textureInit"), units - 1};
    m_entries[1] = Entry{Zel::PString("shadowMap"), units - 2};
    return true;
}

} // namespace E2
