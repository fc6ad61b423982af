/*
 * Keeps the manual post-processing parameters as a table of rows, each with a current value, and
 * carries them to eight effect objects. The constructor takes the effects from a controller's
 * manual list when that holds enough of them, or makes new ones. After that there are two paths:
 * typed numbers go through SetText, are parsed and clamped, and reach the effect at once in Store,
 * while switches and popup choices set by SetChoice wait in m_values until Apply. Apply also sends
 * the mode, turns each effect on or off and finally has the controller rebuild its chain. String
 * ids such as "sun.radius" tie the row table, the limits table and the code together, so an id
 * must be spelled alike in all of them.
 */
#include "PostProcessingSettings.h"

#include "postprocess/PostProcessingController.h"
#include "postprocess/PostProcessingEffect.h"
#include "postprocess/PostProcessingEffectBloom.h"
#include "postprocess/PostProcessingEffectDepthOfField.h"
#include "postprocess/PostProcessingEffectSSAO.h"
#include "postprocess/PostProcessingEffectSunShafts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using Kind = PostProcessingSettings::Kind;
using Row = PostProcessingSettings::Row;
constexpr auto G = Kind::Group, C = Kind::Check, D = Kind::Decimal, I = Kind::Integer, P = Kind::Popup;
using E = PostProcessingSettings::Effect;

// The initial value and range of a row's parameter; hi below lo: no upper bound.
struct Limits
{
    const char* id;
    double initial;
    double lo;
    double hi;
};

// As an upper bound it lets every finite number through Clamp. SetText also uses it as a number
// larger than any finite bound.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// Every id in Rows() needs an entry here, since an absent one gets 0 for its initial value and
// both bounds. The bounds act only on Decimal and Integer rows, through Store. For groups, checks
// and popups just the initial value is used, because SetChoice works out its own range.
const Limits kLimits[] = {
    {"sun.enabled", 0, 0, 1},          {"sun.sunonly", 0, 0, 1},          {"sun.downsample", 1, 0, 1},
    {"sun.intensity", 2.0, 0.1, 10},   {"sun.alphamask", 0.67, 0, 1},     {"sun.falloff", 0.075, 0, 1},
    {"sun.blurpasses", 3, 1, 10},      {"sun.samplecount", 8, 2, 32},     {"sun.passsize", 128, 4, 16384},
    {"sun.radius", 4, 1, 12},          {"bloom.enabled", 0, 0, 1},        {"bloom.threshold", 0.65, 0, 10},
    {"bloom.intensity", 0.55, 0.1, 10}, {"bloom.blurpasses", 1, 0, 5},    {"bloom.downsample", 1, 0, 1},
    {"bloom.samplecount", 0, 0, 4},    {"bloom.spread", 2.0, 0.1, 10},    {"bloom.offset", 0.5, 0, 10},
    {"conv.enabled", 0, 0, 1},         {"conv.grey", 0, 0, 1},            {"conv.kind", 0, 0, 9},
    {"conv.combine", 0, 0, 2},         {"conv.threshold", 0.25, 0, 10},   {"conv.intensity", 0.75, 0.1, 10},
    {"tone.enabled", 0, 0, 1},         {"tone.method", 1, 0, 3},          {"tone.exposure", 2.5, 0.01, 10},
    {"tone.strength", 0.3, 0, 1},      {"grey.enabled", 0, 0, 1},         {"sepia.enabled", 0, 0, 1},
    {"ssao.enabled", 0, 0, 1},         {"ssao.downsample", 1, 0, 1},      {"ssao.quality", 2, 0, 2},
    {"ssao.normaloffset", 0.001, -1, 1}, {"ssao.strength", 0.95, 0, 1},   {"ssao.base", 0.5, 0, 1},
    {"ssao.minz", 0.00005, 0, 1},      {"ssao.maxz", 0.01, 0, 1},         {"ssao.radius", 0.04, -kNoLimit, kNoLimit},
    {"dof.enabled", 0, 0, 1},          {"dof.foreground", 1, 0, 1},       {"dof.sky", 0, 0, 1},
    {"dof.near", 4, 0, kNoLimit},      {"dof.farstart", 800, 0, kNoLimit}, {"dof.farend", 3000, 0, kNoLimit},
    {"dof.farblur", 0.4, 0, 5},        {"dof.d0", 0.3, 0.01, 1},          {"dof.d1", 0.3, 0.01, 1},
    {"dof.d2", 0.4, 0.01, 1},
};

// Linear search by id. An unknown id gives the all-zero entry, with which Clamp turns any number
// into 0.
const Limits& LimitsOf(const std::string& id)
{
    for (const Limits& l : kLimits)
        if (id == l.id)
            return l;
    // Static because the function returns a reference, which must outlive the call.
    static const Limits none{"", 0, 0, 0};
    return none;
}

// As the effects clamp: a value not above lo (NaN included) gives lo.
double Clamp(double value, double lo, double hi)
{
    // Written as a negated test so that NaN, for which every comparison is false, takes this
    // branch. With the bounds 0.1 and 10, 0.05 gives 0.1 and 20 gives 10.
    if (!(value > lo))
        return lo;
    return value > hi ? hi : value;
}

std::string Format(const char* format, double value)
{
    // snprintf never writes past this buffer: a text longer than 63 characters is cut, which a
    // huge unbounded decimal can reach.
    char text[64];
    if (std::string(format) == "%d")
        std::snprintf(text, sizeof text, "%d", int32_t(value));
    else
        std::snprintf(text, sizeof text, "%f", value);
    return text;
}

} // namespace

// The table is built on the first call and then stays put, which matters because each Value keeps
// a pointer to its row. The part of an id before the dot names its group, and IsEnabled builds
// "<prefix>.enabled" from it, so a new row must follow that pattern. For a popup the stored value
// is the index into the item list, so reordering the items changes what a stored value means.
const std::vector<Row>& PostProcessingSettings::Rows()
{
    static const std::vector<Row> rows = {
        {"sun.enabled", "$postprocessingsettings_sunshafts", G, E::kSunShafts, 3, {}},
        {"sun.sunonly", "$postprocessingsettings_sunonly", C, E::kSunShafts, 33, {}},
        {"sun.downsample", "$postprocessingsettings_downsample", C, E::kSunShafts, 63, {}},
        {"sun.intensity", "$postprocessingsettings_intensity", D, E::kSunShafts, 90, {}},
        {"sun.alphamask", "$postprocessingsettings_alphamask", D, E::kSunShafts, 120, {}},
        {"sun.falloff", "$postprocessingsettings_distancefalloff", D, E::kSunShafts, 150, {}},
        {"sun.blurpasses", "$postprocessingsettings_blur_passes", I, E::kSunShafts, 180, {}},
        {"sun.samplecount", "$postprocessingsettings_sample_count", I, E::kSunShafts, 210, {}},
        {"sun.passsize", "$postprocessingsettings_blurpasssize", D, E::kSunShafts, 240, {}},
        {"sun.radius", "$postprocessingsettings_blurradius", D, E::kSunShafts, 270, {}},
        {"bloom.enabled", "$postprocessingsettings_fast_bloom", G, E::kBloom, 303, {}},
        {"bloom.threshold", "$postprocessingsettings_threshold", D, E::kBloom, 330, {}},
        {"bloom.intensity", "$postprocessingsettings_intensity", D, E::kBloom, 360, {}},
        {"bloom.blurpasses", "$postprocessingsettings_blur_passes", P, E::kBloom, 390, {"0", "1", "2", "3", "4", "5"}},
        {"bloom.downsample", "$postprocessingsettings_downsample", C, E::kBloom, 423, {}},
        {"bloom.samplecount", "$postprocessingsettings_sample_count", P, E::kBloom, 450, {"3", "5", "7", "9", "11"}},
        {"bloom.spread", "$postprocessingsettings_blur_spread", D, E::kBloom, 480, {}},
        {"bloom.offset", "$postprocessingsettings_blur_offset", D, E::kBloom, 510, {}},
        {"conv.enabled", "$postprocessingsettings_convolution", G, E::kConvolution, 543, {}},
        {"conv.grey", "$postprocessingsettings_conv_grey", C, E::kConvolution, 573, {}},
        {"conv.kind", nullptr, P, E::kConvolution, 600,
         {"$postprocessingsettings_conv_sobel_h", "$postprocessingsettings_conv_sobel_v",
          "$postprocessingsettings_conv_edge1", "$postprocessingsettings_conv_edge2",
          "$postprocessingsettings_conv_edge3", "$postprocessingsettings_conv_sharpen",
          "$postprocessingsettings_conv_box_blur", "$postprocessingsettings_conv_gauss_blur3",
          "$postprocessingsettings_conv_gauss_blur5", "$postprocessingsettings_conv_gauss_blur7"}},
        {"conv.combine", nullptr, P, E::kConvolution, 630,
         {"$postprocessingsettings_conv_combine_none", "$postprocessingsettings_conv_combine_add",
          "$postprocessingsettings_conv_combine_mean"}},
        {"conv.threshold", "$postprocessingsettings_threshold", D, E::kConvolution, 660, {}},
        {"conv.intensity", "$postprocessingsettings_intensity", D, E::kConvolution, 690, {}},
        {"tone.enabled", "$postprocessingsettings_hdr", G, E::kTonemapping, 723, {}},
        {"tone.method", "$postprocessingsettings_method", P, E::kTonemapping, 750,
         {"$postprocessingsettings_hdr_hable", "$postprocessingsettings_hdr_photographic",
          "$postprocessingsettings_hdr_reinhard", "$postprocessingsettings_hdr_heji_dawson"}},
        {"tone.exposure", "$postprocessingsettings_exposure", D, E::kTonemapping, 780, {}},
        {"tone.strength", "$postprocessingsettings_strength", D, E::kTonemapping, 810, {}},
        {"grey.enabled", "$postprocessingsettings_greyscale", G, E::kGreyscale, 843, {}},
        {"sepia.enabled", "$postprocessingsettings_sepia", G, E::kSepia, 873, {}},
        {"ssao.enabled", "$postprocessingsettings_ssao", G, E::kSSAO, 903, {}},
        {"ssao.downsample", "$postprocessingsettings_downsample", C, E::kSSAO, 933, {}},
        {"ssao.quality", "$postprocessingsettings_sample_count", P, E::kSSAO, 960,
         {"$postprocessingsettings_low", "$postprocessingsettings_mid", "$postprocessingsettings_high"}},
        {"ssao.normaloffset", "$postprocessingsettings_normal_offset", D, E::kSSAO, 990, {}},
        {"ssao.strength", "$postprocessingsettings_total_strength", D, E::kSSAO, 1020, {}},
        {"ssao.base", "$postprocessingsettings_base", D, E::kSSAO, 1050, {}},
        {"ssao.minz", "$postprocessingsettings_minzdiff", D, E::kSSAO, 1080, {}},
        {"ssao.maxz", "$postprocessingsettings_maxzdiff", D, E::kSSAO, 1110, {}},
        {"ssao.radius", "$postprocessingsettings_radius", D, E::kSSAO, 1140, {}},
        {"dof.enabled", "$postprocessingsettings_dof", G, E::kDepthOfField, 1173, {}},
        {"dof.foreground", "$postprocessingsettings_dof_blurforegnd", C, E::kDepthOfField, 1203, {}},
        {"dof.sky", "$postprocessingsettings_dof_blursky", C, E::kDepthOfField, 1233, {}},
        {"dof.near", "$postprocessingsettings_dof_near_focus", D, E::kDepthOfField, 1260, {}},
        {"dof.farstart", "$postprocessingsettings_dof_farfocusstart", D, E::kDepthOfField, 1290, {}},
        {"dof.farend", "$postprocessingsettings_dof_farfocusend", D, E::kDepthOfField, 1320, {}},
        {"dof.farblur", "$postprocessingsettings_dof_farbluramount", D, E::kDepthOfField, 1350, {}},
        {"dof.d0", "$postprocessingsettings_dof_d0", D, E::kDepthOfField, 1380, {}},
        {"dof.d1", "$postprocessingsettings_dof_d1", D, E::kDepthOfField, 1410, {}},
        {"dof.d2", "$postprocessingsettings_dof_d2", D, E::kDepthOfField, 1440, {}},
    };
    return rows;
}

// Compares the text of the ids, not the pointers, and returns null for an id that is in no row.
const Row* PostProcessingSettings::FindRow(const std::string& id)
{
    for (const Row& row : Rows())
        if (id == row.id)
            return &row;
    return nullptr;
}

PostProcessingSettings::PostProcessingSettings(PostProcessingController* chain)
{
    // Every row gets a value, in table order, before anything else runs, because TakeReported can
    // only overwrite values that Find can reach.
    for (const Row& row : Rows())
        m_values.push_back(Value{&row, LimitsOf(row.id).initial});
    if (chain) {
        // The mode is taken over even when the list below turns out too short and new effects are
        // made.
        m_mode = chain->GetMode();
        const auto& list = chain->GetManualList();
        // The list is read by position: entry i must be the effect whose Effect value is i. Apply
        // adds the effects in that same order, so a later settings object can pick them up again.
        if (list.size() >= kEffectCount) {
            for (int32_t i = 0; i < kEffectCount; ++i)
                m_effects[i] = list[size_t(i)];
            // Runs after the effects are in place, as it asks them for their state.
            TakeReported();
            return;
        }
    }
    // Without a usable list the effects are created here. Several arguments repeat initial values
    // from kLimits and should change together with them: 3 blur passes for sun, 0.65 and 0.55 for
    // bloom, 2.5 and 0.3 for tonemapping.
    auto* sun = new PostProcessingEffectSunShafts();
    sun->SetBlurPasses(3);
    m_effects[kSunShafts] = CXAutoReference<PostProcessingEffect>::Adopt(sun);
    m_effects[kBloom] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffectBloom(0.65f, 0.55f, 3, 1));
    m_effects[kConvolution] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffectConvolution(0));
    // The method 2 is popup item 1, the initial "tone.method", plus the 1 that Apply adds.
    m_effects[kTonemapping] =
        CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffectTonemapping(2, 2.5f, 0.3f));
    m_effects[kGreyscale] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffect("Greyscale"));
    m_effects[kSepia] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffect("Sepia"));
    m_effects[kSSAO] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffectSSAO());
    m_effects[kDepthOfField] = CXAutoReference<PostProcessingEffect>::Adopt(new PostProcessingEffectDepthOfField());
}

PostProcessingSettings::~PostProcessingSettings() = default;

// Copies state from the effects into m_values, the reverse of Store and Apply. Rows not named
// here, for example "sun.intensity", "conv.kind" or "tone.method", keep the initial value from
// kLimits.
void PostProcessingSettings::TakeReported()
{
    // Indexed by Effect, so the order must match that enum. Apply holds the same list, and the two
    // have to stay in step.
    static const char* const groups[kEffectCount] = {"sun.enabled",  "bloom.enabled", "conv.enabled", "tone.enabled",
                                                     "grey.enabled", "sepia.enabled", "ssao.enabled", "dof.enabled"};
    // Writes the value directly: no clamping, and nothing is sent back to the effect it came from.
    auto set = [this](const char* id, double value) {
        if (Value* v = Find(id))
            v->value = value;
    };
    for (int32_t i = 0; i < kEffectCount; ++i)
        if (m_effects[i])
            set(groups[i], m_effects[i]->IsEnabled() ? 1 : 0);
    // A dynamic_cast of a null pointer gives null, so an empty slot or an effect of another type
    // is simply passed over.
    if (auto* sun = dynamic_cast<PostProcessingEffectSunShafts*>(GetEffect(kSunShafts))) {
        set("sun.sunonly", sun->IsSunOnly() ? 1 : 0);
        set("sun.blurpasses", sun->GetBlurPasses());
    }
    // The popups store indices, so the effect's numbers are converted. Blur passes are capped at
    // 5, the last item. A kernel size of 9 becomes (9 - 3) / 2 = 3, the item "9". Raising the size
    // to at least 3 first keeps the unsigned subtraction from wrapping.
    if (auto* bloom = dynamic_cast<PostProcessingEffectBloom*>(GetEffect(kBloom))) {
        set("bloom.threshold", bloom->GetThreshold());
        set("bloom.intensity", bloom->GetIntensity());
        set("bloom.blurpasses", std::min<uint32_t>(bloom->GetBlurPasses(), 5));
        set("bloom.downsample", bloom->GetDownsample() ? 1 : 0);
        set("bloom.samplecount", (std::max<uint32_t>(bloom->GetKernelSize(), 3) - 3) / 2);
    }
    if (auto* tone = dynamic_cast<PostProcessingEffectTonemapping*>(GetEffect(kTonemapping))) {
        set("tone.exposure", tone->GetExposure());
        set("tone.strength", tone->GetStrength());
    }
    if (auto* ssao = dynamic_cast<PostProcessingEffectSSAO*>(GetEffect(kSSAO))) {
        set("ssao.quality", ssao->GetQuality());
        set("ssao.minz", ssao->GetMinZDiff());
        set("ssao.maxz", ssao->GetMaxZDiff());
    }
    if (auto* dof = dynamic_cast<PostProcessingEffectDepthOfField*>(GetEffect(kDepthOfField))) {
        set("dof.near", dof->GetNearFocus());
        set("dof.farstart", dof->GetFarFocusStart());
        set("dof.farend", dof->GetFarFocusEnd());
        set("dof.d0", dof->GetD0());
        set("dof.d1", dof->GetD1());
        set("dof.d2", dof->GetD2());
    }
}

// The pointer leads into m_values and stays valid only while that vector is not resized; the
// constructor fills it once.
PostProcessingSettings::Value* PostProcessingSettings::Find(const std::string& id)
{
    for (Value& v : m_values)
        if (id == v.row->id)
            return &v;
    return nullptr;
}

const PostProcessingSettings::Value* PostProcessingSettings::Find(const std::string& id) const
{
    for (const Value& v : m_values)
        if (id == v.row->id)
            return &v;
    return nullptr;
}

// Only stores the mode, with an out-of-range number moved to the nearest valid one. The controller
// learns of it in Apply.
void PostProcessingSettings::SetMode(int32_t mode)
{
    m_mode = std::clamp(mode, 0, kModeCount - 1);
}

// An unknown id gives 0, which can't be told apart from a stored 0.
double PostProcessingSettings::GetValue(const std::string& id) const
{
    const Value* v = Find(id);
    return v ? v->value : 0.0;
}

// Only Decimal and Integer rows have a text; other kinds and unknown ids give an empty string.
std::string PostProcessingSettings::GetText(const std::string& id) const
{
    const Value* v = Find(id);
    if (!v || (v->row->kind != Kind::Decimal && v->row->kind != Kind::Integer))
        return std::string();
    return Format(v->row->kind == Kind::Integer ? "%d" : "%f", v->value);
}

// Accepts an optional minus, digits and at most one point, so "-.5" and "5." pass while "", ".",
// "+1", "1e3" and "nan" fail. The characters are checked first because strtod alone would accept
// exponents, leading spaces and trailing text.
bool PostProcessingSettings::ParseDecimal(const std::string& text, double& value)
{
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    int32_t digits = 0, points = 0;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] == '.')
            ++points;
        else if (text[j] >= '0' && text[j] <= '9')
            ++digits;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    value = std::strtod(text.c_str(), nullptr);
    // A digit string too long for a double comes back from strtod as infinity and is refused here.
    // By then value has been overwritten, so callers must not use it after a false result.
    return std::isfinite(value);
}

// Unlike ParseDecimal, takes an empty text as 0. On failure value is left untouched.
bool PostProcessingSettings::ParseInteger(const std::string& text, int64_t& value)
{
    if (text.empty()) {
        value = 0;
        return true;
    }
    const size_t first = text[0] == '-' ? 1 : 0;
    // A lone minus has no digits and is refused.
    if (first == text.size())
        return false;
    for (size_t j = first; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    const long long read = std::strtoll(text.c_str(), nullptr, 10);
    // ERANGE catches what doesn't fit 64 bits, the comparisons what doesn't fit 32.
    if (errno == ERANGE || read > std::numeric_limits<int32_t>::max() || read < std::numeric_limits<int32_t>::min())
        return false;
    value = read;
    return true;
}

// The result tells whether the id names a row with a text, not whether the text was taken:
// unreadable text leaves the old value and still returns true.
bool PostProcessingSettings::SetText(const std::string& id, const std::string& text)
{
    Value* v = Find(id);
    if (!v || (v->row->kind != Kind::Decimal && v->row->kind != Kind::Integer))
        return false;
    double number = 0.0;
    if (v->row->kind == Kind::Integer) {
        int64_t read = 0;
        // An emptied field reads as 0 and is then raised to the lower bound, so "" for
        // "sun.samplecount" stores 2. "-5" becomes infinity and is cut to the upper bound, 32.
        // Integer rows therefore need a finite upper bound, or infinity would reach the uint32_t
        // conversion in Store.
        if (!ParseInteger(text, read))
            return true;
        // The effect takes an unsigned count: a negative one is beyond any bound.
        number = read < 0 ? kNoLimit : double(read);
    } else if (!ParseDecimal(text, number)) {
        return true;
    }
    Store(*v, number);
    return true;
}

// Clamps the number, keeps it as a double in the row and passes it to the effect as a float or an
// unsigned count. Only Decimal and Integer ids appear below, as SetText lets no others through.
void PostProcessingSettings::Store(Value& v, double number)
{
    const std::string id = v.row->id;
    const Limits& limits = LimitsOf(id);
    // The neighbour's current value is the bound and the neighbour itself never moves. With the
    // initial near 4, far start 800 and far end 3000, a near of 900 is cut to 799. To shift the
    // whole range upwards, set the far end first, then the far start, then near.
    double lo = limits.lo, hi = limits.hi;
    // Ranges that hang on another parameter.
    if (id == "ssao.minz")
        hi = Get("ssao.maxz");
    else if (id == "ssao.maxz")
        lo = Get("ssao.minz");
    else if (id == "dof.near")
        hi = Get("dof.farstart") - 1.0;
    else if (id == "dof.farstart")
        lo = Get("dof.near") + 1.0, hi = Get("dof.farend") - 1.0;
    else if (id == "dof.farend")
        lo = Get("dof.farstart") + 1.0;
    // The SSAO radius is stored as typed, negative numbers included.
    const double value = id == "ssao.radius" ? number : Clamp(number, lo, hi);
    v.value = value;
    const float f = float(value);
    // The row's effect picks the object and the casts below find its type. If there is no object
    // every cast fails, and just the stored value changes.
    PostProcessingEffect* effect = GetEffect(v.row->effect);
    if (auto* sun = dynamic_cast<PostProcessingEffectSunShafts*>(effect)) {
        if (id == "sun.intensity")
            sun->SetIntensity(f);
        else if (id == "sun.alphamask")
            sun->SetAlphaMask(f);
        else if (id == "sun.falloff")
            sun->SetDistanceFalloff(f);
        else if (id == "sun.blurpasses")
            sun->SetBlurPasses(uint32_t(value));
        else if (id == "sun.samplecount")
            sun->SetSampleCount(uint32_t(value));
        else if (id == "sun.passsize")
            sun->SetBlurPassSize(f);
        else if (id == "sun.radius")
            sun->SetBlurRadius(f);
    } else if (auto* bloom = dynamic_cast<PostProcessingEffectBloom*>(effect)) {
        if (id == "bloom.threshold")
            bloom->SetThreshold(f);
        else if (id == "bloom.intensity")
            bloom->SetIntensity(f);
        else if (id == "bloom.spread")
            bloom->SetBlurSpread(f);
        else if (id == "bloom.offset")
            bloom->SetBlurOffset(f);
    } else if (auto* conv = dynamic_cast<PostProcessingEffectConvolution*>(effect)) {
        if (id == "conv.threshold")
            conv->SetThreshold(f);
        else if (id == "conv.intensity")
            conv->SetIntensity(f);
    } else if (auto* tone = dynamic_cast<PostProcessingEffectTonemapping*>(effect)) {
        if (id == "tone.exposure")
            tone->SetExposure(f);
        else if (id == "tone.strength")
            tone->SetStrength(f);
    } else if (auto* ssao = dynamic_cast<PostProcessingEffectSSAO*>(effect)) {
        if (id == "ssao.normaloffset")
            ssao->SetNormalOffset(f);
        else if (id == "ssao.strength")
            ssao->SetTotalStrength(f);
        else if (id == "ssao.base")
            ssao->SetBase(f);
        else if (id == "ssao.minz")
            ssao->SetMinZDiff(f);
        else if (id == "ssao.maxz")
            ssao->SetMaxZDiff(f);
        else if (id == "ssao.radius")
            ssao->SetRadius(f);
    } else if (auto* dof = dynamic_cast<PostProcessingEffectDepthOfField*>(effect)) {
        if (id == "dof.near")
            dof->SetNearFocus(f);
        else if (id == "dof.farstart")
            dof->SetFarFocusStart(f);
        else if (id == "dof.farend")
            dof->SetFarFocusEnd(f);
        else if (id == "dof.farblur")
            dof->SetFarBlurAmount(f);
        else if (id == "dof.d0" || id == "dof.d1" || id == "dof.d2") {
            // Setting one weight can change all three, so all are read back and the rows show what
            // the effect really holds. The Find results are used without a null test, so these
            // three ids must stay in the table.
            if (id == "dof.d0")
                dof->SetD0(f);
            else if (id == "dof.d1")
                dof->SetD1(f);
            else
                dof->SetD2(f);
            // The effect keeps the weights' sum at 1 by moving the others.
            Find("dof.d0")->value = dof->GetD0();
            Find("dof.d1")->value = dof->GetD1();
            Find("dof.d2")->value = dof->GetD2();
        }
    }
}

// Serves groups, checks and popups and refuses the rows that take text. The effect is not touched
// until Apply.
bool PostProcessingSettings::SetChoice(const std::string& id, int32_t value)
{
    Value* v = Find(id);
    if (!v || v->row->kind == Kind::Decimal || v->row->kind == Kind::Integer)
        return false;
    // A popup ends at its last item, everything else at 1: 12 for "conv.kind", with ten items,
    // becomes 9, and 5 for a check becomes 1.
    const int32_t last = v->row->kind == Kind::Popup ? int32_t(v->row->items.size()) - 1 : 1;
    v->value = std::clamp(value, 0, last);
    return true;
}

// Tells whether a row can be used at the moment, not whether its effect is on. A group row is
// usable in manual mode whatever its own value, since otherwise an effect that is off could not be
// turned on again.
bool PostProcessingSettings::IsEnabled(const std::string& id) const
{
    const Row* row = FindRow(id);
    if (!row || !IsManual())
        return false;
    if (row->kind == Kind::Group)
        return true;
    // "sun.intensity" gives "sun", so the row depends on the value of "sun.enabled".
    const std::string prefix = id.substr(0, id.find('.'));
    if (Get((prefix + ".enabled").c_str()) < 0.5)
        return false;
    // Sun-only mode leaves four rows usable. "sun.sunonly" has to be among them, or the mode could
    // not be left.
    if (prefix == "sun")
        return !(Get("sun.sunonly") > 0.5) ||
               (id == "sun.sunonly" || id == "sun.intensity" || id == "sun.alphamask" || id == "sun.falloff");
    // With 0 blur passes the rows for blurring are disabled, but the pass count stays usable so
    // that it can be raised again.
    if (prefix == "bloom")
        return Get("bloom.blurpasses") >= 1 ||
               (id == "bloom.threshold" || id == "bloom.intensity" || id == "bloom.blurpasses");
    // Threshold and intensity count only with combine item 1, the "add" entry.
    if (prefix == "conv")
        return Get("conv.combine") == 1 || !(id == "conv.threshold" || id == "conv.intensity");
    // Without foreground blur the near focus, the far blur amount and the three weights are
    // disabled; the remaining rows of the group stay usable.
    if (prefix == "dof")
        return Get("dof.foreground") > 0.5 ||
               !(id == "dof.near" || id == "dof.farblur" || id == "dof.d0" || id == "dof.d1" || id == "dof.d2");
    return true;
}

void PostProcessingSettings::Apply(PostProcessingController* chain)
{
    if (!chain)
        return;
    // Effects are added only to an empty list, so repeated calls don't add them twice. Their order
    // is the one the constructor relies on.
    if (chain->GetManualList().empty())
        for (const auto& effect : m_effects)
            chain->AddManualEffect(effect.Get());
    chain->SetMode(m_mode);
    static const char* const groups[kEffectCount] = {"sun.enabled",  "bloom.enabled", "conv.enabled", "tone.enabled",
                                                     "grey.enabled", "sepia.enabled", "ssao.enabled", "dof.enabled"};
    for (int32_t i = 0; i < kEffectCount; ++i) {
        // IsEnabled is true for a group only in manual mode, so in any other mode all eight
        // effects are switched off here, while the stored values remain.
        const bool on = IsEnabled(groups[i]) && Get(groups[i]) > 0.5;
        m_effects[i]->SetEnabled(on);
        // An effect that is off gets no choices. They stay in m_values and are sent by the Apply
        // that turns it on. Decimal and Integer values are not sent here at all, as Store passed
        // them on when they were set.
        if (!on)
            continue;
        PostProcessingEffect* effect = m_effects[i].Get();
        if (auto* sun = dynamic_cast<PostProcessingEffectSunShafts*>(effect)) {
            sun->SetDownsample(Get("sun.downsample") > 0.5);
            sun->SetSunOnly(Get("sun.sunonly") > 0.5);
        } else if (auto* bloom = dynamic_cast<PostProcessingEffectBloom*>(effect)) {
            bloom->SetDownsample(Get("bloom.downsample") > 0.5);
            // Turns the item index back into an odd kernel size: item 0 gives 3 and item 4 gives
            // 11, the numbers shown in the popup.
            bloom->SetKernelSize(uint32_t(2 * Get("bloom.samplecount") + 3));
            bloom->SetBlurPasses(uint32_t(Get("bloom.blurpasses")));
        } else if (auto* conv = dynamic_cast<PostProcessingEffectConvolution*>(effect)) {
            // Popup items count from 0 but the effect's kinds are sent from 1, so the first item
            // becomes kind 1. The tonemapping method below is shifted in the same way.
            conv->SetKind(uint32_t(Get("conv.kind") + 1));
            conv->SetCombineMode(uint32_t(Get("conv.combine")));
            conv->SetGreyscale(Get("conv.grey") > 0.5);
        } else if (auto* tone = dynamic_cast<PostProcessingEffectTonemapping*>(effect)) {
            tone->SetMethod(int32_t(Get("tone.method") + 1));
        } else if (auto* ssao = dynamic_cast<PostProcessingEffectSSAO*>(effect)) {
            ssao->SetDownsample(Get("ssao.downsample") > 0.5);
            ssao->SetQuality(int32_t(Get("ssao.quality")));
        } else if (auto* dof = dynamic_cast<PostProcessingEffectDepthOfField*>(effect)) {
            dof->SetBlurForeground(Get("dof.foreground") > 0.5);
            dof->SetBlurSky(Get("dof.sky") > 0.5);
        }
    }
    // Comes last so that the rebuild finds the new mode, the enabled flags and the choices already
    // set.
    chain->RebuildChain();
}
