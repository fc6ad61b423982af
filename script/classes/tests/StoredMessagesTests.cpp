/*
 * Checks how messages for absent assets are kept: the bytes they are written as, how they are
 * matched to an asset, and the cache file that carries them over. The plain tests build lists with
 * Stored, pass them through Bytes and ReadInto, and compare them as the text Describe makes. The
 * fixture tests share one process-wide list, GSOnlineEndpoint::StoredMessages(), and hold
 * GSOOnlineAccess::Lock() when they read or clear it directly. The last test covers a different
 * store, AssetDataStore, reached through a script class.
 */
#include "ClassesTestSupport.h"

#include "online/GSOOnlineAccess.h"
#include "online/GSOnlineStoredMessages.h"
#include "startup/GSScriptClasses.h"

#include "context/HolvarScriptContext.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetDataStore.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "router/GSRouter.h"
#include "values/GSObject.h"
#include "values/GSString.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <algorithm>
#include <cstring>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";
const std::string kFixtures = VOSK_CLASSES_FIXTURES;

// The sender becomes the text and the colour becomes the one tag of a new soup. Describe prints
// these same fields, so a field added here must be added there too, or its loss in a round trip
// could go unnoticed.
GSOnlineStoredMessage Stored(const KUID& target, const char* sender, const char* colour, uint32_t version, uint8_t flag)
{
    GSOnlineStoredMessage message;
    message.target = target;
    message.text = Zel::PString(sender);
    message.soup = TagContainer::MakeNew();
    message.soup.SetString(Zel::PString("colour"), Zel::PString(colour));
    message.version = version;
    message.flag = flag;
    return message;
}

std::vector<uint8_t> Bytes(const GSOnlineStoredMessages& messages)
{
    CXStreamDynamicBuffer out;
    messages.Write(out);
    // The stream is local, so its buffer is copied into a vector before the function returns.
    const auto* data = static_cast<const uint8_t*>(out.GetData());
    return std::vector<uint8_t>(data, data + out.GetSize());
}

// The vector is this call's own copy, so the buffer attached to the stream stays in place until
// Read has finished, even when the caller passed a temporary.
GSOnlineStoredMessages::ReadResult ReadInto(GSOnlineStoredMessages& messages, std::vector<uint8_t> bytes)
{
    CXStreamStaticBuffer in;
    in.Attach(bytes.data(), bytes.size(), bytes.size());
    return messages.Read(in);
}

// Messages appear in list order as target, text, colour, version and flag, closed by a semicolon.
// An empty text leaves two spaces in a row, as in "<kuid2:-3:77:0>  blue 0 0;", so missing text
// still shows in a comparison.
std::string Describe(const GSOnlineStoredMessages& messages)
{
    std::string text;
    for (const GSOnlineStoredMessage& m : messages.Messages())
        text += std::string(m.target.ToString().Text()) + " " + m.text.TextOrEmpty() + " " +
                m.soup.GetString(Zel::PString("colour")).TextOrEmpty() + " " + std::to_string(m.version) + " " +
                std::to_string(m.flag) + ";";
    return text;
}

TEST(StoredMessages, TheFileFormRoundTripsByteForByte)
{
    GSOnlineStoredMessages messages;
    messages.Add(Stored(KUID(300, 5, 1), "alice", "red", 1, 1));
    // The second message holds the edge values: a negative first id, version 0, an empty text and
    // a zero flag.
    messages.Add(Stored(KUID(-3, 77, 0), "", "blue", 0, 0));
    const std::vector<uint8_t> bytes = Bytes(messages);
    // Format 1, two messages, then the first target: content id, packed word.
    ASSERT_GE(bytes.size(), 16u);
    const uint8_t head[] = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 0x2C, 0x01, 0x00, 0x02};
    // The size had to be asserted first, since begin() + 16 on a shorter vector is undefined
    // behaviour.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), std::vector<uint8_t>(head, head + 16));

    GSOnlineStoredMessages read;
    ASSERT_EQ(ReadInto(read, bytes), GSOnlineStoredMessages::ReadResult::Read);
    EXPECT_EQ(Describe(read), "<kuid2:300:5:1> alice red 1 1;<kuid2:-3:77:0>  blue 0 0;");
    // Writing the list again also catches a difference that Describe does not print.
    EXPECT_EQ(Bytes(read), bytes);

    // A list without messages is a valid input: it gives Read with a count of 0, not Damaged.
    GSOnlineStoredMessages empty;
    GSOnlineStoredMessages none;
    ASSERT_EQ(ReadInto(none, Bytes(empty)), GSOnlineStoredMessages::ReadResult::Read);
    EXPECT_EQ(none.Count(), 0u);
}

TEST(StoredMessages, ABrokenFileIsRefusedAndChangesNothing)
{
    GSOnlineStoredMessages written;
    written.Add(Stored(KUID(300, 5, 1), "alice", "red", 1, 1));
    written.Add(Stored(KUID(300, 6, 0), "bob", "green", 1, 0));
    const std::vector<uint8_t> good = Bytes(written);

    // This list starts with a message of its own, so a refused read that cleared the list, or
    // added the messages it managed to decode, would change the description.
    GSOnlineStoredMessages kept;
    kept.Add(Stored(KUID(1, 2, 0), "kept", "grey", 1, 0));
    const std::string before = Describe(kept);

    // Every cut of the file is refused.
    for (size_t length = 0; length < good.size(); ++length) {
        // Length 0 is among the cuts, so no bytes at all is Damaged and not an empty list. A cut
        // inside the format number is Damaged as well, not OtherFormat.
        EXPECT_EQ(ReadInto(kept, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(length))),
                  GSOnlineStoredMessages::ReadResult::Damaged)
            << "cut at " << length;
        EXPECT_EQ(Describe(kept), before);
    }
    struct Case
    {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        GSOnlineStoredMessages::ReadResult result;
    };
    // The offsets follow the layout of good: format at 0, count at 4, first target at 8, text
    // length at 16. Offset 26 holds only while the first text is "alice"; a text of another length
    // moves the container and this case must move with it.
    const Case cases[] = {
        {"format 2", 0, {2, 0, 0, 0}, GSOnlineStoredMessages::ReadResult::OtherFormat},
        {"a count beyond the bytes", 4, {0xFF, 0xFF, 0xFF, 0x7F}, GSOnlineStoredMessages::ReadResult::Damaged},
        {"one message too many", 4, {3, 0, 0, 0}, GSOnlineStoredMessages::ReadResult::Damaged},
        {"a text length beyond the file", 16, {0xF0, 0xFF, 0x00, 0x00}, GSOnlineStoredMessages::ReadResult::Damaged},
        {"no container", 26, {'X', 'C', 'S', '$'}, GSOnlineStoredMessages::ReadResult::Damaged},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy of good in place, so the length stays the same and one
        // field alone is wrong.
        std::vector<uint8_t> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.offset));
        EXPECT_EQ(ReadInto(kept, bytes), c.result) << c.what;
        EXPECT_EQ(Describe(kept), before) << c.what;
    }
    // The messages must use up the input exactly: one byte left over after the last one is enough
    // for a refusal.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(ReadInto(kept, trailing), GSOnlineStoredMessages::ReadResult::Damaged);
    EXPECT_EQ(Describe(kept), before);
}

TEST(StoredMessages, MessagesAreTakenForAnyVersionOfTheAssetInOrder)
{
    GSOnlineStoredMessages messages;
    messages.Add(Stored(KUID(300, 5, 1), "a", "1", 1, 0));
    messages.Add(Stored(KUID(300, 6, 0), "b", "2", 1, 0));
    messages.Add(Stored(KUID(300, 5, 3), "c", "3", 0, 1));
    // Version 2 was never stored, yet the messages for versions 1 and 3 match. They leave the list
    // in the order they were added, and the one for content id 6 stays.
    const std::vector<GSOnlineStoredMessage> taken = messages.TakeFor(KUID(300, 5, 2));
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_STREQ(taken[0].text.TextOrEmpty(), "a");
    EXPECT_STREQ(taken[1].text.TextOrEmpty(), "c");
    EXPECT_EQ(Describe(messages), "<kuid:300:6> b 2 1 0;");
    // Version 0 is a plain message; the flag is the sender's modified copy.
    const auto plain = GSOnlineStoredMessages::ToMessage(taken[1]);
    EXPECT_FALSE(plain->versioned);
    EXPECT_TRUE(plain->senderLocallyModified);
    EXPECT_TRUE(GSOnlineStoredMessages::ToMessage(taken[0])->versioned);
}

// The messaging service seen by the classes: online, registering clients
// and replaying their stored messages as every endpoint does.
class ReplayingEndpoint : public GSOnlineEndpoint
{
public:
    int32_t Status() override { return kStatusOnline; }
    void AddClient(GSOnlineClient* client) override
    {
        // The client is listed before the replay starts, so whatever the replay sets off already
        // finds it registered.
        clients.push_back(client);
        ReplayStoredMessages(client);
    }
    void RemoveClient(GSOnlineClient* client) override { std::erase(clients, client); }
    size_t ClientCount() override { return clients.size(); }
    // These pointers are not owned; the endpoint never deletes a client.
    std::vector<GSOnlineClient*> clients;
};

// The stored list outlives a single test, so it is emptied both before and after each one.
// Otherwise messages left by one test would show up in the next one's descriptions and files.
class StoredMessagesFileTest : public ScriptsFixture
{
protected:
    void SetUp() override
    {
        ScriptsFixture::SetUp();
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        GSOnlineEndpoint::StoredMessages().Clear();
    }
    void TearDown() override
    {
        {
            // The inner block releases the lock before the base class tears down.
            std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
            GSOnlineEndpoint::StoredMessages().Clear();
        }
        ScriptsFixture::TearDown();
    }
    std::string FilePath() const { return std::string(KOBGetCacheFolder().Text()) + "/oa_messages.dat"; }
    // Subfolders are not counted or entered, so the result is the number of plain files directly
    // in the cache folder.
    size_t FilesInCache() const
    {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(KOBGetCacheFolder().Text()))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
};

TEST_F(StoredMessagesFileTest, SavedMessagesComeBackAndABrokenFileIsKeptAside)
{
    // No file yet: nothing to read, no failure.
    EXPECT_TRUE(GSOOnlineAccess::LoadStoredMessages());
    GSOnlineEndpoint::StoreMessage(Stored(KUID(300, 5, 1), "alice", "red", 1, 0));
    GSOnlineEndpoint::StoreMessage(Stored(KUID(300, 6, 0), "bob", "green", 1, 1));
    ASSERT_TRUE(GSOOnlineAccess::SaveStoredMessages());
    ASSERT_TRUE(fs::exists(FilePath()));
    EXPECT_EQ(FilesInCache(), 1u) << "no temporary file is left beside it";
    // These bytes serve twice: shortened by three they make the damaged file, and whole they are
    // what the last save must reproduce.
    const std::string saved = ReadFile(FilePath());

    std::string expected;
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        expected = Describe(GSOnlineEndpoint::StoredMessages());
        // With the list emptied, whatever the load brings back can only have come from the file.
        GSOnlineEndpoint::StoredMessages().Clear();
    }
    EXPECT_TRUE(GSOOnlineAccess::LoadStoredMessages());
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        EXPECT_EQ(Describe(GSOnlineEndpoint::StoredMessages()), expected);
    }

    // A cut file is not read; the messages in memory stay, the file is kept.
    WriteFile(FilePath(), saved.substr(0, saved.size() - 3));
    engineLog.Take();
    EXPECT_FALSE(GSOOnlineAccess::LoadStoredMessages());
    EXPECT_EQ(engineLog.Count("GSOOnlineAccess::LoadStoredMessages> '" + FilePath() + "' is damaged"), 1u);
    EXPECT_FALSE(fs::exists(FilePath()));
    // The damaged file is moved aside with its bytes unchanged, so a later save cannot overwrite
    // what might still be recovered from it.
    EXPECT_EQ(ReadFile(FilePath() + ".damaged"), saved.substr(0, saved.size() - 3));
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        EXPECT_EQ(Describe(GSOnlineEndpoint::StoredMessages()), expected);
    }

    // Another format is left alone.
    WriteFile(FilePath(), std::string("\x02\x00\x00\x00", 4));
    // The result is false as for damage, but here the file keeps its name. The string above needs
    // its explicit length 4, because the literal contains zero bytes.
    EXPECT_FALSE(GSOOnlineAccess::LoadStoredMessages());
    EXPECT_TRUE(fs::exists(FilePath()));
    EXPECT_EQ(engineLog.Count("is of another format"), 1u);

    // A save replaces it whole.
    ASSERT_TRUE(GSOOnlineAccess::SaveStoredMessages());
    // Neither failed load touched the list, so it still holds the same two messages and saves to
    // the same bytes.
    EXPECT_EQ(ReadFile(FilePath()), saved);
}

TEST_F(StoredMessagesFileTest, AStoredMessageReachesItsAssetWhenItConnectsAndTheRestIsSaved)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    ASSERT_TRUE(CoreScriptLibraryCheck() && InitScriptClasses());
    ReplayingEndpoint endpoint;
    // The endpoint is a local object, so the previous one has to be installed again before this
    // function ends.
    GSOnlineEndpoint* previous = GSOnlineEndpoint::Install(&endpoint);
    GSOnlineEndpoint::StoreMessage(Stored(KUID(300, 5, 1), "alice", "red", 1, 0));
    GSOnlineEndpoint::StoreMessage(Stored(KUID(300, 6, 0), "bob", "green", 1, 0));
    {
        HolvarScriptContext context;
        // The access object is for version 2 while the message was stored for version 1, so the
        // replay has to ignore the version.
        GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, KUID(300, 5, 2));
        ASSERT_NE(access, nullptr);
        engineLog.Take();
        access->Connect();
        EXPECT_EQ(access->QueuedMessages(), 1u) << "another version's message is replayed";
        // The logged KUID is the message's own target, with version 1, not the version of the
        // client that connected.
        EXPECT_EQ(
            engineLog.Count("OnlineAccessClientEndpoint::AddClient> replaying stored message for <kuid2:300:5:1>"), 1u);
        access->Disconnect();
        GSReleaseReference(access->instance);
        context.router->Update(0.0f);
        GSOOnlineAccess::ForceShutdown(&context);
    }
    GSOnlineEndpoint::Install(previous);
    // The disconnect saved what is left for the absent asset.
    {
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        GSOnlineEndpoint::StoredMessages().Clear();
    }
    ASSERT_TRUE(GSOOnlineAccess::LoadStoredMessages());
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    // The replay took alice's message off the list, so only bob's was left to be saved.
    EXPECT_EQ(Describe(GSOnlineEndpoint::StoredMessages()), "<kuid:300:6> bob green 1 0;");
}

TEST_F(StoredMessagesFileTest, LocalDataIsKeptWithTheAssetsDataInTheDatabase)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    CopySources(kFixtures + "/probe");
    ASSERT_TRUE(CoreScriptLibraryCheck() && InitScriptClasses());
    GSLibrary* library = GSMachine::Get().GetLibraryByName("localdataprobe.gsl");
    ASSERT_NE(library, nullptr);
    GSClass* cls = library->FindClass("LocalDataProbe");
    ASSERT_NE(cls, nullptr);
    const KUID asset(300, 8, 0);
    // This store is process-wide too, and the fixture does not clear it, so the test does so at
    // both ends.
    AssetDataStore::Global().Clear();
    {
        HolvarScriptContext context;
        auto* probe = new GSObject();
        ASSERT_TRUE(probe->SetScriptClass(cls, &context));
        GSOOnlineAccess* access = GSOOnlineAccess::Get(&context, asset);
        ASSERT_NE(access, nullptr);
        auto text = [&](const char* t) { return (new GSString(&context, t))->GetInstance(); };
        // Calls the script's Read and returns its string as a copy. Each call that passes
        // access->instance has a GSAddReference before it and no release after it, here and for
        // Store below; a new call must keep to that.
        auto read = [&](const char* name) {
            uint64_t result = 0;
            GSAddReference(access->instance);
            EXPECT_TRUE(GSCallScriptFunction(cls, probe->Header(), &context,
                                             "$string@LocalDataProbe::Read(OnlineAccess,string)", &result,
                                             access->instance, text(name)));
            auto* string = dynamic_cast<GSString*>(GSOwnerOf(result));
            const std::string value = string ? string->text.Text() : "<none>";
            GSReleaseReference(result);
            return value;
        };
        GSAddReference(access->instance);
        ASSERT_TRUE(GSCallScriptFunction(cls, probe->Header(), &context,
                                         "$void@LocalDataProbe::Store(OnlineAccess,string,string)", access->instance,
                                         text("Settings"), text("red")));
        // The name's letter case does not count; an unknown name gives an empty soup.
        EXPECT_EQ(read("SETTINGS"), "red");
        EXPECT_EQ(read("other"), "");
        const TagContainer stored = AssetDataStore::Global().Get(asset, "settings");
        ASSERT_TRUE(stored.IsAssigned());
        EXPECT_STREQ(stored.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

        // The database file's block carries it into the next run.
        CXStreamDynamicBuffer block;
        AssetDataStore::Global().Write(block);
        AssetDataStore::Global().Clear();
        // An empty answer after the clear shows that the value comes from the store and is not
        // remembered by the access object.
        EXPECT_EQ(read("settings"), "");
        // Writing left the position at the end of the block, so it goes back to the start before
        // the read.
        block.Seek(0, 0);
        ASSERT_TRUE(AssetDataStore::Global().Read(block));
        EXPECT_EQ(read("settings"), "red");

        // The probe was made with plain new and is deleted by hand while its context still exists.
        delete probe;
        GSReleaseReference(access->instance);
        context.router->Update(0.0f);
        GSOOnlineAccess::ForceShutdown(&context);
    }
    AssetDataStore::Global().Clear();
}

} // namespace
