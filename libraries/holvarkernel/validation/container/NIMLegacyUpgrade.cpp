// The rewrite of an old asset's configuration into the layout the validation
// definitions describe. In memory only: nothing goes back to the asset.

#include "container/NIMContainer.h"

#include "definitions/ValidationDefinitions.h"
#include "filters/KOBCategoryTables.h"
#include "manager/NIMDataManager.h"
#include "meshes/NIMMeshServices.h"
#include "text/CXString.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace NIMLib {

namespace {

Zel::PString P(const char* text)
{
    return Zel::PString(text);
}

Zel::PString P(const std::string& text)
{
    return Zel::PString(text.c_str());
}

// There is no presence test here. A caller that must tell an empty tag from a missing one pairs
// this with Has, as the rule for an empty "license" does.
std::string Text(const TagContainer& c, const char* name)
{
    return std::string(c.GetString(P(name)).TextOrEmpty());
}

bool Has(const TagContainer& c, const char* name)
{
    return c.IsAssigned() && c.HasTag(P(name));
}

bool IsSoup(const TagContainer& c, const char* name)
{
    return Has(c, name) && c.GetTagKind(P(name)) == BCSKindSoup;
}

// Tag names can repeat within a container, so removal goes on until none of that name is left.
void Remove(TagContainer& c, const char* name)
{
    const Zel::PString n = P(name);
    while (c.HasTag(n))
        c.RemoveTag(n);
}

void SetText(TagContainer& c, const char* name, const std::string& value)
{
    c.SetString(P(name), P(value));
}

// Compares without regard to case, so a kind written "TrainCar" still reaches the "traincar"
// branch.
bool Same(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Copies a value under a new name (keeping its kind) and removes the old.
void Move(TagContainer& c, const char* from, const char* to, bool always)
{
    if (!Has(c, from))
        return;
    // With always set, the old value replaces one already stored under the new name. Without it,
    // an existing new value wins and the old one is dropped.
    if (always || !Has(c, to)) {
        if (c.GetTagKind(P(from)) == BCSKindSoup) {
            TagContainer child = c.GetSoup(P(from));
            c.SetSoup(P(to), child);
        } else {
            c.SetString(P(to), c.GetString(P(from)));
        }
    }
    // This comes after the copy, because the value is read from the old tag. It also runs when
    // nothing was copied, so the old name does not survive either way.
    Remove(c, from);
}

// Values are all stored as text. Callers that want a numeric tag add it afterwards with SetInt or
// SetFloat.
TagContainer Entry(std::initializer_list<std::pair<const char*, std::string>> texts)
{
    TagContainer e = TagContainer::MakeNew();
    for (const auto& [name, value] : texts)
        SetText(e, name, value);
    return e;
}

TagContainer MeshEntry(const std::string& mesh, int32_t autoCreate)
{
    TagContainer e = TagContainer::MakeNew();
    SetText(e, "mesh", mesh);
    e.SetInt(P("auto-create"), autoCreate);
    return e;
}

// A KUID tag that reads as a KUID other than the null one.
bool ReadKUID(const TagContainer& c, const char* name, KUID& out)
{
    if (!Has(c, name))
        return false;
    // The null KUID doubles as the fallback, so a value that yields null and an explicit null are
    // both reported as false.
    out = c.GetAsKUID(P(name), KUID::Null());
    return !out.IsNull();
}

// Numbered category tags folded into one list text.
void FoldNumbered(TagContainer& c, const char* format, const char* target, bool regions, size_t limit)
{
    // Regions "au" and "nz" in category-region-0 and category-region-1 become "AU;NZ". Eras "1980"
    // and "1990s" become "1980s;1990s".
    std::string list;
    bool found = false;
    for (size_t n = 0; n <= limit; ++n) {
        const std::string name = CXString::Format(format, unsigned(n)).Text();
        std::string value = Text(c, name.c_str());
        // Numbering may start at 0 or at 1, so a gap at 0 is passed over. The first gap after that
        // ends the list, and higher numbers stay where they are.
        if (value.empty()) {
            if (n == 0)
                continue;
            break;
        }
        // Region codes are raised to upper case, ASCII letters only. Eras get a closing "s" unless
        // they have one; value is known to be non-empty here, which back() requires.
        if (regions) {
            for (char& ch : value) {
                if (ch >= 'a' && ch <= 'z')
                    ch = char(ch - 'a' + 'A');
            }
        } else if (value.back() != 's') {
            value += "s";
        }
        if (found)
            list += ";";
        list += value;
        found = true;
        Remove(c, name.c_str());
    }
    // With no numbered tag found, a target the configuration already has keeps its value.
    // Otherwise the folded list replaces it.
    if (found)
        SetText(c, target, list);
}

} // namespace

// Counts the points named by format without a gap from 0 in the first level of detail. With
// a.name0, a.name1 and a.name3 the answer is 2. A mesh that is absent or fails to load gives 0,
// which the caller treats as having no name points.
uint32_t Container::CountAttachmentPoints(const CXString& meshPath, const char* format)
{
    CXAutoReference<HolvarAssetAccessor> accessor = m_dataManager->GetAccessor();
    if (!accessor || !accessor->FileExists(meshPath))
        return 0;
    std::unique_ptr<MeshResource> mesh = MeshServices::Get().CreateMeshResource();
    LoaderLog log;
    MeshLodInfo lod;
    if (!mesh || !mesh->Open(accessor.Get(), meshPath, 0, log) || !mesh->LoadResource(log) || !mesh->GetFirstLod(lod))
        return 0;
    uint32_t count = 0;
    // The points are not assumed to be in order, so each expected name is searched for in the
    // whole list. The list size bounds the count.
    while (count < lod.attachmentPoints.size()) {
        const Zel::PString name(CXString::Format(format, count).Text());
        if (std::find(lod.attachmentPoints.begin(), lod.attachmentPoints.end(), name) == lod.attachmentPoints.end())
            break;
        ++count;
    }
    return count;
}

void Container::UpgradeLegacyConfig(TagContainer& configuration)
{
    if (!configuration.IsAssigned())
        return;
    // One build number, taken before any change, decides both steps. A configuration at 289 or
    // below therefore goes through both, even though it is stamped 2.9 in between.
    const int32_t b100 = Build100();
    if (b100 <= 289) {
        UpgradeLegacyConfigTo29(configuration);
        configuration.SetFloat(P("holvar-build"), 2.9f);
    }
    if (b100 <= 349) {
        // From 290 to 349 an empty region or era is dropped rather than given a default. Older
        // configurations have had defaults filled in by the first step.
        for (const char* name : {"category-region", "category-era"}) {
            if (Has(configuration, name) && Text(configuration, name).empty())
                Remove(configuration, name);
        }
    }
}

// The numbered steps depend on their order: later ones read what earlier ones renamed, and several
// tags are removed just after their last use. Defaults are filled in before the stray tags are
// swept out, and the username is trimmed at the end because several steps can set it.
void Container::UpgradeLegacyConfigTo29(TagContainer& c)
{
    // 1. The author's name.
    if (Text(c, "username").empty()) {
        if (!Text(c, "name").empty()) {
            SetText(c, "username", Text(c, "name"));
            Remove(c, "name");
        } else if (!Text(c, "asset-filename").empty()) {
            // Copied and not moved, because the file name is still needed below to build mesh
            // paths.
            SetText(c, "username", Text(c, "asset-filename"));
        }
    }
    // 2, 3.
    if (Text(c, "kind") == "map" && c.GetAsKUID(P("region"), KUID::Null()).IsNull())
        Remove(c, "region");
    for (const char* name : {"thumbnail", ".cache", "__filename", "__dir"})
        Remove(c, name);
    // 4, 5. Numbered categories.
    const size_t limit = size_t(c.GetTagCount()) + 1;
    // The limit comes from the tag count, so the search for numbered tags is bounded by the size
    // of the configuration.
    FoldNumbered(c, "category-region-%u", "category-region", true, limit);
    FoldNumbered(c, "category-era-%u", "category-era", false, limit);
    // 6, 7.
    if (Has(c, "license") && Text(c, "license").empty())
        Remove(c, "license");
    if (Has(c, "rgb")) {
        const std::string rgb = Text(c, "rgb");
        size_t at = 0;
        // Steps past two commas, leaving at on the third component. "255,128,0" ends at index 8 of
        // 9 characters and is kept. "255,128" has no second comma, and "255,128," has nothing
        // after it, so both are removed.
        for (int item = 0; item < 2 && at != std::string::npos; ++item) {
            const size_t comma = rgb.find(',', at);
            at = comma == std::string::npos ? std::string::npos : comma + 1;
        }
        if (at == std::string::npos || at >= rgb.size())
            Remove(c, "rgb");
    }
    // 8, 9. Scripts.
    Move(c, "scriptlibrary", "script", true);
    Move(c, "classlibrary", "class", true);
    if (Has(c, "script")) {
        // Runs after the rename above, so a former "scriptlibrary" value gets its extension too.
        // The dot is looked for in the last path part alone: "lib.v2/door" becomes
        // "lib.v2/door.gs", while "door.gs" stays as it is.
        const std::string script = Text(c, "script");
        const size_t slash = script.find_last_of("/\\");
        const std::string last = slash == std::string::npos ? script : script.substr(slash + 1);
        if (last.find('.') == std::string::npos)
            SetText(c, "script", script + ".gs");
    }
    // 10, 11. The base file name and the layouts of each kind.
    const std::string n = Text(c, "asset-filename");
    Remove(c, "asset-filename");
    const std::string k = Text(c, "kind");
    // Taken before any branch adds a table, so it tells whether the configuration arrived with its
    // own. Such a table is left as it is by the branches below, which build one when this is true
    // and the base file name is known.
    const bool noMeshTable = !Has(c, "mesh-table");
    // The table is stored first and then fetched again, because the branches fill it afterwards
    // without storing it a second time. Their additions have to reach the table held by the
    // configuration.
    const auto addMeshTable = [&c]() {
        TagContainer table = TagContainer::MakeNew();
        c.SetSoup(P("mesh-table"), table);
        return c.GetSoup(P("mesh-table"));
    };
    if (Same(k, "bogey")) {
        if (!n.empty() && noMeshTable) {
            TagContainer table = addMeshTable();
            // With a base name of "axle" the meshes are "axle.pm" and
            // "axle_shadow/axle_shadow.pm". The shadow is not created automatically.
            table.SetSoup(P("default"), MeshEntry(n + ".pm", 1));
            table.SetSoup(P("shadow"), MeshEntry(n + "_shadow/" + n + "_shadow.pm", 0));
        }
        Remove(c, "light");
    } else if (Same(k, "behavior")) {
        // Step 18 does the same for the other kinds. After this branch has run, that step finds
        // thumbnails present and does nothing.
        if (Has(c, "icon-texture") && !Has(c, "thumbnails")) {
            TagContainer thumbnails = TagContainer::MakeNew();
            TagContainer image = Entry({{"image", Text(c, "icon-texture")}});
            image.SetInt(P("width"), 64);
            image.SetInt(P("height"), 64);
            thumbnails.SetSoup(P("0"), image);
            c.SetSoup(P("thumbnails"), thumbnails);
            Remove(c, "icon-texture");
        }
    } else if (Same(k, "groundtexture") || Same(k, "texture")) {
        Remove(c, "rgb");
        if (!n.empty() && !Has(c, "texture"))
            SetText(c, "texture", n + ".texture");
        Remove(c, "light");
    } else if (Same(k, "mesh")) {
        Remove(c, "light");
    } else if (Same(k, "mojunction")) {
        if (!n.empty() && noMeshTable) {
            TagContainer table = addMeshTable();
            for (const char* mode : {"mode0", "mode1"}) {
                const std::string value = Text(c, mode);
                if (value.empty())
                    continue;
                // The table entry is named in lower case while the path keeps the case as written:
                // mode0 "Left" gives entry "left" with mesh "Left/Left.im". The mode0 entry is the
                // one created at once.
                std::string lowered = value;
                for (char& ch : lowered) {
                    if (ch >= 'A' && ch <= 'Z')
                        ch = char(ch - 'A' + 'a');
                }
                table.SetSoup(P(lowered), Entry({{"mesh", value + "/" + value + ".im"},
                                                 {"auto-create", std::strcmp(mode, "mode0") == 0 ? "1" : "0"}}));
                Remove(c, mode);
            }
        }
    } else if (Same(k, "mocrossing")) {
        if (!n.empty() && noMeshTable) {
            // A crossing keeps its mesh in a folder named after the base file. Base "xing" with no
            // mode0 gives "xing/mode0.im" and the animation "xing/anim.kin".
            std::string m = Text(c, "mode0");
            if (m.empty())
                m = "mode0";
            const std::string mesh = n + "/" + m + ".im";
            TagContainer table = addMeshTable();
            TagContainer entry = Entry({{"mesh", mesh}, {"anim", n + "/anim.kin"}});
            entry.SetInt(P("auto-create"), 1);
            table.SetSoup(P("default"), entry);
            Remove(c, "mode0");
            Remove(c, "mode1");
            if (!Has(c, "attached-track"))
                BuildAttachedTrack(c, CXString(mesh.c_str()), nullptr, CXString());
        }
        // These must go after BuildAttachedTrack, which reads the track and road KUIDs from them.
        Remove(c, "track");
        Remove(c, "road");
    } else if (Same(k, "turntable")) {
        if (!n.empty() && noMeshTable) {
            const std::string mode0 = Text(c, "mode0"), mode1 = Text(c, "mode1");
            // The fixed part comes from mode0 and the moving part from mode1. The base file name
            // decides whether this runs but does not enter the paths: mode0 "pit" gives
            // "pit/pit.im".
            const std::string outer = mode0 + "/" + mode0 + ".im", inner = mode1 + "/" + mode1 + ".im";
            TagContainer table = addMeshTable();
            table.SetSoup(P("default"), MeshEntry(outer, 1));
            table.SetSoup(P("turntable"), Entry({{"mesh", inner}}));
            Remove(c, "mode0");
            Remove(c, "mode1");
            if (!Has(c, "attached-track"))
                BuildAttachedTrack(c, CXString(outer.c_str()), "turntable", CXString(inner.c_str()));
        }
    } else if (Same(k, "traincar")) {
        if (!n.empty() && noMeshTable) {
            TagContainer table = addMeshTable();
            table.SetSoup(P("default"), MeshEntry(n + "_body/" + n + "_body.pm", 1));
            table.SetSoup(P("shadow"), MeshEntry(n + "_shadow/" + n + "_shadow.pm", 0));
        }
        if (!Has(c, "bogeys")) {
            TagContainer bogeys = TagContainer::MakeNew();
            uint32_t entries = 0;
            // Turns one old tag into the next entry, numbered by how many were found and not by
            // the old number. "bogey" and "bogey-1-r" become entry 0 with reversed 0 and entry 1
            // with reversed 1. A missing or null KUID adds nothing and leaves the tag alone.
            const auto add = [&](const std::string& name, int32_t reversed) {
                KUID kuid;
                if (!ReadKUID(c, name.c_str(), kuid))
                    return false;
                TagContainer entry = TagContainer::MakeNew();
                entry.SetKUID(P("bogey"), kuid);
                entry.SetInt(P("reversed"), reversed);
                bogeys.SetSoup(P(std::to_string(entries++)), entry);
                Remove(c, name.c_str());
                return true;
            };
            // Both calls are made before their results are combined. Joined directly with ||, a
            // hit on the first would skip the second and lose the reversed bogey.
            const bool first = add("bogey", 0);
            const bool second = add("bogey-r", 1);
            // An unnumbered bogey takes the place of number 0, so the numbered ones are then read
            // from 1. The search ends at the first number with neither a plain nor a reversed tag.
            for (uint32_t j = first || second ? 1 : 0; j < 1000; ++j) {
                const bool plain = add("bogey-" + std::to_string(j), 0);
                const bool reversed = add("bogey-" + std::to_string(j) + "-r", 1);
                if (!plain && !reversed)
                    break;
            }
            // Stored even when no bogey was found, so the configuration then holds an empty
            // container.
            c.SetSoup(P("bogeys"), bogeys);
        }
        // Only the container form is removed; a plain value under this name stays.
        if (IsSoup(c, "running-numbers"))
            Remove(c, "running-numbers");
    } else if (Same(k, "track") || Same(k, "bridge")) {
        if (Same(k, "track") && !n.empty())
            Remove(c, "height");
        Remove(c, "mini");
    } else if (Same(k, "scenery") || Same(k, "buildable")) {
        if (!n.empty() && noMeshTable) {
            TagContainer table = addMeshTable();
            TagContainer entry = TagContainer::MakeNew();
            entry.SetInt(P("auto-create"), 1);
            SetText(entry, "mesh", n + ".im");
            // Animation is added when the flag is true, but the flag itself goes in either case,
            // since the mesh entry now carries the setting.
            if (c.GetBool(P("auto-animation"), false)) {
                SetText(entry, "anim", "anim.kin");
                entry.SetFloat(P("animation-loop-speed"), 1.0f);
            }
            Remove(c, "auto-animation");
            // Each name point found on the mesh becomes one effect. With a.name0 and a.name1
            // present, effects "0" and "1" are attached to those two points.
            const uint32_t points = CountAttachmentPoints(CXString((n + ".im").c_str()), "a.name%u");
            if (points > 0) {
                TagContainer effects = TagContainer::MakeNew();
                for (uint32_t i = 0; i < points; ++i) {
                    TagContainer effect = Entry({{"kind", "name"}, {"att", CXString::Format("a.name%u", i).Text()}});
                    // The font settings are copied into each effect now because step 12 deletes
                    // them from the top level.
                    for (const char* copied : {"fontcolor", "fontsize"}) {
                        if (!Text(c, copied).empty())
                            SetText(effect, copied, Text(c, copied));
                    }
                    SetText(effect, "name", "name");
                    effects.SetSoup(P(std::to_string(i)), effect);
                }
                entry.SetSoup(P("effects"), effects);
            }
            table.SetSoup(P("default"), entry);
            if (Has(c, "night")) {
                // The night mesh lies in a folder of its own name, so "lamps" gives
                // "lamps/lamps.im". Its base is the "default" entry stored just above.
                const std::string night = Text(c, "night");
                table.SetSoup(P("night"),
                              Entry({{"mesh", night + "/" + night + ".im"}, {"night-mesh-base", "default"}}));
                Remove(c, "night");
            }
        }
        if (Same(k, "scenery"))
            Remove(c, "bendy");
    } else if (Same(k, "interior")) {
        if (!n.empty() && noMeshTable) {
            TagContainer table = addMeshTable();
            // Old attachments become entries of the mesh table under their own names. Members that
            // are not containers are skipped and disappear with the old tag.
            if (IsSoup(c, "attachment")) {
                TagContainer attachments = c.GetSoup(P("attachment"));
                const uint64_t count = attachments.GetTagCount();
                for (uint64_t i = 0; i < count; ++i) {
                    const Zel::PString name = attachments.GetTagName(i);
                    if (attachments.GetTagKind(name) != BCSKindSoup)
                        continue;
                    TagContainer child = attachments.GetSoupAt(i);
                    // An attachment that names a point but no parent is tied to "default", the
                    // entry made below from the old "mesh" tag.
                    if (Has(child, "att") && !Has(child, "att-parent"))
                        SetText(child, "att-parent", "default");
                    table.SetSoup(name, child);
                }
                Remove(c, "attachment");
            }
            if (Has(c, "mesh")) {
                table.SetSoup(P("default"), MeshEntry(Text(c, "mesh"), 1));
                Remove(c, "mesh");
            }
        }
        // This part does not depend on the mesh table, so a single old camera is carried over even
        // when the configuration came with its own table.
        if (Has(c, "camera")) {
            if (!IsSoup(c, "cameralist")) {
                TagContainer list = TagContainer::MakeNew();
                c.SetSoup(P("cameralist"), list);
            }
            TagContainer list = c.GetSoup(P("cameralist"));
            std::vector<float> camera;
            c.GetFloatArray(P("camera"), camera);
            // Two zeros are appended to the old values, so five numbers become seven.
            camera.push_back(0.0f);
            camera.push_back(0.0f);
            // The number in the name is the count of cameras already listed: a list of two gains
            // "camera2", after which it holds three.
            list.SetFloatArray(P(CXString::Format("camera%llu", (unsigned long long)list.GetTagCount()).Text()),
                               camera);
            Remove(c, "camera");
        }
        if (!Has(c, "cameradefault"))
            c.SetInt(P("cameradefault"), 0);
    }
    // 12, 13.
    Remove(c, "fontsize");
    Remove(c, "fontcolor");
    if (IsSoup(c, "mesh-table")) {
        // Also reaches configurations that arrived with their own mesh table, where the old night
        // tag was not converted.
        Remove(c, "night");
        TagContainer table = c.GetSoup(P("mesh-table"));
        const uint64_t meshes = table.GetTagCount();
        for (uint64_t i = 0; i < meshes; ++i) {
            if (table.GetTagKind(table.GetTagName(i)) != BCSKindSoup)
                continue;
            TagContainer mesh = table.GetSoupAt(i);
            if (!IsSoup(mesh, "effects"))
                continue;
            TagContainer effects = mesh.GetSoup(P("effects"));
            const uint64_t count = effects.GetTagCount();
            for (uint64_t e = 0; e < count; ++e) {
                const Zel::PString name = effects.GetTagName(e);
                if (effects.GetTagKind(name) != BCSKindSoup)
                    continue;
                TagContainer effect = effects.GetSoupAt(e);
                // A name effect without text takes its own tag name, so an effect stored as
                // "plate" gets the name "plate". Effects built in the scenery branch already have
                // one and are not touched.
                if (Text(effect, "kind") == "name" && Text(effect, "name").empty())
                    effect.SetString(P("name"), name);
            }
        }
    }
    // 14, 15.
    Remove(c, "type");
    if (!Same(k, "map"))
        Remove(c, "region");
    if (IsSoup(c, "soundscript")) {
        TagContainer scripts = c.GetSoup(P("soundscript"));
        const uint64_t count = scripts.GetTagCount();
        for (uint64_t i = 0; i < count; ++i) {
            if (scripts.GetTagKind(scripts.GetTagName(i)) != BCSKindSoup)
                continue;
            TagContainer script = scripts.GetSoupAt(i);
            if (!IsSoup(script, "sound"))
                continue;
            // Old sound lists may give bare file names, which appear as tags without a value. The
            // container is rebuilt so that each becomes the value of a numbered tag, while pairs
            // that have a value are copied as text.
            const TagContainer sound = script.GetSoup(P("sound"));
            TagContainer rebuilt = TagContainer::MakeNew();
            const uint64_t tags = sound.GetTagCount();
            for (uint64_t t = 0; t < tags; ++t) {
                const Zel::PString name = sound.GetTagName(t);
                const Zel::PString value = sound.GetString(name);
                // The number is the position in the old list, not a running count. A bare "a.wav",
                // a pair and a bare "b.wav" end up as "0", the pair, and "2".
                if (value.Length() == 0)
                    rebuilt.SetString(P(std::to_string(t)), name);
                else
                    rebuilt.SetString(name, value);
            }
            Remove(script, "sound");
            script.SetSoup(P("sound"), rebuilt);
        }
    }
    // 16, 17.
    if (Same(k, "mospeedboard"))
        Remove(c, "function");
    else if (Has(c, "trackside") && !Same(k, "mosignal"))
        Remove(c, "function");
    if (Text(c, "category-era").empty())
        SetText(c, "category-era", "1800s");
    // A class that maps to no category for this kind, including an empty one, falls back to "MS".
    if (KOBGetCategoryForLegacyClass(k, Text(c, "category-class")).empty())
        SetText(c, "category-class", "MS");
    {
        // The whole text is compared, so "EU" alone becomes "00" but a list such as "EU;US" is
        // kept.
        const std::string region = Text(c, "category-region");
        if (region.empty() || Same(region, "EU") || Same(region, "any region in the world") ||
            Same(region, "World Trees") || Same(region, "ALL"))
            SetText(c, "category-region", "00");
    }
    // 18.
    if (Has(c, "icon-texture") && !Has(c, "thumbnails")) {
        TagContainer thumbnails = TagContainer::MakeNew();
        TagContainer image = Entry({{"image", Text(c, "icon-texture")}});
        image.SetInt(P("width"), 64);
        image.SetInt(P("height"), 64);
        thumbnails.SetSoup(P("0"), image);
        c.SetSoup(P("thumbnails"), thumbnails);
        Remove(c, "icon-texture");
    }
    // 19, 20.
    for (const char* name :
         {";",       "\"",           "rem",         "licence",    "disclaimer:", "licence:", "licence:-", "name-ru",
          "name-es", "name-fr",      "name-pl",     "name-de",    "name-it",     "name-cz",  "name-cn",   "name-nl",
          "name-hu", "origin",       "objremarks",  "origregion", "orgname",     "origname", "belko",     "company",
          "holvar",  "holvar_build", "train-build", "version",    "obsolete"})
        Remove(c, name);
    // The flag differs on purpose between these lines: "auteur" replaces an existing author, while
    // the others fill a tag that is still absent.
    Move(c, "auteur", "author", true);
    Move(c, "organization", "organisation", false);
    Move(c, "user-name", "username", false);
    // Comes after "user-name", so that tag has priority and a leftover "name" serves only when
    // neither earlier source gave a username.
    Move(c, "name", "username", false);
    Move(c, "description:", "description", false);
    // 21. Stray words of a hand-written description line.
    {
        const int64_t description = c.GetTagIndex(P("description"));
        if (description >= 0) {
            // An unquoted description leaves its remaining words behind as separate tags. The tag
            // right after the description is removed again and again until a known top-level name
            // or a container turns up.
            while (uint64_t(description + 1) < c.GetTagCount()) {
                const Zel::PString name = c.GetTagName(uint64_t(description + 1));
                if (ValidationDefinitions::IsTopLevelTagName(name) || c.GetTagKind(name) == BCSKindSoup)
                    break;
                // Guards the loop: if a removal does not shrink the container, the same tag would
                // be met for ever.
                const uint64_t before = c.GetTagCount();
                c.RemoveTag(name);
                if (c.GetTagCount() == before)
                    break;
            }
        }
    }
    // 22 to 24.
    Remove(c, "asset");
    const auto removeFromEnd = [&c](auto unwanted) {
        // Runs from the end, so a removal does not shift the positions still to be visited.
        for (uint64_t i = c.GetTagCount(); i-- > 0;) {
            const Zel::PString name = c.GetTagName(i);
            if (!unwanted(name))
                continue;
            // Remove the one at i, not an earlier tag of the same name.
            if (c.GetTagIndex(name) == int64_t(i))
                c.RemoveTag(name);
        }
    };
    // Tags starting with "asset-" are dropped unless the definitions know them at top level.
    removeFromEnd([](const Zel::PString& name) {
        return !ValidationDefinitions::IsTopLevelTagName(name) && std::strncmp(name.TextOrEmpty(), "asset-", 6) == 0;
    });
    for (const char* name :
         {"by",   "you", "this", "the",       "these", "-",  "all",     "copyright", "use", "have", "check", "only",
          "keep", "for", "in",   "alternate", "feel",  "no", "contact", "created",   "//",  ";",    "*"})
        Remove(c, name);
    // Drops names that are empty, hold a quote or brace, or consist wholly of underscores or
    // wholly of digits. "__" and "1999" go, while "_1" stays.
    removeFromEnd([](const Zel::PString& name) {
        const std::string text(name.TextOrEmpty());
        if (text.empty() || text.find_first_of("\"'{}") != std::string::npos)
            return true;
        return text.find_first_not_of('_') == std::string::npos ||
               text.find_first_not_of("0123456789") == std::string::npos;
    });
    // 25.
    if (Has(c, "username")) {
        // Keeps the first line: "one\r\ntwo" becomes "one". When there is no line break, find
        // returns npos and substr keeps the whole text.
        std::string username = Text(c, "username");
        username = username.substr(0, username.find('\r'));
        username = username.substr(0, username.find('\n'));
        SetText(c, "username", username);
    }
}

// Derives the attached tracks from pairs of points on the meshes. A null innerName means one mesh
// with road and track points; otherwise the outer and inner meshes of a turntable are read. If a
// needed mesh cannot be read, the configuration is left unchanged.
void Container::BuildAttachedTrack(TagContainer& c, const CXString& outerMesh, const char* innerName,
                                   const CXString& innerMesh)
{
    CXAutoReference<HolvarAssetAccessor> accessor = m_dataManager->GetAccessor();
    const auto points = [&accessor](const CXString& path, std::set<std::string>& out) {
        if (!accessor || !accessor->FileExists(path))
            return false;
        std::unique_ptr<MeshResource> mesh = MeshServices::Get().CreateMeshResource();
        LoaderLog log;
        MeshLodInfo lod;
        if (!mesh || !mesh->Open(accessor.Get(), path, 0, log) || !mesh->LoadResource(log) || !mesh->GetFirstLod(lod))
            return false;
        // The names are copied out, since the mesh resource is released when this lambda returns.
        for (const Zel::PString& point : lod.attachmentPoints)
            out.insert(point.TextOrEmpty());
        return true;
    };
    TagContainer attached = TagContainer::MakeNew();
    bool any = false;
    const auto addEntries = [&](const std::set<std::string>& names, const std::string& pointFormat,
                                const std::string& entryFormat, const char* trackTag, int32_t adjoining) {
        const KUID track = c.GetAsKUID(P(trackTag), KUID::Null());
        // Each track needs both of its ends. With a.track0a and a.track0b present, entry "track0"
        // gets them as vertices 0 and 1. The first number lacking either end stops the search.
        for (uint32_t x = 0; x < 10000; ++x) {
            // The number and then the letter are passed, so each pointFormat must hold %u followed
            // by %c.
            const std::string a = CXString::Format(pointFormat.c_str(), x, 'a').Text();
            const std::string b = CXString::Format(pointFormat.c_str(), x, 'b').Text();
            if (!names.count(a) || !names.count(b))
                break;
            TagContainer entry = TagContainer::MakeNew();
            entry.SetKUID(P("track"), track);
            TagContainer vertices = Entry({{"0", a}, {"1", b}});
            entry.SetSoup(P("vertices"), vertices);
            entry.SetInt(P("useadjoiningtracktype"), adjoining);
            attached.SetSoup(P(CXString::Format(entryFormat.c_str(), x).Text()), entry);
            any = true;
        }
    };
    if (!innerName) {
        std::set<std::string> names;
        if (!points(outerMesh, names))
            return;
        addEntries(names, "a.road%u%c", "road%u", "road", 1);
        addEntries(names, "a.track%u%c", "track%u", "track", 1);
    } else {
        std::set<std::string> outer, inner;
        if (!points(outerMesh, outer) || !points(innerMesh, inner))
            return;
        // Both calls number from 0 into the same container, and the prefixes "tracko" and "tracki"
        // keep their entries apart.
        addEntries(outer, "a.otrack%u%c", "tracko%u", "track", 0);
        addEntries(inner, "a.itrack%u%c", "tracki%u", "track", 0);
        // Must follow both calls above, which read the KUID from this tag. For a single mesh the
        // caller removes it.
        Remove(c, "track");
    }
    // Without a complete pair nothing is stored, so no empty attached-track appears.
    if (any)
        c.SetSoup(P("attached-track"), attached);
}

} // namespace NIMLib
