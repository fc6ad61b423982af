// The checks of an asset's texture files and of meshes named from another
// asset: they look at files, not at configuration tags.

#include "container/NIMContainer.h"

#include "entry/NIMValidationServices.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"
#include "lists/HolvarAssetFileList.h"
#include "manager/NIMDataManager.h"
#include "streams/CXStreamHolvarAsset.h"
#include "tags/NIMTag.h"
#include "textures/NIMTextureDescription.h"

#include <cstring>

namespace NIMLib {

namespace {

// Compares the lower-cased last extension, so the argument has to be lower case and carry no dot.
// For "wood.texture.txt" that extension is "txt", not "texture.txt".
bool HasExtension(const CXString& path, const char* extension)
{
    return std::strcmp(path.GetPathExtensionLower().Text(), extension) == 0;
}

// Works on a copy and leaves the caller's path alone. An empty extension strips the last one,
// which turns "wood.texture.txt" into "wood.texture".
CXString WithExtension(const CXString& path, const char* extension)
{
    CXString changed = path;
    changed.SetPathExtension(extension);
    return changed;
}

// An empty folder stands for the asset's root: the name comes back bare, with no separator put in
// front of it.
CXString Joined(const CXString& folder, const CXString& name)
{
    if (folder.Length() == 0)
        return name;
    CXString path = folder;
    path.AppendPathComponent(name.Text());
    return path;
}

// x & (x - 1) clears the lowest set bit, so a single-bit value leaves nothing: 64 & 63 is 0, while
// 96 & 95 is 64. Negative values are turned away first, which also keeps x - 1 from overflowing at
// the smallest int32_t.
bool IsPowerOfTwo(int32_t x)
{
    return x >= 0 && (x & (x - 1)) == 0;
}

} // namespace

// Starts the recursive walk at the asset's root. An asset without an accessor has no files to look
// at and passes.
bool Container::CheckAssetTextures()
{
    CXAutoReference<HolvarAssetAccessor> accessor = m_dataManager->GetAccessor();
    if (!accessor)
        return true;
    return CheckTextureFolder(accessor.Get(), CXString(""));
}

// Walks one folder and, by recursion, those below it. A folder that can't be listed passes. The
// result turns false for any finding made here, even one reported only as a warning.
bool Container::CheckTextureFolder(HolvarAssetAccessor* accessor, const CXString& folder)
{
    ErrorHandler& errors = GetErrorHandler();
    CXAutoReference<HolvarAssetFileList> list;
    if (!accessor->GetFileList(list, folder) || !list)
        return true;
    bool result = true;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        if (accessor->IsFolder(path)) {
            // The recursive call stands to the left of && so that a subfolder is still walked, and
            // its findings reported, after an earlier file has failed.
            result = CheckTextureFolder(accessor, Joined(folder, path.LastPathComponent())) && result;
        } else if (HasExtension(path, "texture")) {
            // A compiled "wood.texture" needs its description "wood.texture.txt" beside it. From
            // build 290 its absence is an error, before that a warning.
            if (!accessor->FileExists(WithExtension(path, "texture.txt"))) {
                ReportFinding(errors, Build100() >= 290 ? FindingError : FindingWarning, "$nim_duplicatetexture",
                              {{"$(FILE)", path.Text()}}, nullptr, nullptr);
                result = false;
            }
        } else if (HasExtension(path, "txt") && HasExtension(WithExtension(path, ""), "texture")) {
            // Reached only for names with the double ending ".texture.txt"; a plain text file such
            // as "readme.txt" is passed over by the two extension tests.
            if (accessor->FileExists(path)) {
                bool stoppedEarly = false;
                if (!CheckTextureDescription(accessor, path, stoppedEarly))
                    result = false;
                // Once the description check has given up, the missing compiled texture is not
                // reported on top of the first finding.
                if (stoppedEarly)
                    continue;
            }
            // A committed asset carries its compiled textures.
            if (m_dataManager->outsideEditingFolder && !accessor->FileExists(WithExtension(path, ""))) {
                // The finding names the description file, not the compiled one that is absent.
                ReportFinding(errors, FindingError, "$nim_binary_texture_conversion_failed", {{"$(FILE)", path.Text()}},
                              nullptr, nullptr);
                result = false;
            }
        }
    }
    return result;
}

// Checks one description and the images it names. A false return with stoppedEarly left false
// means that something was reported but the check ran to its end, as with non-ANSI text or an
// alpha of another size; the caller then still looks for the compiled texture.
bool Container::CheckTextureDescription(HolvarAssetAccessor* accessor, const CXString& path, bool& stoppedEarly)
{
    ErrorHandler& errors = GetErrorHandler();
    const FindingField file{"$(FILE)", path.Text()};
    stoppedEarly = false;
    CXAutoReference<CXStreamHolvarAsset> stream;
    TextureDescription description;
    if (!accessor->OpenAssetFileForReading(stream, path, 0) || !stream || !description.Read(*stream)) {
        ReportFinding(errors, FindingError, "$nim_texture_failedload", {file}, nullptr, nullptr);
        stoppedEarly = true;
        return false;
    }
    // Drops this function's hold on the description stream before the image files are opened.
    stream = CXAutoReference<CXStreamHolvarAsset>();
    bool result = true;
    if (description.nonAnsi) {
        ReportFinding(errors, FindingError, "$nim_non_ansi_texture", {file}, nullptr, nullptr);
        result = false;
    }
    // Before build 420 a cube map gets no treatment of its own and goes on to the primary and
    // alpha checks below.
    if (Build100() >= 420 && description.IsCubeMap()) {
        // All faces must be named before the first image is decoded, so one absent face costs no
        // image loading and gives one finding.
        for (int face = 0; face < TextureDescription::FaceCount; ++face) {
            if (!description.hasFace[face]) {
                ReportFinding(errors, FindingError, "$nim_missingcubemapimages", {file}, nullptr, nullptr);
                stoppedEarly = true;
                return false;
            }
        }
        int32_t previous[2] = {0, 0};
        for (int face = 0; face < TextureDescription::FaceCount; ++face) {
            int32_t size[2] = {0, 0};
            const CXString image = TextureDescription::ImagePath(path, description.faces[face]);
            if (!CheckTextureImage(accessor, image, path, false, size, true)) {
                stoppedEarly = true;
                return false;
            }
            // Comparing neighbours is enough to prove all faces equal, because the first mismatch
            // returns: 256, 256, 128 stops at the third face. Face 0 is left out since previous
            // still holds zeros then.
            if (face > 0 && (size[0] != previous[0] || size[1] != previous[1])) {
                ReportFinding(errors, FindingError, "$nim_texture_notsamedimensions", {file}, nullptr, nullptr);
                stoppedEarly = true;
                return false;
            }
            previous[0] = size[0];
            previous[1] = size[1];
        }
        return result;
    }
    if (!description.hasPrimary) {
        ReportFinding(errors, FindingError, "$nim_noprimarytexture", {file}, nullptr, nullptr);
        stoppedEarly = true;
        return false;
    }
    // Only the primary image is passed as such, which turns on the single-colour test; an alpha
    // image may be one flat value.
    int32_t primary[2] = {0, 0};
    if (!CheckTextureImage(accessor, TextureDescription::ImagePath(path, description.primary), path, true, primary,
                           false)) {
        stoppedEarly = true;
        return false;
    }
    if (description.hasAlpha) {
        int32_t alpha[2] = {0, 0};
        if (!CheckTextureImage(accessor, TextureDescription::ImagePath(path, description.alpha), path, false, alpha,
                               false)) {
            stoppedEarly = true;
            return false;
        }
        // Both images have been decoded by now, so the sizes are real. A mismatch fails the
        // texture without stopping early.
        if (primary[0] != alpha[0] || primary[1] != alpha[1]) {
            ReportFinding(errors, FindingError, "$nim_primaryalpha_notsamesize", {file}, nullptr, nullptr);
            result = false;
        }
    }
    return result;
}

// Checks one source image and hands back its size. The size is zero until the image has been
// decoded, but it can be filled in when the result is false, for instance after a shape finding.
bool Container::CheckTextureImage(HolvarAssetAccessor* accessor, const CXString& imagePath,
                                  const CXString& descriptionPath, bool isPrimary, int32_t size[2], bool mustBeSquare)
{
    ErrorHandler& errors = GetErrorHandler();
    size[0] = size[1] = 0;
    CXString path = imagePath;
    path.NormalizePath();
    // An empty name fails without a finding from this function.
    if (path.Length() == 0 || descriptionPath.Length() == 0)
        return false;
    if (!accessor->FileExists(path)) {
        ReportFinding(errors, FindingError, isPrimary ? "$nim_texture_missing_primary" : "$nim_texture_missing_alpha",
                      {{"$(TEXTURE)", path.Text()}, {"$(FILE)", descriptionPath.Text()}}, nullptr, nullptr);
        return false;
    }
    // Registered once the file is known to exist and before it is decoded, so an image that fails
    // to load is registered too.
    m_dataManager->RegisterTextureSourceFile(path);
    const FindingField file{"$(FILE)", path.Text()};
    // Held in a named local because e points at its text through the comparisons below.
    const CXString extension = path.GetPathExtensionLower();
    const char* e = extension.Text();
    const bool decodable = std::strcmp(e, "tga") == 0 || std::strcmp(e, "bmp") == 0 || std::strcmp(e, "pcx") == 0 ||
                           std::strcmp(e, "jpg") == 0 || std::strcmp(e, "jpeg") == 0;
    Zel::Bitmap bitmap;
    bool loaded = false;
    // Other extensions are never opened. They leave loaded false and give the same finding as a
    // damaged image.
    if (decodable) {
        CXAutoReference<CXStreamHolvarAsset> stream;
        Zel::MemoryBuffer buffer;
        loaded = accessor->OpenAssetFileForReading(stream, path, 0) && stream && buffer.LoadFromStream(*stream) &&
                 bitmap.LoadFromMemory(buffer, path.Text());
    }
    if (!loaded) {
        ReportFinding(errors, FindingError, "$nim_texture_failedload", {file}, nullptr, nullptr);
        return false;
    }
    const int32_t width = bitmap.Width(), height = bitmap.Height();
    size[0] = width;
    size[1] = height;
    bool ok = true;
    // The shape tests add up instead of returning: a 96 by 128 cube face is reported both for its
    // side lengths and for not being square.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        ReportFinding(errors, FindingError, "$nim_texture_notpower2", {file}, nullptr, nullptr);
        ok = false;
    }
    if (mustBeSquare && width != height) {
        ReportFinding(errors, FindingError, "$nim_texture_notsquare", {file}, nullptr, nullptr);
        ok = false;
    }
    if (isPrimary) {
        // Compares each pixel's bytes with those of the first pixel and leaves both loops at the
        // first difference. The offset is computed in 64 bits.
        const int32_t bytes = bitmap.BytesPerPixel();
        const uint8_t* first = bitmap.Pixels();
        bool uniform = true;
        for (int32_t y = 0; uniform && first && y < height; ++y) {
            const uint8_t* row = bitmap.Row(y);
            for (int32_t x = 0; uniform && x < width; ++x)
                uniform = std::memcmp(row + int64_t(x) * bytes, first, size_t(bytes)) == 0;
        }
        if (uniform) {
            // The image must have more than 64 pixels for an error: 8 by 8 stays a warning, 16 by
            // 8 is an error on builds above 350. Either way the image fails, and the description
            // check stops with it.
            const bool error = Build100() > 350 && int64_t(width) * height > 64;
            ReportFinding(errors, error ? FindingError : FindingWarning, "$nim_texture_uniformcolor", {file}, nullptr,
                          nullptr);
            return false;
        }
    }
    return ok;
}

// Looks for the mesh in the asset the tag names and then in that asset's latest replacement, since
// a newer version may have dropped the file. An asset that can't be opened is passed over without
// a finding.
bool Container::CheckAliasMesh(Tag* tag, const KUID& kuid, const Zel::PString& value)
{
    ErrorHandler& errors = GetErrorHandler();
    CXString path = KOBCanonicalPath(value.TextOrEmpty(), false);
    path.NormalizePath();
    // A reference to "house.lm" is looked up as "house.lm.txt".
    if (HasExtension(path, "lm"))
        path = CXString::Format("%s.txt", path.Text());
    if (kuid.IsNull()) {
        ReportFinding(errors, FindingError, "$nim_alias_mesh_not_specified", {}, tag, nullptr);
        return false;
    }
    ValidationServices& services = ValidationServices::Get();
    const CXString kuidText = kuid.ToStringWithPrefix("");
    CXAutoReference<HolvarAssetAccessor> mesh = services.OpenAssetAccessor(kuid);
    if (mesh && !mesh->FileExists(path)) {
        ReportFinding(errors, FindingError, "$nim_alias_mesh_not_found",
                      {{"$(FILE)", path.Text()}, {"$(KUID)", kuidText.Text()}}, tag, nullptr);
        return false;
    }
    // This second lookup also runs when the named asset itself could not be opened. Its finding
    // carries both ids, to show which replacement lacks the file.
    const KUID latest = services.ResolveReplacement(kuid);
    CXAutoReference<HolvarAssetAccessor> latestMesh = services.OpenAssetAccessor(latest);
    if (latestMesh && !latestMesh->FileExists(path)) {
        const CXString latestText = latest.ToStringWithPrefix("");
        ReportFinding(errors, FindingError, "$nim_alias_mesh_not_found_latest_vers",
                      {{"$(FILE)", path.Text()}, {"$(OLD_KUID)", kuidText.Text()}, {"$(NEW_KUID)", latestText.Text()}},
                      tag, nullptr);
        return false;
    }
    return true;
}

} // namespace NIMLib
