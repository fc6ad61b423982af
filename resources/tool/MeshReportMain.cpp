// Loads a mesh of an asset folder (an LOD list ".lm.txt" or one ".im") the
// way the mesh resources do and prints each level's switch distance, chunks
// with their vertex formats and materials, and bone table; then plays an
// animation on the first level and prints the events and bone matrices at
// each time asked for.
//
//   vosk-meshreport --asset FOLDER --mesh PATH [--skinned]
//                   [--animation PATH --times T,T,...]
//
// Times are frames; each is reached with a looping seek from the one before.
#include "animation/Animation.h"
#include "meshes/IndexedMeshLoader.h"
#include "meshes/MeshLODList.h"
#include "renderclient/AcceptingRenderClient.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "system/VoskLog.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An empty string means the option was not given. Times given without an animation are accepted
// but not used.
struct Options
{
    std::string asset, mesh, animation;
    std::vector<float> times;
    bool skinned = false;
};

// An option that takes a value matches only when another argument follows, so a trailing "--mesh"
// falls through to the last branch and fails the parse. A repeated path option overwrites the
// earlier one, while repeated "--times" lists are joined.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--asset") && hasValue)
            options.asset = argv[++i];
        else if (!std::strcmp(argv[i], "--mesh") && hasValue)
            options.mesh = argv[++i];
        else if (!std::strcmp(argv[i], "--animation") && hasValue)
            options.animation = argv[++i];
        else if (!std::strcmp(argv[i], "--skinned"))
            options.skinned = true;
        else if (!std::strcmp(argv[i], "--times") && hasValue) {
            // strtof stops at the first character that is not part of a number: "0,10,25.5" gives
            // 0, 10 and 25.5. A comma at the end is accepted, but "1,,2" and "5x" fail because the
            // next conversion consumes nothing.
            for (char* at = argv[++i]; *at;) {
                char* end = nullptr;
                options.times.push_back(std::strtof(at, &end));
                if (end == at)
                    return false;
                at = *end == ',' ? end + 1 : end;
            }
        } else
            return false;
    }
    return !options.asset.empty() && !options.mesh.empty();
}

// The first level, posed by the player.
class ReportTarget final : public AnimationTarget
{
public:
    // Share is used because the mesh table already holds this level; Adopt is kept for objects
    // just made with new.
    explicit ReportTarget(HolvarIndexedMeshDefinition* lod)
        : m_lod(CXAutoReference<HolvarIndexedMeshDefinition>::Share(lod))
    {
    }
    const HolvarIndexedMeshDefinition* GetAnimatedLOD() const override { return m_lod.Get(); }
    void SetBoneMatrix(const Zel::PString&, const Zel::Matrix4&) override {}
    // Replaces the previous pose, so main reads the matrices of the latest ApplyAnimationToMesh
    // from here. Single bone matrices sent through SetBoneMatrix are dropped and do not reach the
    // report.
    void AttachInfluenceMatrices(std::vector<Zel::Matrix4> matrices) override { sent = std::move(matrices); }
    bool GetMeshBox(float (&)[3], float (&)[3]) const override { return false; }
    void SetMeshBox(const float (&)[3], const float (&)[3]) override {}

    std::vector<Zel::Matrix4> sent;

private:
    CXAutoReference<HolvarIndexedMeshDefinition> m_lod;
};

// Gathers the events of one seek as text. It does not clear itself: main empties the text before
// each seek.
class PrintedEvents final : public AnimationObserver
{
public:
    void OnAnimationEvent(uint32_t value, const Zel::PString& name) override
    {
        // Every entry brings its own leading space, such as " step(3)", so main can print the text
        // straight after the word "events" and no events leave nothing behind.
        text += " " + std::string(name.TextOrEmpty()) + "(" + std::to_string(value) + ")";
    }
    std::string text;
};

// Without a negative zero, so the report is the same on every machine.
float Plain(float value)
{
    // In the default rounding mode -0.0f + 0.0f is +0.0f and other numbers keep their value, so an
    // exact negative zero prints as 0.0000 and not as -0.0000.
    return value + 0.0f;
}

// FLT_MAX is the distance main gives a mesh loaded on its own. It is named in the report because
// "%.4f" would write it out as 39 digits.
void PrintDistance(float distance)
{
    if (distance == FLT_MAX)
        std::printf("FLT_MAX");
    else
        std::printf("%.4f", double(Plain(distance)));
}

// The entry must hold a loaded level. Chunk and material share one index, so every chunk needs a
// material at the same position.
void PrintLevel(uint32_t index, const MeshLODTable::Entry& entry)
{
    const HolvarIndexedMeshDefinition& lod = *entry.lod;
    std::printf("level %u distance ", index);
    PrintDistance(entry.distance);
    std::printf(" file %s triangles %u skinned %d skin-weights %d\n", lod.GetName().Text(), lod.triangleCount,
                int(lod.skinned), int(lod.hasSkinWeights));
    for (uint32_t c = 0; c < lod.GetChunkCount(); ++c) {
        const MeshChunkData& chunk = *lod.GetChunk(c);
        const MeshRenderMaterial& material = *lod.GetMaterial(c);
        std::printf("  chunk %u format %s vertices %u indices %u int %u flags %u uv-scale %.4f\n", c,
                    chunk.GetVertexDecl() ? chunk.GetVertexDecl()->GetName().Text() : "(none)", chunk.GetVertexCount(),
                    chunk.GetIndexCount(), chunk.GetIntParam(), unsigned(chunk.GetFlags()),
                    double(Plain(chunk.GetFloatParam())));
        std::printf("    material %s instance %s blend %u textures", material.GetType().TextOrEmpty(),
                    material.GetInstanceName().TextOrEmpty(), unsigned(material.GetBlendMode()));
        // A slot that is named but has no texture still appears, as "name=none".
        for (const MeshRenderMaterial::TextureSlot& slot : material.GetTextures())
            std::printf(" %s=%s", slot.name.TextOrEmpty(), slot.texture ? "loaded" : "none");
        const float(&diffuse)[4] = material.GetDiffuseColour();
        std::printf(" diffuse %.4f %.4f %.4f %.4f\n", double(Plain(diffuse[0])), double(Plain(diffuse[1])),
                    double(Plain(diffuse[2])), double(Plain(diffuse[3])));
    }
    std::printf("  bones");
    // The star marks bones whose used flag is set; the order is that of the level's own table.
    for (const MeshBone& bone : lod.bones)
        std::printf(" %s%s", bone.name.TextOrEmpty(), bone.used ? "*" : "");
    std::printf("\n");
    for (const auto& [name, point] : lod.attachmentPoints)
        std::printf("  attachment %s parent %s at %.4f %.4f %.4f\n", name.TextOrEmpty(), point.parent.TextOrEmpty(),
                    double(Plain(point.position[0])), double(Plain(point.position[1])),
                    double(Plain(point.position[2])));
}

// The number printed is the matrix's place in the vector that was sent. An empty pose prints
// nothing.
void PrintPose(const std::vector<Zel::Matrix4>& pose)
{
    for (size_t b = 0; b < pose.size(); ++b) {
        std::printf("    bone %zu", b);
        for (float v : pose[b].m)
            std::printf(" %.4f", double(Plain(v)));
        std::printf("\n");
    }
}

void PrintLogLine(int32_t level, const char* text)
{
    std::printf("log %d: %s\n", int(level), text);
}

} // namespace

// Returns 2 for bad arguments, 1 when the mesh does not load or the player cannot open the
// animation, and 0 otherwise.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vosk-meshreport --asset FOLDER --mesh PATH [--skinned] "
                             "[--animation PATH --times T,T,...]\n");
        return 2;
    }
    // Set before anything is opened, so that messages logged during loading land in the report, in
    // order with its other lines.
    VoskLog::SetSink(&PrintLogLine);
    // Declared before the accessor and the mesh table, so it is destroyed after them. Both later
    // returns first call Install(nullptr), while this object still exists.
    AcceptingRenderClient client;
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(options.asset.c_str()), CXString("report")));

    MeshLODTable mesh;
    const CXString path(options.mesh.c_str());
    bool loaded;
    // The length test keeps size() - 4 from wrapping round on short paths. Any ".txt" in either
    // case is read as an LOD list; everything else is loaded as a single mesh.
    if (options.mesh.size() > 4 &&
        CXString(options.mesh.substr(options.mesh.size() - 4).c_str()).EqualsTextNoCase(".txt")) {
        loaded = LoadE2MeshObjectLMTXT(mesh, accessor.Get(), path, options.skinned);
    } else {
        auto lod = HolvarIndexedMeshDefinition::Create(path);
        // Set before the load, because the loader is given only the level object and no separate
        // skinned argument.
        lod->skinned = options.skinned;
        loaded = LoadE2MeshObject(*lod, accessor.Get(), path);
        // Wraps the single mesh as a one-level table, so the code below handles both kinds alike.
        // This happens even after a failed load, which is why the report looks at loaded and not
        // at the level count.
        mesh.SetLODCount(1, false);
        mesh.SetLOD(0, lod.Get(), FLT_MAX);
    }
    std::printf("mesh %s levels %u%s\n", options.mesh.c_str(), loaded ? mesh.GetLODCount() : 0u,
                loaded ? "" : " (not loaded)");
    if (!loaded) {
        ResourceRenderClient::Install(nullptr);
        return 1;
    }
    for (uint32_t i = 0; i < mesh.GetLODCount(); ++i)
        PrintLevel(i, mesh.GetLOD(i));

    int status = 0;
    if (!options.animation.empty()) {
        auto resource = AnimationResource::Create();
        resource->Open(accessor.Get(), CXString(options.animation.c_str()));
        std::printf("animation %s frames %u fps %u bones %llu duration %.4f\n", options.animation.c_str(),
                    resource->GetFrameCount(), resource->GetFramesPerSecond(),
                    static_cast<unsigned long long>(resource->GetBoneCount()), double(resource->GetDuration()));
        auto target = CXAutoReference<ReportTarget>::Adopt(new ReportTarget(mesh.GetLOD(0).lod.Get()));
        Animation player;
        PrintedEvents events;
        player.AddObserver(&events);
        // A failure here changes only the exit code; the mesh report has already been printed.
        if (!player.Open(nullptr, resource.Get(), target.Get())) {
            status = 1;
        } else {
            std::printf("  bone map");
            for (int32_t m : player.GetBoneMap())
                std::printf(" %d", int(m));
            std::printf(" inverse-bind %d\n", int(player.UsesInverseBind()));
            // The player is not reset between times, so their order matters: each result depends
            // on the position the previous seek left.
            for (float time : options.times) {
                events.text.clear();
                player.Seek(time);
                player.ApplyAnimationToMesh();
                std::printf("  seek %.4f time %.4f events%s\n", double(time), double(Plain(player.GetTime())),
                            events.text.c_str());
                PrintPose(target->sent);
            }
        }
        // Closed by hand, also after a failed Open, while the observer still exists: events is
        // declared after player and is therefore destroyed first.
        player.Close();
    }
    ResourceRenderClient::Install(nullptr);
    return status;
}
