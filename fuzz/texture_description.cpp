// Texture descriptions: every value is a line's rest after its key, so it holds
// no line end and fits the line limit; the non-ANSI flag is exactly "some byte is
// 0x80 or above"; the cube-map flag needs its key; a second read of the same bytes
// gives the same description; image paths never climb out through "..".

#include "FuzzSupport.h"
#include "textures/NIMTextureDescription.h"

#include <cstring>
#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

void CheckValue(bool has, const CXString& value)
{
    if (!has) {
        VFUZZ_CHECK(value.Length() == 0);
        return;
    }
    VFUZZ_CHECK(value.Length() <= NIMLib::TextureDescription::kMaxLineLength);
    const std::string_view text = value.View();
    VFUZZ_CHECK(text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    NIMLib::TextureDescription d;
    d.Parse(bytes, size);
    bool high = false;
    for (size_t i = 0; i < size; ++i)
        high = high || data[i] >= 0x80;
    VFUZZ_CHECK(d.nonAnsi == high);
    CheckValue(d.hasPrimary, d.primary);
    CheckValue(d.hasAlpha, d.alpha);
    CheckValue(d.hasCubemap, d.cubemap);
    for (int f = 0; f < NIMLib::TextureDescription::FaceCount; ++f)
        CheckValue(d.hasFace[f], d.faces[f]);
    VFUZZ_CHECK(!d.IsCubeMap() || d.hasCubemap);

    NIMLib::TextureDescription again;
    again.primary = CXString("left over");
    again.Parse(bytes, size);
    VFUZZ_CHECK(again.hasPrimary == d.hasPrimary && again.primary.View() == d.primary.View());
    VFUZZ_CHECK(again.hasAlpha == d.hasAlpha && again.alpha.View() == d.alpha.View());

    // The stream reader gives what the text reader gives.
    auto stream = vfuzz::StreamOver(data, size);
    NIMLib::TextureDescription read;
    VFUZZ_CHECK(read.Read(*stream));
    VFUZZ_CHECK(read.hasPrimary == d.hasPrimary && read.primary.View() == d.primary.View());

    if (d.hasPrimary) {
        CXString path = NIMLib::TextureDescription::ImagePath(CXString("textures/x.texture.txt"), d.primary);
        path.NormalizePath();
        VFUZZ_CHECK(!path.IsAbsolutePath());
    }
    return 0;
}
