/*
 * Builds sound scripts from short text, binds them to an object with a hand-set clock, and checks
 * what plays. Text goes through a one-tag-a-line form into a tag container, which the script reads
 * into entries. The object then starts or stops one sound per entry, by value or by trigger name.
 * Time moves only when a test sets it, so delays are checked exactly and without waiting. The
 * scripts' sound files are never written, as the checks look at the sounds' settings and not at
 * their samples.
 */
#include "SoundManagerOpenAL.h"
#include "SoundScriptObject.h"
#include "SoundTestSupport.h"
#include "renderables/W2AttachmentPoint.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>
#include <string>

namespace {

// The compact form "tag value tag { ... }" written one tag a line, as the
// text form of a configuration has it (values hold no spaces).
std::string Lines(const std::string& compact)
{
    std::istringstream in(compact);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    std::string out;
    // A token before "{" is a block name and stands alone; other tokens go in pairs, so "distance
    // 7 }" gives "distance 7" and then "}". Each tag needs a value, or it would take the closing
    // brace as one.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "{" || tokens[i] == "}") {
            out += tokens[i] + "\n";
        } else if (i + 1 < tokens.size() && tokens[i + 1] == "{") {
            out += tokens[i] + "\n";
        } else if (i + 1 < tokens.size()) {
            out += tokens[i] + " " + tokens[i + 1] + "\n";
            ++i;
        }
    }
    return out;
}

TagContainer ScriptConfig(const std::string& compact)
{
    const std::string text = Lines(compact);
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

class Owner : public SoundScriptOwner
{
public:
    W2AttachmentPoint* GetAttachmentPoint() override { return &own; }
    W2AttachmentPoint* FindAttachmentPoint(const char* name) override
    {
        // The name is noted before the lookup, so names that find no point are recorded too.
        asked.insert(name);
        return std::string(name) == "a.horn" ? &horn : nullptr;
    }
    W2AttachmentPoint own;
    W2AttachmentPoint horn;
    std::set<std::string> asked;
};

// A script of the entries' text, in an asset of the given build.
struct Script
{
    explicit Script(const std::string& entries, float build = 3.5f)
    {
        script.Init(SpecReference(), folder.Accessor(), "sound");
        // The temporary configuration lives to the end of this whole statement, so the block taken
        // from it stays valid while the script reads it.
        script.ReadScript(ScriptConfig("soundscript {\n" + entries + "\n}\n").GetSoup(TagContainer::MakeTagName("soundscript")),
                          build);
    }
    // Declared before the script, so that the folder is destroyed after it.
    soundtest::AssetFolder folder;
    SoundScript script;
};

// Binds a script to a manager and an object. The manager's clock captures this, so a Player must
// stay where it was built, and the Script has to outlive it.
struct Player
{
    explicit Player(const Script& script, bool withOwner = true)
        : manager([this] { return now; })
    {
        object.Init(&manager, nullptr, 2, withOwner ? &owner : nullptr, &script.script);
    }
    SoundManagerSoundOpenAL* Sound(size_t entry) const
    {
        // Null while the entry has no sound; at() throws for an index past the last entry.
        return static_cast<SoundManagerSoundOpenAL*>(object.GetStates().at(entry).sound.Get());
    }
    std::string File(size_t entry) const
    {
        const SoundManager::Sound* sound = Sound(entry);
        // The part of the sample's key after its last slash, or an empty text if there is no sound
        // or no sample.
        const char* key = sound && sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().Text() : "";
        const char* slash = std::strrchr(key, '/');
        return slash ? slash + 1 : key;
    }
    double now = 100.0;
    SoundManager manager;
    Owner owner;
    // Last member, so it is destroyed first, while the manager and the owner still exist.
    SoundScriptObject object;
};

} // namespace

TEST(SoundScript, EntriesReadTheirTagsAndDefaults)
{
    Script s("one { trigger \"horn\" repeat-delay 10 attachment \"a.horn\" distance 10,200 priority 4 volume 0.5\n"
             "      nostartdelay 1 sound { 0 \"a.wav\" 1 \"b.wav\" 2 \"c.wav\" } }\n"
             "two { ambient 0.5 value-range 0.2,0.6 repeat-delay 2,5 sound { x \"loop.wav\" } }\n"
             "three { distance 7 }\n");
    const auto& e = s.script.GetEntries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_STREQ(e[0].trigger.Text(), "horn");
    EXPECT_EQ(e[0].repeatDelayMin, 10.0f);
    // A single number sets both ends of the delay, where "2,5" sets them apart.
    EXPECT_EQ(e[0].repeatDelayMax, 10.0f);
    EXPECT_STREQ(e[0].attachment.Text(), "a.horn");
    EXPECT_EQ(e[0].distanceReference, 10.0f);
    EXPECT_EQ(e[0].distanceMaximum, 200.0f);
    EXPECT_EQ(e[0].priority, 4);
    EXPECT_EQ(e[0].volume, 0.5f);
    EXPECT_TRUE(e[0].noStartDelay);
    EXPECT_TRUE(e[0].positioned);
    ASSERT_EQ(e[0].sounds.size(), 3u);
    EXPECT_STREQ(e[0].sounds[2].Text(), "c.wav");
    EXPECT_FALSE(e[1].positioned) << "ambient 0.5 is not 0";
    EXPECT_EQ(e[1].valueLow, 0.2f);
    EXPECT_EQ(e[1].valueHigh, 0.6f);
    EXPECT_EQ(e[1].repeatDelayMax, 5.0f);
    EXPECT_EQ(e[2].distanceReference, 50.0f) << "fewer than two values";
    EXPECT_EQ(e[2].distanceMaximum, 150.0f);
    EXPECT_EQ(e[2].repeatDelayMax, 0.0f);
    EXPECT_TRUE(e[2].sounds.empty()) << "kept, with a warning";

    // Before build 2.50 the files are the tag names.
    Script old("one { sound { 0 \"horn.wav\" } }", 2.4f);
    EXPECT_STREQ(old.script.GetEntries()[0].sounds[0].Text(), "0");
    Script newer("one { sound { 0 \"horn.wav\" } }", 2.5f);
    // Build 2.50 itself already takes the file from the value.
    EXPECT_STREQ(newer.script.GetEntries()[0].sounds[0].Text(), "horn.wav");
}

TEST(SoundScript, ContinuousEntriesFollowTheValueRange)
{
    Script s("run { value-range 0.2,0.6 volume 0.8 sound { 0 \"run.wav\" } }");
    Player p(s);
    p.object.SetValue(0.4f);
    ASSERT_NE(p.Sound(0), nullptr);
    // The value's place in the range scales the volume: (0.4 - 0.2) / (0.6 - 0.2) = 0.5, times the
    // entry's 0.8.
    EXPECT_FLOAT_EQ(p.Sound(0)->GetVolume(), 0.5f * 0.8f);
    EXPECT_TRUE(p.Sound(0)->IsLooping()) << "no repeat delay: loops";
    EXPECT_EQ(p.Sound(0)->GetCategory(), 2);
    EXPECT_EQ(p.File(0), "run.wav");
    p.object.SetValue(0.9f);
    // Above the range the share stays at 1, so only the entry's 0.8 is left.
    EXPECT_FLOAT_EQ(p.Sound(0)->GetVolume(), 0.8f);
    auto* playing = p.Sound(0);
    // A share of its own keeps the sound alive for the last check, after the object has let go of
    // it.
    SoundHandle<SoundManager::Sound> keep = SoundHandle<SoundManager::Sound>::Share(playing);
    // The low end counts as outside: the share is 0, so the entry drops its sound and the sound
    // starts to fade out.
    p.object.SetValue(0.2f);
    EXPECT_EQ(p.Sound(0), nullptr);
    EXPECT_EQ(static_cast<SoundManagerSoundOpenAL*>(keep.Get())->GetFadeOutRemaining(), 500);
}

TEST(SoundScript, TriggersPlayAndStopExactlyByName)
{
    Script s("horn { trigger \"horn\" repeat-delay 10 attachment \"a.horn\" sound { 0 \"a.wav\" 1 \"b.wav\" 2 \"c.wav\" } }\n"
             "bell { trigger \"bell\" ambient 1 sound { 0 \"bell.wav\" } }\n");
    Player p(s);
    EXPECT_FALSE(p.object.TriggerEvent(Zel::PString("HORN"))) << "case matters";
    EXPECT_TRUE(p.object.TriggerEvent(Zel::PString("horn")));
    ASSERT_NE(p.Sound(0), nullptr);
    EXPECT_FALSE(p.Sound(0)->IsLooping());
    // The entry gives no distance, so this is the default.
    EXPECT_FLOAT_EQ(p.Sound(0)->GetReferenceDistance(), 50.0f);
    EXPECT_TRUE(p.owner.asked.count("a.horn"));
    EXPECT_GE(p.Sound(0)->GetStartDelay(), 0);
    // Without nostartdelay the start is put off by an amount from 0 up to, but not including,
    // 4000.
    EXPECT_LT(p.Sound(0)->GetStartDelay(), 4000);
    EXPECT_TRUE(p.Sound(0)->IsPositioned());
    std::set<Zel::PString> active;
    p.object.CollectActiveTriggers(active);
    EXPECT_EQ(active.size(), 1u);
    EXPECT_TRUE(p.object.TriggerEvent(Zel::PString("bell")));
    EXPECT_FALSE(p.Sound(1)->IsPositioned()) << "ambient";
    // A leading slash stops the entry of that name. The call returns true as an entry matches,
    // while "/whistle" matches none.
    EXPECT_TRUE(p.object.TriggerEvent(Zel::PString("/horn")));
    EXPECT_EQ(p.Sound(0), nullptr);
    EXPECT_FALSE(p.object.TriggerEvent(Zel::PString("/whistle")));

    // Three files: every one of them is chosen in time.
    std::set<std::string> chosen;
    for (int i = 0; i < 200 && chosen.size() < 3; ++i) {
        p.object.TriggerEvent(Zel::PString("/horn"));
        // Twenty seconds is past the repeat delay of 10, so the next trigger is not held back by
        // it.
        p.now += 20;
        p.object.TriggerEvent(Zel::PString("horn"));
        chosen.insert(p.File(0));
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"a.wav", "b.wav", "c.wav"}));
    // Never given a script, so a trigger finds nothing to play.
    SoundScriptObject unbound;
    EXPECT_FALSE(unbound.TriggerEvent(Zel::PString("horn")));
}

TEST(SoundScript, AStoppedSoundRepeatsAfterItsDelayCountedFromTheStop)
{
    Script s("tick { repeat-delay 10 sound { 0 \"missing.wav\" } }");
    Player p(s, false);
    p.manager.Suspend();
    p.manager.Start();
    p.object.SetValue(1.0f);
    SoundManagerSoundOpenAL* first = p.Sound(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsPositioned()) << "no owner: unpositioned";
    p.manager.Update();
    first->Update(100); // the file is missing: the sound stops at its first step
    EXPECT_FALSE(first->IsPlaying());
    p.now = 200.0;
    // The object lets go of the sound here, so the pointer in first must not be used any more.
    p.manager.Update(); // reported stopped: the delay runs from now
    EXPECT_EQ(p.Sound(0), nullptr);
    // 200 + 10; counted from the start at 100 it would be 110.
    EXPECT_DOUBLE_EQ(p.object.GetStates()[0].nextTime, 210.0);
    // The owner's time update each frame, at the value last stored.
    p.now = 205.0;
    p.object.Update();
    EXPECT_EQ(p.Sound(0), nullptr) << "still waiting";
    p.now = 210.0;
    // The delay is over at exactly 210, not only after it.
    p.object.Update();
    EXPECT_NE(p.Sound(0), nullptr) << "tried again";
    p.object.Clear();
    EXPECT_FALSE(p.object.IsBound());
}
