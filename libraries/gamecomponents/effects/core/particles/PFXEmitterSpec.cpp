/*
 * Turns a tag container into the settings of a particle effect. The base Init refuses, so a usable
 * kind supplies its own; the smoke Init reads single values first, then picks the mode from its
 * text, then builds the keyframes. That order matters: the mode decides how start times are
 * checked, whether periods count and whether rates are rescaled, and the first keyframe supplies
 * fallbacks for the later ones. A refusal can come after fields were written, so a spec whose Init
 * returned false may be half filled.
 */
#include "particles/PFXEmitterSpec.h"

#include <algorithm>
#include <cmath>

namespace pfxspec {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// An absent tag gives an empty vector, which the callers take as "keep the default", so a missing
// array is not an error here.
std::vector<float> Floats(const TagContainer& c, const char* name)
{
    std::vector<float> values;
    if (c.HasTag(Tag(name)))
        c.GetFloatArray(Tag(name), values);
    return values;
}

// Columns of one value per keyframe (or a single value for all).
bool CountFits(const std::vector<float>& values, size_t per, size_t keyframes)
{
    // With per 4 and 3 keyframes, up to 4 values are shared by the keyframes and 12 or more give
    // one set each; 5 to 11 are refused. Values past the needed number are accepted and not read.
    return values.size() <= per || values.size() >= per * keyframes;
}

} // namespace pfxspec

bool PFXEmitterSpec::Init(const TagContainer&, SpecReference asset)
{
    // The base has nothing to read from the asset, so it hands the reference back and refuses.
    asset.Release();
    return false;
}

// Init falls back on this when the texture it reads is null.
KUID PFXEmitterSmokeSpec::DefaultTexture()
{
    return KUID(-1, 6329, 127);
}

bool PFXEmitterSmokeSpec::Init(const TagContainer& c, SpecReference asset)
{
    using pfxspec::Floats;
    using pfxspec::Tag;
    // Released first, so the early returns below need no release of their own.
    asset.Release();
    attachment = c.GetString(Tag("attachment"));
    if (attachment.Length() == 0)
        return false;
    texture = c.GetAsKUID(Tag("texture"), KUID());
    if (texture.IsNull())
        texture = DefaultTexture();
    const Zel::PString faces = c.GetString(Tag("faces"));
    const std::string_view facesText(faces.TextOrEmpty());
    // Adds one face bit to the flags set at construction: "motion" gives 0x100 + 2 = 0x102. Any
    // other text, or none, means facing the camera.
    faceMode += facesText == "motion" ? kFaceMotion : facesText == "down" ? kFaceDown : kFaceCamera;
    maxRate = c.GetFloat(Tag("maxrate"), 20.0f);
    minRate = c.GetFloat(Tag("minrate"), 0.0f);
    chuffs = c.GetInt(Tag("chuffs-per-revolution"), 2);
    modeText = c.GetString(Tag("mode"));
    if (modeText.Length() == 0)
        modeText = Zel::PString("time");

    // Components come as 0 to 255 and are stored as 0 to 1. Three values leave out alpha, which
    // then counts as 255, so "255,128,0" gives about (1, 0.5, 0, 1). With fewer than three the
    // member's default stays.
    const std::vector<float> colours = Floats(c, "color");
    if (colours.size() >= 3)
        for (int i = 0; i < 4; ++i)
            colour[i] = std::clamp((i < 3 || colours.size() > 3 ? colours[size_t(i)] : 255.0f) / 255.0f, 0.0f, 1.0f);
    // As for the start colour, except that a missing alpha counts as 0, so particles fade out by
    // default.
    const std::vector<float> ends = Floats(c, "endcolor");
    if (ends.size() >= 3)
        for (int i = 0; i < 4; ++i)
            endColour[i] = std::clamp((i < 3 || ends.size() > 3 ? ends[size_t(i)] : 0.0f) / 255.0f, 0.0f, 1.0f);

    // Clears the member's upward default: a direction that is absent, not of three values or too
    // short ends as the zero vector.
    direction[0] = direction[1] = direction[2] = 0;
    const std::vector<float> dir = Floats(c, "direction");
    if (dir.size() == 3) {
        const float l2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
        // The squared length is compared, so vectors of length 0.1 or less are dropped before the
        // division. (0, 0, 2) has l2 = 4 and l = 2 and becomes (0, 0, 1).
        if (l2 > 0.01f) {
            const float l = std::sqrt(l2);
            for (int i = 0; i < 3; ++i)
                direction[i] = dir[size_t(i)] / l;
        }
    }
    // The meaning of the values depends on their number: one is vertical, two are vertical then
    // horizontal, three are x, y, z. In the last case x and y merge into one magnitude, so (3, 4,
    // -1) gives horizontal 5 and vertical -1.
    const std::vector<float> accel = Floats(c, "accel");
    if (accel.size() == 1) {
        accelVertical = accel[0];
    } else if (accel.size() == 2) {
        accelVertical = accel[0];
        accelHorizontal = std::fabs(accel[1]);
    } else if (accel.size() >= 3) {
        accelVertical = accel[2];
        accelHorizontal = std::sqrt(accel[0] * accel[0] + accel[1] * accel[1]);
    }
    // A single value sets the first two components and leaves the third at its default of 1.
    const std::vector<float> coneSize = Floats(c, "conesize");
    if (coneSize.size() == 1) {
        cone[0] = cone[1] = coneSize[0];
    } else if (coneSize.size() == 2) {
        cone[0] = coneSize[0], cone[1] = coneSize[1];
    } else if (coneSize.size() >= 3) {
        cone[0] = coneSize[0], cone[1] = coneSize[1], cone[2] = coneSize[2];
    }
    enabled = c.GetBool(Tag("enabled"), true);
    steamPhysics = c.GetBool(Tag("enable-steam-physics"), false);
    groundCollision = c.GetBool(Tag("ground-collision"), false);
    staticCollision = c.GetBool(Tag("collision-static"), false);
    dynamicCollision = c.GetBool(Tag("collision-dynamic"), false);

    // This views the text held by modeText, so modeText must not change while m is still compared
    // below.
    const std::string_view m(modeText.TextOrEmpty());
    // Shared by the time and variable modes; the others fix loop themselves and leave the delay
    // and amount at their defaults.
    const auto readLoops = [&] {
        loop = c.GetFloat(Tag("loop"), -1.0f);
        loopDelay = c.GetFloat(Tag("loopdelay"), 0.0f);
        loopAmount = c.GetFloat(Tag("loop-amount"), 0.0f);
    };
    scale = c.GetFloat(Tag("scale"), 1.0f);
    if (m == "time") {
        mode = kTime;
        shift = c.GetFloat(Tag("shift"), 0.0f);
        readLoops();
        interpolate = false;
    } else if (m == "timeofday") {
        mode = kTimeOfDay;
        shift = 0.5f;
        loop = 1.0f;
        interpolate = false;
    } else if (m == "anim" || m == "anim2" || m == "speed") {
        mode = m == "anim" ? kAnim : m == "anim2" ? kAnim2 : kSpeed;
        shift = c.GetFloat(Tag("shift"), 0.0f);
        loop = -1.0f;
        interpolate = m == "speed" ? true : m == "anim2" ? c.GetBool(Tag("interpolate"), false) : false;
        // In this mode the "loop" and "loopdelay" tags select puffs instead of looping, which is
        // why loop was fixed at -1 above.
        if (m == "anim2") {
            puffSelector = c.GetFloat(Tag("loop"), 1.0f);
            puffThreshold = c.GetFloat(Tag("loopdelay"), 0.5f);
        }
    } else {
        mode = kVariable; // the text names the variable that drives it
        shift = c.GetFloat(Tag("shift"), 0.0f);
        readLoops();
        interpolate = c.GetBool(Tag("interpolate"), true);
    }

    const std::vector<float> start = Floats(c, "start");
    if (start.size() > 1) {
        const bool cyclic = mode == kAnim || mode == kTimeOfDay || mode == kAnim2;
        for (size_t i = 0; i < start.size(); ++i) {
            // The comparisons are negated so that NaN fails them too. {0, 0.5, 0.5} is refused
            // because equal starts would leave a keyframe of no length, and 1.0 is refused in a
            // cyclic mode since the cycle ends there. A lone start skips these checks.
            if (!(start[i] >= 0.0f) || (i > 0 && !(start[i] > start[i - 1])) || (cyclic && !(start[i] < 1.0f)))
                return false;
        }
    }
    // Without any start there is still one keyframe, so keyframes[0] below exists.
    const size_t count = std::max<size_t>(start.size(), 1);
    const std::vector<float> period = Floats(c, "period"), rate = Floats(c, "rate"), velocity = Floats(c, "velocity"),
                             lifetime = Floats(c, "lifetime"), minSize = Floats(c, "minsize"),
                             maxSize = Floats(c, "maxsize"), mass = Floats(c, "mass"),
                             massScale = Floats(c, "mass-scale"), drag = Floats(c, "drag"),
                             spring = Floats(c, "spring"), dampening = Floats(c, "dampening"),
                             physicsDelay = Floats(c, "physics-delay");
    // These columns must fit the keyframe count. The physics columns, from mass to physics-delay,
    // are not checked: where one runs short, the first keyframe's value fills in.
    for (const std::vector<float>* column : {&period, &rate, &velocity, &lifetime, &minSize, &maxSize})
        if (!pfxspec::CountFits(*column, 1, count))
            return false;
    if (!pfxspec::CountFits(colours, 4, count) || !pfxspec::CountFits(ends, 4, count))
        return false;

    // The j-th value of a column of several, else keyframe 0's.
    const auto at = [](const std::vector<float>& column, size_t j, float first) {
        // A column of one value applies to the whole cycle. For drag {0.1, 0.2} and three
        // keyframes the results are 0.1, 0.2 and 0.1.
        return column.size() > 1 && j < column.size() ? column[j] : first;
    };
    keyframes.assign(count, PFXSmokeKeyframe());
    PFXSmokeKeyframe& k0 = keyframes[0];
    k0.start = start.empty() ? 0.0f : start[0];
    // Speed mode ignores the period column and keeps -1, the value that also stands for "not
    // given".
    k0.period = mode == kSpeed ? -1.0f : (period.empty() ? -1.0f : period[0]);
    k0.rate = rate.empty() ? 4.0f : rate[0];
    k0.velocity = velocity.empty() ? 1.0f : velocity[0];
    k0.lifetime = lifetime.empty() ? 3.0f : lifetime[0];
    // Corrected before the loop below, which uses this lifetime as the fallback for later
    // keyframes. The negated test also catches NaN.
    if (!(k0.lifetime > 0.0f))
        k0.lifetime = 1.0f;
    k0.minSize = minSize.empty() ? 0.0f : minSize[0];
    k0.maxSize = maxSize.empty() ? 3.0f : maxSize[0];
    std::copy(colour, colour + 4, k0.colour);
    std::copy(endColour, endColour + 4, k0.endColour);
    k0.mass = mass.empty() ? 1.0f : mass[0];
    k0.massScale = massScale.empty() ? 0.5f : massScale[0];
    k0.drag = drag.empty() ? 0.36f : drag[0];
    k0.spring = spring.empty() ? 0.17f : spring[0];
    k0.dampening = dampening.empty() ? 0.02f : dampening[0];
    k0.physicsDelay = physicsDelay.empty() ? 0.0f : physicsDelay[0];
    for (size_t j = 1; j < count; ++j) {
        PFXSmokeKeyframe& k = keyframes[j];
        k.start = start[j];
        k.period = mode == kSpeed ? -1.0f : at(period, j, k0.period);
        k.rate = at(rate, j, k0.rate);
        k.velocity = at(velocity, j, k0.velocity);
        k.lifetime = at(lifetime, j, k0.lifetime);
        if (!(k.lifetime > 0.0f))
            k.lifetime = 1.0f;
        k.minSize = at(minSize, j, k0.minSize);
        k.maxSize = at(maxSize, j, k0.maxSize);
        k.mass = at(mass, j, k0.mass);
        k.massScale = at(massScale, j, k0.massScale);
        k.drag = at(drag, j, k0.drag);
        k.spring = at(spring, j, k0.spring);
        k.dampening = at(dampening, j, k0.dampening);
        k.physicsDelay = at(physicsDelay, j, k0.physicsDelay);
        for (int i = 0; i < 4; ++i) {
            // Keyframe j owns values 4j to 4j + 3, so keyframe 1 needs at least 8 values in the
            // array. With fewer it takes the shared colour worked out above.
            k.colour[i] = colours.size() >= 4 * j + 4 ? colours[4 * j + size_t(i)] / 255.0f : colour[i];
            k.endColour[i] = ends.size() >= 4 * j + 4 ? ends[4 * j + size_t(i)] / 255.0f : endColour[i];
        }
    }
    // The animation modes turn a rate per keyframe into a rate per unit of the cycle. Starts 0 and
    // 0.25 without periods give the first keyframe a span of 0.25, so a rate of 4 becomes 16; the
    // last keyframe counts as span 1. This needs its own pass after the fallbacks are filled in,
    // or later keyframes would inherit an already divided rate.
    if (mode == kAnim || mode == kAnim2) {
        for (size_t j = 0; j < count; ++j) {
            PFXSmokeKeyframe& k = keyframes[j];
            float span = k.period > 0.0f ? k.period : (j + 1 < count ? keyframes[j + 1].start - k.start : 1.0f);
            if (!(span > 0.0f))
                span = 1.0f;
            k.rate /= span;
        }
    }
    // Negative values are raised to 0.
    inheritVelocity = std::max(c.GetFloat(Tag("inherit-velocity"), 0.0f), 0.0f);
    return true;
}
