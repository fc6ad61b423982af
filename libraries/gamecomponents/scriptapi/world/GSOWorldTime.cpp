/*
 * Gives scripts the world's clock, calendar, season and weather, and plays sound files out of
 * installed assets. Each native reads its arguments from the script stack and asks m_host afresh
 * for the environment or the sounds, which may be null: getters then push zero and setters return
 * without a change. The setters ask Allowed() before they read an argument. The environment holds
 * rain and snow as ramps of a level and a rate, so the type and changeability numbers that scripts
 * use are converted both ways, and the thresholds in the getters must stay in step with kWeather
 * and ChangeRate.
 */
#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "time/TTimeDate.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldEnvironment.h"
#include "world/GSOWorldHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

using GSRuntime::GSStack;

namespace GSOWorldTimeLocal {

// Game seconds per real second, by the scripts' index.
constexpr float kTimeRates[] = {1, 2, 4, 8, 16, 32, 60, 120, 240, 360, 480, 720, 960, 1200, 1440};

struct WeatherLevels
{
    float rain;
    float snow;
};

// Indexed by the weather type a script passes. Each level falls inside the band that
// NativeGetWeatherType maps back to the same index: rain 0.3 lies between 0.25 and 0.45 and reads
// as 2, snow 0.5 lies between 0.3 and 0.7 and reads as 6. Type 0 has a trace of rain rather than
// none, so the test for a level above zero in NativeSetWeather still lets its rate through.
constexpr WeatherLevels kWeather[] = {{0.0001f, 0}, {0.2f, 0}, {0.3f, 0}, {0.6f, 0},
                                      {1.0f, 0},    {0, 0.1f}, {0, 0.5f}, {0, 1.0f}};

// NativeGetWeatherChangeability multiplies this rate by 300 and compares it with 1 and 5: 1/180
// gives about 1.67 and reads as 1, 1/30 gives 10 and reads as 2. Any other changeability gives
// rate 0, which reads as 0.
float ChangeRate(int32_t changeability)
{
    switch (changeability) {
    case 1:
        return 1.0f / 180.0f;
    case 2:
        return 1.0f / 30.0f;
    default:
        return 0.0f;
    }
}

// Callers return this call's result, so no later step of theirs runs after a failed check.
void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

bool IsLeap(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A date the calendar has: years up to 90 stand for 2000 and later, years
// from 91 to 1899 have no time value, and the year field holds 12 bits.
bool IsValidDate(int32_t year, int32_t month, int32_t day)
{
    // The month has to be in range here before it indexes kDays below.
    if (year < 0 || (year > 90 && year < 1900) || year > 0xFFF || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The widened year serves the leap test alone: 24 counts as 2024, so 29 February passes, while
    // 1900 divides by 100 but not by 400 and gets 28 days.
    const int32_t full = year <= 90 ? 2000 + year : year;
    const int32_t length = kDays[month - 1] + (month == 2 && IsLeap(full) ? 1 : 0);
    return day <= length;
}

// The environment keeps its date as one time value; the year, month and day getters each unpack it
// here, the reverse of DateToTime64 in NativeSetGameDate.
TTimeDate DateOf(const GSOWorldEnvironment& environment)
{
    TTimeDate date;
    date.SetDateFromTime64(environment.GetDate());
    return date;
}

// The name as a path inside the asset's folder: leading slashes dropped,
// back slashes made forward, lower case. Names that would leave the folder
// (a ".." component or a drive) are refused: scripts come with downloaded
// content.
bool CanonicalAssetPath(const char* name, std::string& out)
{
    // The whole converted name is left in out even when the result is false. As an example,
    // "//Sounds\Horn.wav" becomes "sounds/horn.wav".
    out.clear();
    while (*name == '/' || *name == '\\')
        ++name;
    // The cast matters because tolower is undefined for a negative char, which a byte above 127
    // can be.
    for (const char* c = name; *c; ++c)
        out += *c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(*c)));
    if (out.empty() || out.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Looks at whole components, so "a/../b" is refused while "a..b" passes. The min turns a
    // missing slash into the end of the string; start then steps past the size and the loop ends.
    while (start <= out.size()) {
        const size_t end = std::min(out.find('/', start), out.size());
        if (out.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace GSOWorldTimeLocal

void GSOWorld::NativeGetGameTime(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    stack->PushFloat(environment ? environment->GetTimeOfDay() : 0.0f);
}

// Wraps a finite time into the range from 0 up to but not including 1: 1.25 is stored as 0.25 and
// -0.25 as 0.75. Infinity and NaN have no usable fraction and change nothing.
void GSOWorld::NativeSetGameTime(GSStack* stack)
{
    GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!Allowed() || !environment)
        return;
    const float time = GSRuntime::GSNativeArgFloat(stack, 1);
    if (!std::isfinite(time))
        return;
    // A fraction of a day: negative times count back from midnight.
    float fraction = time - std::floor(time);
    // A tiny negative time such as -1e-9 rounds to exactly 1.0 in the subtraction above. That is
    // midnight again, so it becomes 0.
    if (fraction >= 1.0f)
        fraction = 0.0f;
    environment->SetTimeOfDay(fraction);
}

void GSOWorld::NativeGetGameYear(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    stack->PushInt(environment ? int32_t(GSOWorldTimeLocal::DateOf(*environment).Year()) : 0);
}

void GSOWorld::NativeGetGameMonth(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    stack->PushInt(environment ? int32_t(GSOWorldTimeLocal::DateOf(*environment).Month()) : 0);
}

void GSOWorld::NativeGetGameDate(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    stack->PushInt(environment ? int32_t(GSOWorldTimeLocal::DateOf(*environment).Day()) : 0);
}

void GSOWorld::NativeGetGameSeason(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    stack->PushFloat(environment ? environment->GetSeason() : 0.0f);
}

void GSOWorld::NativeSetGameDate(GSStack* stack)
{
    GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!Allowed() || !environment)
        return;
    const int32_t year = GSRuntime::GSNativeArgInt(stack, 1);
    const int32_t month = GSRuntime::GSNativeArgInt(stack, 2);
    const int32_t day = GSRuntime::GSNativeArgInt(stack, 3);
    // A month or day out of range would roll into another date.
    if (!GSOWorldTimeLocal::IsValidDate(year, month, day))
        return GSOWorldTimeLocal::Raise("World.SetGameDate> invalid date");
    // The casts cannot wrap, since IsValidDate has refused negative values. A short year is handed
    // on as given: 24 goes to SetDate as 24.
    TTimeDate date;
    date.SetDate(uint32_t(year), uint32_t(month), uint32_t(day));
    environment->SetDate(date.DateToTime64());
}

// The argument picks a rate in game seconds per real second, and dividing by the 86400 seconds of
// a day gives days per real second. Index 6 is 60, so 1/1440, a game day in 24 real minutes. An
// index outside the table is ignored without an error.
void GSOWorld::NativeSetGameTimeRate(GSStack* stack)
{
    GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!Allowed() || !environment || m_host.IsEditorModuleRunning())
        return;
    // A negative index turns into a huge unsigned value, so the one comparison below refuses both
    // ends of the range.
    const uint32_t index = uint32_t(GSRuntime::GSNativeArgInt(stack, 1));
    if (index < std::size(GSOWorldTimeLocal::kTimeRates))
        environment->SetTimeRate(GSOWorldTimeLocal::kTimeRates[index] / 86400.0f);
}

void GSOWorld::NativeGetWeatherType(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!environment)
        return stack->PushInt(0);
    const GSOWorldEnvironment::Ramp rain = environment->GetRain();
    const GSOWorldEnvironment::Ramp snow = environment->GetSnow();
    int32_t type = 0;
    // Snow is tested first and decides the type when both ramps are active. A ramp at level 0 with
    // a positive rate already counts, so snow that is just starting reads as 5. Rain at 0.1 or
    // less reads as 0, which takes in the trace set for type 0.
    if (snow.level > 0 || snow.rate > 0)
        type = snow.level < 0.3f ? 5 : snow.level < 0.7f ? 6 : 7;
    else if (rain.level > 0 || rain.rate > 0)
        type = rain.level > 0.7f ? 4 : rain.level > 0.45f ? 3 : rain.level > 0.25f ? 2 : rain.level > 0.1f ? 1 : 0;
    stack->PushInt(type);
}

void GSOWorld::NativeGetWeatherChangeability(GSStack* stack)
{
    const GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!environment)
        return stack->PushInt(0);
    const GSOWorldEnvironment::Ramp rain = environment->GetRain();
    const float x = 300.0f * (rain.level > 0 ? rain.rate : environment->GetSnow().rate);
    stack->PushInt(x > 5 ? 2 : x > 1 ? 1 : 0);
}

void GSOWorld::NativeSetWeather(GSStack* stack)
{
    GSOWorldEnvironment* environment = m_host.GetEnvironment();
    if (!Allowed() || !environment)
        return;
    const int32_t type = GSRuntime::GSNativeArgInt(stack, 1);
    const float rate = GSOWorldTimeLocal::ChangeRate(GSRuntime::GSNativeArgInt(stack, 2));
    // A type outside the table gives both levels 0, and with them both rates.
    const GSOWorldTimeLocal::WeatherLevels levels = type >= 0 && size_t(type) < std::size(GSOWorldTimeLocal::kWeather)
                                                        ? GSOWorldTimeLocal::kWeather[type]
                                                        : GSOWorldTimeLocal::WeatherLevels{0, 0};
    // A rate goes along only with a level above zero. Type 6 with changeability 2 sends rain as 0
    // and 0, snow as 0.5 and 1/30; a rate on the idle ramp would make the getters count it as
    // active.
    environment->SetWeather({levels.rain, levels.rain > 0 ? rate : 0.0f}, {levels.snow, levels.snow > 0 ? rate : 0.0f});
}

// Fills in a Sound step by step and hands it to Play once the asset, the target and the file have
// passed their checks. The target is optional; without one, the attachment and reference distance
// are left as Sound sets them up. The float result is pushed only when Play reports success.
void GSOWorld::NativePlaySound(GSStack* stack)
{
    GSNativeArgs args(stack);
    GSOAsset* asset = nullptr;
    Zel::PString name;
    GSRuntime::GSGameObject* target = nullptr;
    Zel::PString point;
    if (!args.GetObject(1, asset, false) || !args.GetString(2, name, false) || !args.GetObject(6, target, true) ||
        !args.GetString(7, point, true))
        return;
    GSOWorldSounds* sounds = m_host.GetSounds();
    if (!sounds)
        return;
    if (!sounds->IsInstalled(asset->GetKUID()))
        return GSOWorldTimeLocal::Raise("Interface.PlaySound> asset not installed");
    GSOWorldSounds::Sound sound;
    sound.asset = asset->GetKUID();
    if (target) {
        // A target that is no mesh object is a script error, while a map object that lacks a mesh
        // ends the call silently.
        switch (sounds->ClassifyTarget(*target)) {
        case GSOWorldSounds::TargetKind::NotMesh:
            return GSOWorldTimeLocal::Raise("World.NativePlaySound> Target object is not a mesh object");
        case GSOWorldSounds::TargetKind::MapObjectWithoutMesh:
            return;
        case GSOWorldSounds::TargetKind::Mesh:
            break;
        }
        const char* wanted = point.TextOrEmpty();
        // A point that is not found is only logged: the sound goes on with its target but no
        // attachment.
        if (*wanted && sounds->HasAttachmentPoint(*target, wanted))
            sound.attachment = wanted;
        else
            GSLog("World.NativePlaySound> Cannot find attachment point '%s' in asset '%s'.", wanted,
                  sounds->DescribeTarget(*target).c_str());
        sound.target = target;
        const float distance = GSRuntime::GSNativeArgFloat(stack, 4);
        // Keeps the distance finite and at least 1: 0.2, -5 and infinity all give 1.
        sound.referenceDistance = std::isfinite(distance) ? std::max(distance, 1.0f) : 1.0f;
    }
    // A refused name and a missing file share one error, whose text can quote the path in both
    // cases because it is filled in before the name is judged.
    const bool inFolder = GSOWorldTimeLocal::CanonicalAssetPath(name.TextOrEmpty(), sound.path);
    if (!inFolder || !sounds->HasFile(sound.asset, sound.path)) {
        const std::string text =
            "World.PlaySound> Unable to play specified sound file. (Missing file or bad sound format.)\n\"" +
            sound.path + "\"";
        return GSOWorldTimeLocal::Raise(text.c_str());
    }
    sound.volume = std::clamp(GSRuntime::GSNativeArgFloat(stack, 3), 0.0f, 1.0f);
    // Infinite volumes are 0 or 1 after the clamp. NaN fails both of the clamp's comparisons and
    // comes through it, so it is silenced here.
    if (!std::isfinite(sound.volume))
        sound.volume = 0.0f;
    if (sounds->Play(sound))
        stack->PushFloat(10.0f);
}
