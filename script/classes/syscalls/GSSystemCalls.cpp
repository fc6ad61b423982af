#include "syscalls/GSSystemCalls.h"

#include "token/GSOSecurityToken.h"

#include "index/AssetIndex.h"
#include "system/VoskLog.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace GSSystemCalls {

namespace {

std::atomic<Services*> g_services{nullptr};

const int32_t kSteps[] = {1500, 2000, 2500, 3000, 3500, 4000, 6000, 8000, 10000, 12500, 15000};

Zel::PString Name(const char* text)
{
    return Zel::PString(text);
}

float GetFloatSetting(const char* section, const char* key, float fallback)
{
    return KOBGetSettingsSection(section).GetFloat(Name(key), fallback);
}

void SetFloatSetting(const char* section, const char* key, float value)
{
    TagContainer copy;
    copy.CopyFrom(KOBGetSettingsSection(section));
    copy.SetFloat(Name(key), value);
    KOBSetSettingsSection(section, copy);
}

void PutNumber(TagContainer& out, const char* path, float number)
{
    TagContainer child = TagContainer::MakeNew();
    child.SetFloat(Name("number"), number);
    out.SetSoup(Name(path), child);
}

void PutValue(TagContainer& out, const char* path, bool value)
{
    TagContainer child = TagContainer::MakeNew();
    child.SetBool(Name("value"), value);
    out.SetSoup(Name(path), child);
}

float Number(const TagContainer& in, const char* path, float fallback)
{
    return in.GetSoup(Name(path)).GetFloat(Name("number"), fallback);
}

bool Value(const TagContainer& in, const char* path, bool fallback)
{
    return in.GetSoup(Name(path)).GetBool(Name("value"), fallback);
}

TagContainer Status(const char* status)
{
    TagContainer out = TagContainer::MakeNew();
    out.SetString(Name("status"), Name(status));
    return out;
}

// Integer settings of the video request: path, key.
struct VideoInt
{
    const char* path;
    const char* key;
};
const VideoInt kVideoInts[] = {
    {"shadow-quality/", "shadow_quality"},     {"scenery-detail/", "scenery_detail"},
    {"speedtree-detail/", "speedtree_detail"}, {"texture-detail/", "texture_detail"},
    {"water-quality/", "water_quality"},       {"post-processing/", "post_processing"},
};

TagContainer GetVideo()
{
    TagContainer out = TagContainer::MakeNew();
    PutNumber(out, "draw-distance/",
              float(DrawDistanceToIndex(KOBGetSettingInt("render", "overall_draw_distance", 4000))));
    for (const VideoInt& v : kVideoInts)
        PutNumber(out, v.path, float(KOBGetSettingInt("render", v.key, 0)));
    PutNumber(out, "shadow-res/", KOBGetSettingInt("render", "shadow_size", 2048) > 2048 ? 1.0f : 0.0f);
    PutValue(out, "objects-behind-camera/", KOBGetSettingBool("performance", "process_objects_behind_camera", false));
    return out;
}

void SetVideo(const TagContainer& in)
{
    const int32_t distance = KOBGetSettingInt("render", "overall_draw_distance", 4000);
    const float step = Number(in, "draw-distance/", float(DrawDistanceToIndex(distance)));
    KOBSetSettingInt("render", "overall_draw_distance", DrawDistanceFromIndex(int32_t(std::trunc(step)), distance));
    for (const VideoInt& v : kVideoInts) {
        const int32_t current = KOBGetSettingInt("render", v.key, 0);
        KOBSetSettingInt("render", v.key, int32_t(std::trunc(Number(in, v.path, float(current)))));
    }
    const int32_t size = KOBGetSettingInt("render", "shadow_size", 2048);
    const float res = Number(in, "shadow-res/", size > 2048 ? 1.0f : 0.0f);
    KOBSetSettingInt("render", "shadow_size", res < 0.9f ? 2048 : 4096);
    const bool behind = KOBGetSettingBool("performance", "process_objects_behind_camera", false);
    KOBSetSettingBool("performance", "process_objects_behind_camera", Value(in, "objects-behind-camera/", behind));
    Services::Get().ApplyPostProcessingLevel();
}

struct InterfaceBool
{
    const char* path;
    const char* key;
    bool fallback;
};
const InterfaceBool kInterfaceBools[] = {
    {"fixed-track-vertex-height/", "use_fixed_vertex_height", false},
    {"spline-point-rotation/", "spline_point_rotation", true},
    {"randomly-rotate-new-objects/", "random_scenery_rotation", false},
    {"display-contextual-information/", "contextual_osi", false},
    {"automatic-junction-placement/", "auto_junction_placement", false},
    {"default-assets/", "default_to_last_used_assets", false},
    {"show-compass/", "show_compass", true},
};

TagContainer GetInterface()
{
    TagContainer out = TagContainer::MakeNew();
    PutValue(out, "autohide-menubar/", !KOBGetSettingBool("general", "lock-menubar", true));
    PutNumber(out, "compass-speed/", float(KOBGetSettingInt("interface", "compass_speed", 0)));
    for (const InterfaceBool& b : kInterfaceBools)
        PutValue(out, b.path, KOBGetSettingBool("interface", b.key, b.fallback));
    PutNumber(out, "auto-save-interval/", float(KOBGetSettingInt("interface", "autosave_interval", 0)));
    PutNumber(out, "compass-movement-style/", float(KOBGetSettingInt("interface", "compass_movement_style", 0)));
    PutNumber(out, "camera-behavior/", float(KOBGetSettingInt("interface", "roaming_camera_behaviour", 0)));
    PutValue(out, "reset-help-popups/", false);
    return out;
}

void SetInterface(const TagContainer& in)
{
    KOBSetSettingBool("general", "lock-menubar", !Value(in, "autohide-menubar/", false));
    KOBSetSettingInt("interface", "compass_speed", int32_t(std::trunc(Number(in, "compass-speed/", 0.0f))));
    for (const InterfaceBool& b : kInterfaceBools)
        KOBSetSettingBool("interface", b.key, Value(in, b.path, b.fallback));
    KOBSetSettingInt("interface", "autosave_interval", int32_t(std::trunc(Number(in, "auto-save-interval/", 0.0f))));
    KOBSetSettingInt("interface", "compass_movement_style", Number(in, "compass-movement-style/", 0.0f) > 0.5f ? 1 : 0);
    KOBSetSettingInt("interface", "roaming_camera_behaviour", Number(in, "camera-behavior/", 0.0f) > 0.5f ? 1 : 0);
    if (Value(in, "reset-help-popups/", false)) {
        KOBDeleteSettingsSection("holvar-help-popups");
        Services::Get().ResetHelpPopups();
    }
}

TagContainer GetSound()
{
    TagContainer out = TagContainer::MakeNew();
    PutNumber(out, "sound-volume/", GetFloatSetting("sound", "master_volume", 1.0f) * 100.0f);
    PutValue(out, "3d-sound/", KOBGetSettingBool("sound", "3d_sound_enabled", false));
    PutValue(out, "menu-music/", KOBGetSettingBool("sound", "menu_music_enabled", false));
    return out;
}

void SetSound(const TagContainer& in)
{
    SetFloatSetting("sound", "master_volume", Number(in, "sound-volume/", 0.0f) / 100.0f);
    KOBSetSettingBool("sound", "3d_sound_enabled", Value(in, "3d-sound/", false));
    KOBSetSettingBool("sound", "menu_music_enabled", Value(in, "menu-music/", false));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

void SetControls(const TagContainer& in)
{
    std::map<std::string, std::string> keys; // lives for the whole request
    const uint64_t sets = in.GetTagCount();
    for (uint64_t i = 0; i < sets; ++i) {
        const KUID kuid = KUID::Parse(in.GetTagName(i).TextOrEmpty(), false);
        if (kuid.IsNull() || !Services::Get().IsControlSet(kuid))
            continue;
        const TagContainer set = in.GetSoupAt(i);
        const uint64_t count = set.GetTagCount();
        for (uint64_t k = 0; k < count; ++k) {
            const TagContainer control = set.GetSoupAt(k);
            const std::string pri = control.GetString(Name("pri")).TextOrEmpty();
            const std::string alt = control.GetString(Name("alt")).TextOrEmpty();
            std::string text = !pri.empty() && !alt.empty() ? pri + "," + alt : (!pri.empty() ? pri : alt);
            keys[control.GetString(Name("container")).TextOrEmpty()] = Lower(text);
        }
        Services::Get().ApplyUserBindings(kuid, keys);
    }
}

void ResetControls(const TagContainer& in)
{
    const uint64_t count = in.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const KUID kuid = in.GetAsKUID(in.GetTagName(i), KUID::Null());
        if (!kuid.IsNull() && Services::Get().IsControlSet(kuid))
            Services::Get().ResetUserBindings(kuid);
    }
}

bool Authorised(const GSOSecurityToken* token, const KUID& callerAsset, const KUID& owner)
{
    if (!token)
        return false;
    // The grant must name the calling script's asset: a token is an ordinary
    // script value, and another script holding it is not the one authorised.
    return token->HasRight(callerAsset, token->FindIssuerByKUID(owner), kRight);
}

} // namespace

bool Services::GetControls(const KUID&, TagContainer&)
{
    return false;
}
bool Services::IsControlSet(const KUID&)
{
    return false;
}
void Services::ResetUserBindings(const KUID&) {}
void Services::ApplyUserBindings(const KUID&, const std::map<std::string, std::string>&) {}
void Services::ApplyPostProcessingLevel() {}
void Services::ResetHelpPopups() {}

Services& Services::Get()
{
    static Services defaults;
    Services* installed = g_services.load();
    return installed ? *installed : defaults;
}

Services* Services::Install(Services* services)
{
    return g_services.exchange(services);
}

int32_t DrawDistanceFromIndex(int32_t index, int32_t current)
{
    if (index < 0 || index > 10)
        return current;
    return kSteps[index];
}

int32_t DrawDistanceToIndex(int32_t distance)
{
    for (int32_t i = 0; i <= 10; ++i)
        if (kSteps[i] >= distance)
            return i;
    return 10;
}

TagContainer SystemCall(const GSOSecurityToken* token, const KUID& callerAsset, const char* request,
                        const TagContainer& arguments)
{
    const std::string name = request ? request : "";
    struct Row
    {
        const char* name;
        const KUID* owner;
    };
    const Row rows[] = {
        {"get-control-settings", &kControlSettingsAsset},     {"set-control-settings", &kControlSettingsAsset},
        {"reset-control-settings", &kControlSettingsAsset},   {"get-video-settings", &kVideoSettingsAsset},
        {"set-video-settings", &kVideoSettingsAsset},         {"get-interface-settings", &kInterfaceSettingsAsset},
        {"set-interface-settings", &kInterfaceSettingsAsset}, {"get-sound-settings", &kSoundSettingsAsset},
        {"set-sound-settings", &kSoundSettingsAsset},
    };
    for (const Row& row : rows) {
        if (name != row.name || !Authorised(token, callerAsset, *row.owner))
            continue;
        if (name == "get-control-settings") {
            TagContainer controls;
            const KUID set = arguments.GetAsKUID(Name("asset"), KUID::Null());
            if (!set.IsNull() && Services::Get().GetControls(set, controls))
                return controls;
            return TagContainer();
        }
        if (name == "set-control-settings")
            SetControls(arguments);
        else if (name == "reset-control-settings")
            ResetControls(arguments);
        else if (name == "get-video-settings")
            return GetVideo();
        else if (name == "set-video-settings")
            SetVideo(arguments);
        else if (name == "get-interface-settings")
            return GetInterface();
        else if (name == "set-interface-settings")
            SetInterface(arguments);
        else if (name == "get-sound-settings")
            return GetSound();
        else if (name == "set-sound-settings")
            SetSound(arguments);
        return Status("ok");
    }
    VoskLog::LogToCurrent(
        1, CXString::Format("HolvarScriptContext::HolvarSystemCall> unhandled request, name=%s", name.c_str()).Text());
    return Status("refused");
}

} // namespace GSSystemCalls
