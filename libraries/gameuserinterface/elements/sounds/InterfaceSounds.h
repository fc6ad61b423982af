#pragma once

#include "memory/CXAutoReference.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

class HolvarAssetAccessor;

// What the interface sounds need of the sound manager: a sound, its sample
// from an asset's files, looping, fade-in and play. A started sound plays to
// its end after its last reference goes.
class UISoundSample
{
public:
    virtual ~UISoundSample() = default;
};

class UISound
{
public:
    virtual ~UISound() = default;
    virtual void SetSample(const std::shared_ptr<UISoundSample>& sample) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual void SetFadeIn(int32_t milliseconds) = 0;
    virtual void Play() = 0;
};

class UISoundManager
{
public:
    virtual ~UISoundManager() = default;
    // Null when no sound can be made; tagged with the caller's source place.
    virtual std::shared_ptr<UISound> CreateSound(bool positional, const char* sourceFile, int32_t line) = 0;
    virtual std::shared_ptr<UISoundSample> GetSample(HolvarAssetAccessor* accessor, const CXString& path) = 0;
};

// The world object that provides the sound manager.
class UISoundOwner
{
public:
    virtual ~UISoundOwner() = default;
    virtual UISoundManager* GetSoundManager() = 0;
};

// Maps interface events to short sounds. A configuration lists, a line each,
// a context (an element id's four characters, a cab control's name, or "*"),
// an event name (or "*") and a sound file beside the configuration; the first
// line that matches plays. Configurations are content: lines are bounded and a
// malformed line is logged and skipped. Used from the interface thread.
class InterfaceSounds
{
public:
    // Larger files are not read: a sound list is a few lines.
    static constexpr uint64_t kMaxFileBytes = 256 * 1024;
    static constexpr uint32_t kMaxLineBytes = 1024;

    struct Entry
    {
        Zel::PString context;
        Zel::PString event;
        CXString path;
    };

    InterfaceSounds();
    ~InterfaceSounds();
    InterfaceSounds(const InterfaceSounds&) = delete;
    InterfaceSounds& operator=(const InterfaceSounds&) = delete;

    // Appends the file's entries (a second configuration adds to the first).
    void OpenConfig(UISoundOwner* owner, HolvarAssetAccessor* accessor, const CXString& path);
    // The started sound, or null when nothing matched or nothing could be made.
    std::shared_ptr<UISound> Play(const Zel::PString& event, const Zel::PString& context, bool looping, bool fade,
                                  int32_t fadeMilliseconds);
    // The context is the code's four bytes, most significant first (a zero byte ends it).
    std::shared_ptr<UISound> PlayByCode(const Zel::PString& event, uint32_t contextCode, bool looping, bool fade,
                                        int32_t fadeMilliseconds);
    void Clear();

    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    void AddLine(const std::string& line, const CXString& folder);

    UISoundOwner* m_owner = nullptr;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::vector<Entry> m_entries;
};
