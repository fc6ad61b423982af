/*
 * Holds the named rules that inspect one container of an asset's configuration and report what
 * breaks them. ContainerValidatorTable pairs a lower-case name with each rule function, and all of
 * them share one signature, so a rule can be picked by name and run on a container. The rules read
 * parsed tags, child containers and source soups, and some go through the data manager to the
 * asset's files or meshes. Findings go to the container's error handler; the returned verdict is
 * separate, and several rules return true after reporting. No rule keeps results between calls, so
 * they may run in any order.
 */
#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "helpers/KOBTextHelpers.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshData.h"
#include "sound/SoundManagerOpenALCWaves.h"
#include "streams/CXStreamHolvarAsset.h"
#include "tags/NIMTag.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace NIMLib {

namespace {

// Looks at the container's own tags only. With duplicate names the earliest wins; null means there
// is none.
const Tag* FirstTag(const Container& container, const char* name)
{
    const Zel::PString n(name);
    for (const Tag* tag : container.GetTags()) {
        if (tag->GetName() == n)
            return tag;
    }
    return nullptr;
}

// Looks at direct children only, so a container nested deeper is not found. Null means there is
// none.
const Container* FirstChild(const Container& container, const char* name)
{
    const Zel::PString n(name);
    for (const Container* child : container.GetChildren()) {
        if (child->GetName() == n)
            return child;
    }
    return nullptr;
}

// The path is made canonical here, so callers pass the text as the configuration has it. With no
// accessor the file counts as absent.
bool AssetHasFile(const Container& container, const std::string& path)
{
    CXAutoReference<HolvarAssetAccessor> accessor = container.GetDataManager()->GetAccessor();
    return accessor && accessor->FileExists(KOBCanonicalPath(path.c_str(), false));
}

// Replaces the extension of the last path component, or appends one.
std::string ReplaceExtension(const std::string& path, const char* extension)
{
    const size_t slash = path.find_last_of("/\\");
    // A dot counts only after the last slash: "art/wood.tga" becomes "art/wood.texture", but
    // "art.v2/wood" has no extension of its own and becomes "art.v2/wood.texture".
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + extension;
    return path + extension;
}

// Changes only the letters A to Z, whatever the locale, and leaves other bytes alone. Null gives
// an empty string.
std::string Lowered(const char* text)
{
    std::string lowered(text ? text : "");
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lowered;
}

// No two child containers and no two tags of the container share a name;
// each later member of a pair is the subject.
bool UniqueNames(Container& container, const TagContainer&)
{
    ErrorHandler& errors = container.GetErrorHandler();
    const char* name = container.GetName().TextOrEmpty();
    bool unique = true;
    const std::vector<Container*>& children = container.GetChildren();
    // Each later entry is compared with all earlier ones, so a name used three times gives three
    // findings, one for each pair. Starting at 1 lets lists of no or one entry pass untouched.
    for (size_t j = 1; j < children.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (children[i]->GetName() == children[j]->GetName()) {
                ReportFinding(errors, FindingError, "$nim_val_duplicatecontainername",
                              {{"$(TAG_NAME)", children[j]->GetName().TextOrEmpty()}, {"$(CONT_NAME)", name}}, nullptr,
                              children[j]);
                unique = false;
            }
        }
    }
    // Tags are compared among themselves only; a tag and a child container may share a name.
    const std::vector<Tag*>& tags = container.GetTags();
    for (size_t j = 1; j < tags.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (tags[i]->GetName() == tags[j]->GetName()) {
                ReportFinding(errors, FindingError, "$nim_val_duplicatetagname",
                              {{"$(TAG_NAME)", tags[j]->GetName().TextOrEmpty()}, {"$(CONT_NAME)", name}}, tags[j],
                              nullptr);
                unique = false;
            }
        }
    }
    return unique;
}

// The first "texture" or "asset-filename" tag names a usable texture.
bool HasValidTextureFile(Container& container, const TagContainer&)
{
    ErrorHandler& errors = container.GetErrorHandler();
    const Zel::PString texture("texture"), assetFileName("asset-filename");
    const Tag* tag = nullptr;
    // The order of the tags decides, not a preference between the two names: whichever comes first
    // is the one checked.
    for (const Tag* held : container.GetTags()) {
        if (held->GetName() == texture || held->GetName() == assetFileName) {
            tag = held;
            break;
        }
    }
    // There is no tag to attach here, so the finding has no subject.
    if (!tag) {
        ReportFinding(errors, FindingError, "$nim_val_texturefilenotspecified", {}, nullptr, nullptr);
        return false;
    }
    const std::string value(tag->GetValue().TextOrEmpty());
    const CXString extension = CXString(value.c_str()).GetPathExtensionLower();
    if (std::strcmp(extension.Text(), "tga") == 0 || std::strcmp(extension.Text(), "bmp") == 0 ||
        std::strcmp(extension.Text(), "jpg") == 0) {
        // Plain images were accepted as textures by old builds.
        const bool warning = container.GetDataManager()->GetBuild() < 3.49f && AssetHasFile(container, value);
        // The image is let through with a warning only if the build is below 3.49 and the file
        // exists. A newer build or a missing file makes it an error, and the same flag is the
        // verdict.
        ReportFinding(errors, warning ? FindingWarning : FindingError, "$nim_val_texturefilewrongformat",
                      {{"$(FILE)", value.c_str()}}, tag, nullptr);
        return warning;
    }
    // Either form will do, the compiled file or its description: "wood.texture" is satisfied by
    // "wood.texture" or by "wood.texture.txt".
    if (AssetHasFile(container, ReplaceExtension(value, ".texture")) ||
        AssetHasFile(container, ReplaceExtension(value, ".texture.txt")))
        return true;
    ReportFinding(errors, FindingError, "$nim_val_texturefiledne", {{"$(FILE)", value.c_str()}}, tag, nullptr);
    return false;
}

// Applies to the root container only. An asset without a mesh table has nothing to check and
// passes; otherwise "shadow" must be a direct child of the table.
bool MeshTableHasShadow(Container& container, const TagContainer&)
{
    if (!container.IsRoot())
        return true;
    const Container* table = FirstChild(container, "mesh-table");
    if (!table || FirstChild(*table, "shadow"))
        return true;
    ReportFinding(container.GetErrorHandler(), FindingWarning, "$nim_val_shadow_missing", {}, nullptr, &container);
    return false;
}

// Applies to the root container only, and passes when there is no mesh table. An empty table is
// reported, since no mesh in it can be visible.
bool MeshTableHasVisibleMesh(Container& container, const TagContainer&)
{
    if (!container.IsRoot())
        return true;
    const Container* table = FirstChild(container, "mesh-table");
    if (!table)
        return true;
    for (const Container* mesh : table->GetChildren()) {
        const Tag* autoCreate = FirstTag(*mesh, "auto-create");
        // Any value except exactly "0" counts as visible, an empty one included. A mesh without
        // the tag does not count.
        if (autoCreate && std::strcmp(autoCreate->GetValue().TextOrEmpty(), "0") != 0)
            return true;
    }
    ReportFinding(container.GetErrorHandler(), FindingWarning, "$nim_val_no_visible_mesh", {}, nullptr, &container);
    return false;
}

// Finds the name of the mesh used for the preview and checks that the asset has that file. The
// verdict is true on every path, so a missing mesh shows up only as a finding.
bool HasValidPreviewMesh(Container& container, const TagContainer&)
{
    static const Zel::PString alias("alias"), meshTable("mesh-table"), defaultName("default"), mesh("mesh"),
        parentAsset("parent-asset");
    if (!container.IsRoot())
        return true;
    const TagContainer soup = container.GetSourceSoup();
    // An asset with an alias is not checked for a mesh file of its own.
    if (!soup.IsAssigned() || soup.HasTag(alias))
        return true;
    // Fallback name, built from the asset's file name; a "default" entry in the mesh table
    // replaces it below.
    std::string name = std::string(container.GetDataManager()->GetAssetFileName().TextOrEmpty()) + ".im";
    const TagContainer table = soup.GetSoup(meshTable);
    // The kind is tested before the entry is read as a nested soup, because a tag called "default"
    // could hold a plain value.
    if (table.IsAssigned() && table.HasTag(defaultName) && table.GetTagKind(defaultName) == BCSKindSoup)
        name = table.GetSoup(defaultName).GetString(mesh).TextOrEmpty();
    // An asset with a parent asset is left alone, whatever name was found.
    if (soup.HasTag(parentAsset))
        return true;
    if (!AssetHasFile(container, name))
        ReportFinding(container.GetErrorHandler(), FindingError, "$nim_val_preview_mesh_missing",
                      {{"$(MESH_NAME)", name.c_str()}}, nullptr, &container);
    return true;
}

// Checks that a root container's number fonts have their folder and a digit image for each of 0 to
// 9. A missing or zero count means no fonts and passes.
bool ValidateRunningNumberFonts(Container& container, const TagContainer&)
{
    static const Zel::PString fonts("fonts"), fontsPath("fonts-path");
    // Font letters run from 'a' to 'z': a larger (or negative) count would
    // only ask for files no asset can name.
    constexpr uint32_t kMaxFonts = 26;
    if (!container.IsRoot())
        return true;
    ErrorHandler& errors = container.GetErrorHandler();
    const TagContainer soup = container.GetSourceSoup();
    // The cast folds negative counts into very large ones: -1 becomes 4294967295, which draws the
    // warning below and is then cut to kMaxFonts.
    uint32_t count = soup.IsAssigned() ? uint32_t(soup.GetInt(fonts, 0)) : 0;
    if (count == 0)
        return true;
    // Only a warning, and the file checks still follow. It has to come before the count is capped
    // and before older builds leave.
    if (count >= 6)
        ReportFinding(errors, FindingWarning, "$nim_val_too_many_fonts", {}, nullptr, &container);
    if (double(container.GetDataManager()->GetBuild()) < 3.59)
        return true;
    if (count > kMaxFonts)
        count = kMaxFonts;
    // The suffix is joined to the path's text with no separator: "art/num" gives
    // "art/num_alpha_numbers".
    const std::string dir = std::string(soup.GetString(fontsPath).TextOrEmpty()) + "_alpha_numbers";
    CXAutoReference<HolvarAssetAccessor> accessor = container.GetDataManager()->GetAccessor();
    const CXString canonicalDir = KOBCanonicalPath(dir.c_str(), false);
    // The path may be known to the accessor as a folder or as a file. Without an accessor it
    // counts as missing, and the single files are not looked for.
    if (!accessor || !(accessor->IsFolder(canonicalDir) || accessor->FileExists(canonicalDir))) {
        ReportFinding(errors, FindingError, "$nim_val_missing_font_dir", {{"$(DIR)", dir.c_str()}}, nullptr,
                      &container);
        return false;
    }
    bool all = true;
    for (uint32_t f = 0; f < count; ++f) {
        for (int d = 0; d <= 9; ++d) {
            // One font uses names without a letter, "alphanumber_0.tga" to "alphanumber_9.tga".
            // With two fonts the names run from "alphanumber_0a.tga" to "alphanumber_9b.tga",
            // twenty files in all. The cap on count keeps the letter within 'z'.
            const CXString file = count == 1 ? CXString::Format("alphanumber_%d.tga", d)
                                             : CXString::Format("alphanumber_%d%c.tga", d, char('a' + f));
            // Each missing image gets its own finding; the loops go on to list them all.
            if (!AssetHasFile(container, dir + "/" + file.Text())) {
                ReportFinding(errors, FindingError, "$nim_val_missing_font_file",
                              {{"$(DIR)", dir.c_str()}, {"$(FILE)", file.Text()}}, nullptr, &container);
                all = false;
            }
        }
    }
    return all;
}

// One non-empty tag of the three is enough. The rule returns true even when none is found, so the
// outcome shows only as a warning.
bool TrackSoundHasTarget(Container& container, const TagContainer&)
{
    static const Zel::PString track("track"), trackParent("track-parent"), bogey("bogey");
    for (const Tag* tag : container.GetTags()) {
        const Zel::PString name = tag->GetName();
        if ((name == track || name == trackParent || name == bogey) && tag->GetValue().Length() != 0)
            return true;
    }
    ReportFinding(container.GetErrorHandler(), FindingWarning, "$nim_val_tracksound_notarget",
                  {{"$(NAME)", container.GetName().TextOrEmpty()}}, nullptr, &container);
    return true;
}

// Checks a sound container's distance and the files it names. The verdict is false only for a
// missing distance from build 340 on; trouble with the files is reported but does not change it.
bool SoundIsValid(Container& container, const TagContainer&)
{
    static const Zel::PString ambient("ambient"), distance("distance"), kind("kind"), sound("sound");
    ErrorHandler& errors = container.GetErrorHandler();
    bool isAmbient = false;
    for (const Tag* tag : container.GetTags())
        isAmbient = isAmbient || (tag->GetName() == ambient && std::strcmp(tag->GetValue().TextOrEmpty(), "1") == 0);
    // Ambient sounds, marked by exactly "1", need no distance. On older builds the missing tag is
    // a warning and the file checks still run.
    if (!isAmbient && !FirstTag(container, "distance")) {
        const bool error = container.IsBuildAtLeast(340);
        ReportFinding(errors, error ? FindingError : FindingWarning, "$nim_container_missingtag",
                      {{"$(TAG_NAME)", "distance"}}, nullptr, &container);
        if (error)
            return false;
    }
    const Container* top = &container;
    // The asset's kind stands in the outermost container, so climb until there is no parent.
    while (top->GetParent())
        top = top->GetParent();
    const TagContainer topSoup = top->GetSourceSoup();
    const bool map = topSoup.IsAssigned() && std::strcmp(topSoup.GetString(kind).TextOrEmpty(), "map") == 0;
    const int32_t level = container.GetDataManager()->GetBuild() >= 3.8f ? FindingError : FindingWarning;
    CXAutoReference<HolvarAssetAccessor> accessor = container.GetDataManager()->GetAccessor();
    for (const Container* child : container.GetChildren()) {
        if (child->GetName() != sound)
            continue;
        // The tags' names don't matter here: each value in a "sound" child is taken as a file
        // path.
        for (const Tag* tag : child->GetTags()) {
            const char* value = tag->GetValue().TextOrEmpty();
            if (!*value) {
                ReportFinding(errors, level, "$nim_container_emptystringwarn",
                              {{"$(TAG_NAME)", tag->GetName().TextOrEmpty()},
                               {"$(CONT_NAME)", container.GetName().TextOrEmpty()}},
                              nullptr, &container);
                continue;
            }
            CXString path = KOBCanonicalPath(value, false);
            // Maps keep these files in a folder of their own: "birds.wav" is looked up as
            // "sound/birds.wav". The findings still show the value as written.
            if (map)
                path = CXString::Format("sound/%s", path.Text());
            if (!accessor || !accessor->FileExists(path)) {
                ReportFinding(errors, level, "$nim_val_file_dne", {{"$(FILE)", value}}, nullptr, &container);
                continue;
            }
            CXAutoReference<CXStreamHolvarAsset> stream;
            SoundManagerOpenALCWaves waves;
            int32_t slot = -1;
            // The file must also decode as a wave, not just exist. This failure is an error on all
            // builds, unlike the two above, which follow the build's level.
            if (!accessor->OpenAssetFileForReading(stream, path, 0) || !stream ||
                waves.LoadWave(*stream, slot) != kWaveOk)
                ReportFinding(errors, FindingError, "$nim_val_sound_file_load_failed", {{"$(FILE)", value}}, nullptr,
                              &container);
        }
    }
    return true;
}

// Treats each list of vertices as a chain and reports a step that has been seen before. Values 1,
// 2, 3 give the steps "1,2" and "2,3".
bool NoDuplicateStretches(Container& container, const TagContainer&)
{
    static const Zel::PString vertices("vertices");
    // Shared by all the lists of the container, so a step repeated in another list is found too.
    // Direction counts: "1,2" and "2,1" are different steps.
    std::set<std::string> seen;
    bool unique = true;
    for (const Container* k : container.GetChildren()) {
        for (const Container* v : k->GetChildren()) {
            // Matched by definition name, not by the container's own name.
            if (v->GetDefinitionName() != vertices)
                continue;
            // Starts empty for each list, so the end of one list is not joined to the start of the
            // next.
            const char* previous = "";
            for (const Tag* tag : v->GetTags()) {
                const char* current = tag->GetValue().TextOrEmpty();
                if (*previous && *current) {
                    const std::string key = std::string(previous) + "," + current;
                    if (!seen.insert(key).second) {
                        ReportFinding(container.GetErrorHandler(), FindingError, "$nim_container_duplicate_stretch",
                                      {{"$(FROM_VERTEX)", previous},
                                       {"$(TO_VERTEX)", current},
                                       {"$(CONT_NAME)", container.GetName().TextOrEmpty()}},
                                      nullptr, &container);
                        unique = false;
                    }
                }
                // An empty value is stored as well and breaks the chain: 1, 2, empty, 3 yields
                // only "1,2".
                previous = current;
            }
        }
    }
    return unique;
}

// Checks the bindings of one rule: a rule property may be bound once, and a template property must
// exist in the template three levels up. Either failure makes the verdict false, though the second
// is only a warning.
bool ValidPropertyBindings(Container& container, const TagContainer&)
{
    static const Zel::PString templateProperties("template-properties"), ruleProperty("rule-property"),
        templateProperty("template-property");
    const Container* r = container.GetParent();
    // Each step up is taken only if the one before it exists. r is the direct parent, whose name
    // goes into the findings, so the early return below also guards its use.
    const Container* above = r && r->GetParent() ? r->GetParent()->GetParent() : nullptr;
    // A container not three levels deep has no template to bind to.
    if (!above)
        return false;
    const TagContainer soup = above->GetSourceSoup();
    // Stays unassigned if the template has no such section, and then each template property is
    // reported as nonexistent.
    const TagContainer t = soup.IsAssigned() ? soup.GetSoup(templateProperties) : TagContainer();
    ErrorHandler& errors = container.GetErrorHandler();
    // Spans all the children, so two bindings in different child containers clash as well. The
    // second and each later use is reported.
    std::set<std::string> seen;
    bool passed = true;
    for (const Container* k : container.GetChildren()) {
        for (const Tag* tag : k->GetTags()) {
            const char* value = tag->GetValue().TextOrEmpty();
            const FindingField fields[] = {{"$(NAME)", value}, {"$(RULE)", r->GetName().TextOrEmpty()}};
            if (tag->GetName() == ruleProperty) {
                if (!seen.insert(value).second) {
                    ReportFinding(errors, FindingError, "$nim_val_duplicate-rule-property-bind", {fields[0], fields[1]},
                                  nullptr, k);
                    passed = false;
                }
            } else if (tag->GetName() == templateProperty) {
                if (!t.IsAssigned() || !t.HasTag(tag->GetValue())) {
                    ReportFinding(errors, FindingWarning, "$nim_val_nonexistent-template-property",
                                  {fields[0], fields[1]}, nullptr, k);
                    passed = false;
                }
            }
        }
    }
    return passed;
}

// Adds up the polygons of the asset's meshes for each season and detail level, then checks the
// lowest level's total and the drop from level to level. What it measures is only reported; false
// means that there is no parent or that the level count is out of range.
bool ValidLod(Container& container, const TagContainer&)
{
    static const Zel::PString kind("kind"), track("track"), levels("mesh-detail-level-count"), season("mesh-season"),
        lodLevel("lod-level");
    constexpr int32_t kLevels = 9;
    const Container* p = container.GetParent();
    if (!p)
        return false;
    const TagContainer parentSoup = p->GetSourceSoup();
    if (parentSoup.IsAssigned() && parentSoup.GetString(kind) == track)
        return true;
    const int32_t l = parentSoup.IsAssigned() ? parentSoup.GetInt(levels, 1) : 1;
    // Keeps the indexes l - 1 and k below inside rows of kLevels entries. A missing count reads as
    // 1, which passes.
    if (l < 1 || l > 8)
        return false;
    // Maps a season to its polygon count for each level. Key -1 holds meshes without a season.
    std::map<int32_t, std::vector<uint32_t>> table;
    // Level -1 means that the mesh shows at all levels, so its count goes into the whole row.
    // Levels outside -1 to 8 are dropped, and a new season's row starts as zeros.
    const auto add = [&table](int32_t s, int32_t level, uint32_t count) {
        if (level < -1 || level >= kLevels)
            return;
        std::vector<uint32_t>& row = table[s];
        if (row.empty())
            row.assign(kLevels, 0);
        for (int32_t i = 0; i < kLevels; ++i) {
            if (level == -1 || level == i)
                row[size_t(i)] += count;
        }
    };
    for (const auto& [m, mesh] : container.GetDataManager()->GetMeshes()) {
        if (!m || !mesh)
            continue;
        int32_t s = -1;
        int32_t level = -1;
        bool seasonFound = false;
        for (const Tag* tag : m->GetTags()) {
            // The first season tag that is not negative settles the season; after a negative one
            // the search goes on. For "lod-level" below, the last tag wins.
            if (!seasonFound && tag->GetName() == season) {
                const int32_t v = int32_t(std::strtol(tag->GetValue().TextOrEmpty(), nullptr, 10));
                s = v;
                seasonFound = v >= 0;
            }
            if (tag->GetName() == lodLevel)
                level = int32_t(std::strtol(tag->GetValue().TextOrEmpty(), nullptr, 10));
        }
        const MeshResource* resource = mesh->GetMesh();
        // A resource that reports no levels is still counted as having one.
        const uint32_t lods = resource ? std::max<uint32_t>(resource->GetLodCount(), 1) : 0;
        const std::string path = Lowered(mesh->GetPath().Text());
        // The length tests come first because size() is unsigned, and subtracting from a shorter
        // path would wrap around.
        const bool lodFile =
            path.size() >= 3 && (path.compare(path.size() - 3, 3, ".lm") == 0 ||
                                 (path.size() >= 7 && path.compare(path.size() - 7, 7, ".lm.txt") == 0));
        if (!resource)
            continue;
        if (lodFile) {
            // An ".lm" file brings its own levels, so each count goes to the level of the same
            // index and the mesh's "lod-level" tag is not used.
            for (uint32_t i = 0; i < lods && i < uint32_t(kLevels); ++i)
                add(s, int32_t(i), resource->GetLodPolygonCount(i));
        } else {
            // For other mesh files all parts are summed and go to the tagged level, or to every
            // level if there is no tag.
            uint32_t total = 0;
            for (uint32_t i = 0; i < lods; ++i)
                total += resource->GetLodPolygonCount(i);
            add(s, level, total);
        }
    }
    // A single key means there is nothing to tell apart, even if that key is a real season; the
    // findings then name no season.
    const bool seasons = table.size() >= 2;
    if (seasons && table.count(-1)) {
        // Meshes without a season are present in every season, so their counts are added to each
        // seasonal row: 300 without a season and 250 in season 2 make 550 for season 2. The -1 row
        // itself stays as it is.
        const std::vector<uint32_t> all = table[-1];
        for (auto& [s, row] : table) {
            if (s == -1)
                continue;
            for (int32_t i = 0; i < kLevels; ++i)
                row[size_t(i)] += all[size_t(i)];
        }
    }
    ErrorHandler& errors = container.GetErrorHandler();
    for (const auto& [s, row] : table) {
        const bool seasonal = seasons && s != -1;
        const CXString seasonText = CXString::Format("%d", s);
        // Index l - 1 is the lowest detail level in use: with three levels it is index 2. Exactly
        // 500 polygons still pass.
        if (row[size_t(l - 1)] > 500) {
            const int32_t level = container.IsBuildAtLeast(380) ? FindingError : FindingWarning;
            if (seasonal)
                ReportFinding(errors, level, "$nim_lod_performance_high_poly_season",
                              {{"$(SEASON)", seasonText.Text()}}, nullptr, &container);
            else if (seasons)
                ReportFinding(errors, level, "$nim_lod_performance_high_poly", {{"$(SEASON)", seasonText.Text()}},
                              nullptr, &container);
            else
                ReportFinding(errors, level, "$nim_lod_performance_high_poly", {}, nullptr, &container);
        }
        // Each level must have less than 80 percent of the polygons of the one before it: after
        // 1000, 790 passes and 850 is reported. Equal counts are reported too, so a mesh shown at
        // all levels works against the drop. With one level the loop does not run.
        for (int32_t k = l - 1; k >= 1; --k) {
            if (float(row[size_t(k)]) < 0.8f * float(row[size_t(k - 1)]))
                continue;
            const CXString levelText = CXString::Format("%d", k);
            if (seasonal)
                ReportFinding(errors, FindingError, "$nim_lod_performance_incorrect_poly_season",
                              {{"$(LOD_LEVEL)", levelText.Text()}, {"$(SEASON)", seasonText.Text()}}, nullptr,
                              &container);
            else if (seasons)
                ReportFinding(errors, FindingError, "$nim_lod_performance_incorrect_poly",
                              {{"$(LOD_LEVEL)", levelText.Text()}, {"$(SEASON)", seasonText.Text()}}, nullptr,
                              &container);
            else
                ReportFinding(errors, FindingError, "$nim_lod_performance_incorrect_poly",
                              {{"$(LOD_LEVEL)", levelText.Text()}}, nullptr, &container);
        }
    }
    return true;
}

// Checks that a procedural track asset has the tags and meshes that suit its track type. Misplaced
// items are warnings; only a rail mesh without the tags it depends on makes the verdict false.
bool ProceduralTrackAssetChecks(Container& container, const TagContainer&)
{
    if (!container.IsRoot())
        return true;
    // An absent tag and an empty one both give "", so use has() where the difference matters.
    const auto value = [&container](const char* name) {
        const Tag* tag = FirstTag(container, name);
        return tag ? std::string(tag->GetValue().TextOrEmpty()) : std::string();
    };
    const auto has = [&container](const char* name) { return FirstTag(container, name) != nullptr; };
    const std::string t = value("track-type");
    // An asset without a track type is not skipped: its type is "" and it goes through the
    // misplacement checks, but none of the checks for a given type apply.
    if (value("kind") != "procedural-track" || t == "default")
        return true;
    const Container* table = FirstChild(container, "mesh-table");
    // Also answers false when there is no mesh table, so the checks below need no null test.
    const auto mesh = [table](const char* name) { return table && FirstChild(*table, name) != nullptr; };
    ErrorHandler& errors = container.GetErrorHandler();
    bool passed = true;
    const auto warn = [&errors](const char* key, std::initializer_list<FindingField> fields) {
        ReportFinding(errors, FindingWarning, key, fields, nullptr, nullptr);
    };
    // The one place that clears passed, which is why it is captured by reference; warn leaves the
    // verdict alone.
    const auto error = [&errors, &passed](const char* key, std::initializer_list<FindingField> fields) {
        ReportFinding(errors, FindingError, key, fields, nullptr, nullptr);
        passed = false;
    };
    const bool rail = t == "rail-left" || t == "rail-right";
    // One finding covers the whole group. It lists all the tags that belong to rails, not only the
    // ones found.
    if (!rail && (has("rail-width") || has("checkrail-body-length") || has("wingrail-body-length") ||
                  has("blade-smallest-width") || has("blade-taper-length")))
        warn("$nim_proceduralasset_tags_misplaced",
             {{"$(MISPLACED_TAGS)", "'rail-width', 'checkrail-body-length', 'wingrail-body-length', "
                                    "'blade-smallest-width' and 'blade-taper-length'"},
              {"$(CORRECT_TRACK_TYPE)", "'rail-left' or 'rail-right'"}});
    if (t != "ballast" && (has("check-gauge") || has("track-gauge") || has("sleepers-orientation")))
        warn("$nim_proceduralasset_tags_misplaced",
             {{"$(MISPLACED_TAGS)", "'check-gauge', 'track-gauge' and 'sleepers-orientation'"},
              {"$(CORRECT_TRACK_TYPE)", "'ballast'"}});
    if (t != "sleepers" && mesh("sleeper_single"))
        warn("$nim_proceduralasset_mesh_misplaced",
             {{"$(MISPLACED_MESHES)", "'sleeper_single'"}, {"$(CORRECT_TRACK_TYPE)", "'sleepers'"}});
    if (!rail && (mesh("wingrail") || mesh("checkrail") || mesh("blade") || mesh("blade_stretcher")))
        warn("$nim_proceduralasset_mesh_misplaced",
             {{"$(MISPLACED_MESHES)", "'wingrail', 'checkrail', 'blade', 'blade_stretcher'"},
              {"$(CORRECT_TRACK_TYPE)", "'rail-left', 'rail-right'"}});
    if (t != "chairs-left" && t != "chairs-right" && (mesh("chair_single") || mesh("blade_slidechair")))
        warn("$nim_proceduralasset_mesh_misplaced", {{"$(MISPLACED_MESHES)", "'chair_single', 'blade_slidechair'"},
                                                     {"$(CORRECT_TRACK_TYPE)", "'chairs-left', 'chairs-right'"}});
    // From here on the checks look for what the type needs. Types not named in this chain, such as
    // the chairs, have no needs checked.
    if (t == "ballast") {
        if (!has("track-gauge") || !has("check-gauge"))
            warn("$nim_proceduralasset_missing_tags", {{"$(MISSING_TAGS)", "'track-gauge', 'check-gauge'"}});
    } else if (rail) {
        // The length is demanded only if the mesh is there; a rail without a checkrail may leave
        // the tag out. The wingrail and blade checks work the same way.
        if (mesh("checkrail") && !has("checkrail-body-length"))
            error("$nim_proceduralasset_mesh_present_tag_missing",
                  {{"$(MESH)", "'checkrail'"}, {"$(MISSING_TAG)", "'checkrail-body-length'"}});
        if (mesh("wingrail") && !has("wingrail-body-length"))
            error("$nim_proceduralasset_mesh_present_tag_missing",
                  {{"$(MESH)", "'wingrail'"}, {"$(MISSING_TAG)", "'wingrail-body-length'"}});
        if (mesh("blade") && (!has("blade-smallest-width") || !has("blade-taper-length")))
            error("$nim_proceduralasset_mesh_present_tags_missing",
                  {{"$(MESH)", "'blade'"}, {"$(MISSING_TAGS)", "'blade-smallest-width', 'blade-taper-length'"}});
        // Expected of every rail whatever meshes it has, yet its absence is only a warning.
        if (!has("rail-width"))
            warn("$nim_proceduralasset_missing_tag", {{"$(MISSING_TAG)", "'rail-width'"}});
    } else if (t == "sleepers") {
        if (mesh("sleeper_single") && !has("sleeper-pitch"))
            warn("$nim_proceduralasset_mesh_present_tag_missing_use_default",
                 {{"$(MESH)", "'sleeper_single'"}, {"$(MISSING_TAG)", "'sleeper-pitch'"}});
    }
    return passed;
}

} // namespace

// The rules above have internal linkage, so other source files reach them only through this table:
// a new rule needs an entry here.
const std::vector<ContainerValidatorEntry>& ContainerValidatorTable()
{
    // Built on the first call and never deleted, so the returned reference stays valid even while
    // other static objects are being destroyed at exit.
    static const std::vector<ContainerValidatorEntry>* table = new std::vector<ContainerValidatorEntry>{
        {Zel::PString("uniquenames"), &UniqueNames},
        {Zel::PString("hasvalidtexturefile"), &HasValidTextureFile},
        {Zel::PString("meshtablehasshadow"), &MeshTableHasShadow},
        {Zel::PString("meshtablehasvisiblemesh"), &MeshTableHasVisibleMesh},
        {Zel::PString("hasvalidpreviewmesh"), &HasValidPreviewMesh},
        {Zel::PString("validaterunningnumberfonts"), &ValidateRunningNumberFonts},
        {Zel::PString("tracksoundhastarget"), &TrackSoundHasTarget},
        {Zel::PString("soundisvalid"), &SoundIsValid},
        {Zel::PString("noduplicatestretches"), &NoDuplicateStretches},
        {Zel::PString("validpropertybindings"), &ValidPropertyBindings},
        {Zel::PString("validlod"), &ValidLod},
        {Zel::PString("proceduraltrackassetchecks"), &ProceduralTrackAssetChecks},
    };
    return *table;
}

} // namespace NIMLib
