/*
 * Checks the interface library through its public calls, then loads real plug-ins through the
 * module class. The fixture's tests compare the count of live objects before and after, so one
 * missing release fails a test even when its other checks pass. The allocator, the label handler
 * and the allow-list are shared by the whole process, so a test that sets one puts it back before
 * it ends. The last test runs the full path: load, entry point, library object, named calls and
 * the streams they fill.
 */
#include "ORUInterface.h"
#include "ORUPluginModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every test ends with the objects it made gone.
class ORUInterfaceTest : public testing::Test
{
protected:
    // A baseline rather than zero, so objects that were alive before the test do not count against
    // it.
    void SetUp() override { m_live = ORUGetLiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(ORUGetLiveObjectCount(), m_live); }

private:
    int64_t m_live = 0;
};

TEST_F(ORUInterfaceTest, ObjectClassesAreTheContractsNumbers)
{
    ORUHandle stream = ORUAllocStream(0, 0);
    ORUHandle label = ORUAllocLabel("x");
    ORUHandle buffer = ORUAllocBuffer("ab", 2);
    ORUHandle string = ORUAllocString("s");
    EXPECT_EQ(ORUGetObjectClass(stream), 6);
    EXPECT_EQ(ORUGetObjectClass(label), 10);
    EXPECT_EQ(ORUGetObjectClass(buffer), 11);
    EXPECT_EQ(ORUGetObjectClass(string), ORU_CLASS_STRING);
    EXPECT_EQ(ORUGetObjectClass(nullptr), 0);
    for (ORUHandle h : {stream, label, buffer, string})
        ORURelease(h);
    ORURelease(nullptr);
}

TEST_F(ORUInterfaceTest, ValuesComeBackInOrderAndDefaultsPastTheEnd)
{
    ORUHandle s = ORUAllocStream(16, 0);
    ORUStreamWriteInt32(s, -7);
    ORUStreamWriteInt16(s, 300);
    ORUStreamWriteInt8(s, -2);
    ORUStreamWriteFloat(s, 1.5f);
    ORUStreamWriteFloat64(s, 2.25);
    ORUStreamWriteFloat(s, 3.0f);
    // The sum is 23 bytes: values lie back to back, with neither padding nor type tags.
    EXPECT_EQ(ORUStreamGetSize(s), uint64_t(4 + 2 + 1 + 4 + 8 + 4));
    ORUStreamSeek(s, 0);
    EXPECT_EQ(ORUStreamReadInt32(s, 0), -7);
    EXPECT_EQ(ORUStreamReadInt16(s, 0), 300);
    EXPECT_EQ(ORUStreamReadInt8(s, 0), -2);
    EXPECT_EQ(ORUStreamReadFloat(s, 0), 1.5f);
    EXPECT_EQ(ORUStreamReadFloat64(s, 0), 2.25);
    float rest[3] = {0, 0, 0};
    // 19 of the 23 bytes are read by now, so only one of the three floats is left. The zeros in
    // the other two places must be overwritten with -1.0.
    EXPECT_EQ(ORUStreamReadFloatArray(s, rest, 3), 1u);
    EXPECT_EQ(rest[0], 3.0f);
    EXPECT_EQ(rest[1], -1.0f);
    EXPECT_EQ(rest[2], -1.0f);
    EXPECT_EQ(ORUStreamReadInt32(s, -1), -1);
    EXPECT_EQ(ORUStreamReadInt16(s, -1), -1);
    EXPECT_EQ(ORUStreamReadInt8(s, -1), -1);
    EXPECT_EQ(ORUStreamReadFloat(s, -1.0f), -1.0f);
    EXPECT_EQ(ORUStreamReadORUObjectReference(s), nullptr);
    ORUStreamResize(s, 0);
    EXPECT_EQ(ORUStreamGetSize(s), 0u);
    EXPECT_EQ(ORUStreamReadInt32(s, 9), 9);
    ORURelease(s);
    // Reads of something that is no stream answer the default.
    EXPECT_EQ(ORUStreamReadInt32(nullptr, 5), 5);
}

TEST_F(ORUInterfaceTest, AStreamHoldsItsObjectsAndHandsOutReferences)
{
    ORUHandle s = ORUAllocStream(0, 0);
    ORUHandle text = ORUAllocString("folder/trees");
    ORUHandle id = ORUAllocAssetID(400, 807, 2);
    ORUStreamWriteORUObjectReference(s, id);
    ORUStreamWriteORUObjectReference(s, text);
    ORUStreamWriteORUObjectReference(s, nullptr);
    // One reference is the test's own, the other the stream's.
    EXPECT_EQ(ORUGetReferenceCount(text), 2);
    // From here the stream alone keeps the asset id alive, and the read further down still finds
    // it.
    ORURelease(id);

    ORUStreamSeek(s, 0);
    // The wrong class answers null and still moves on.
    EXPECT_EQ(ORUStreamReadString(s), nullptr);
    ORUHandle read = ORUStreamReadString(s);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(ORUGetStringText(read), "folder/trees");
    // This is the null written third, not the end of the stream.
    EXPECT_EQ(ORUStreamReadORUObjectReference(s), nullptr);
    ORUStreamSeek(s, 0);
    ORUHandle asset = ORUStreamReadAssetID(s);
    EXPECT_EQ(ORUGetAssetIDUserID(asset), 400);
    EXPECT_EQ(ORUGetAssetIDContentID(asset), 807);
    EXPECT_EQ(ORUGetAssetIDVersion(asset), 2);
    ORURelease(asset);
    ORURelease(read);
    // Cutting the stream lets go of the references past its end.
    EXPECT_EQ(ORUGetReferenceCount(text), 2);
    // A reference takes 8 bytes, so this keeps the asset id at 0 and drops the text at 8 and the
    // null at 16.
    ORUStreamResize(s, 8);
    EXPECT_EQ(ORUGetReferenceCount(text), 1);
    ORURelease(text);
    ORURelease(s);
}

TEST_F(ORUInterfaceTest, ForgedReferenceBytesAreNeverTakenForAnObject)
{
    ORUHandle victim = ORUAllocString("not in the stream");
    ORUHandle s = ORUAllocStream(0, 0);
    // The pointer's bytes written as plain integers: no reference held.
    const uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(victim));
    // Low half first, as a little-endian 64-bit pointer lies in memory, so the 8 bytes look just
    // like a written reference.
    ORUStreamWriteInt32(s, int32_t(uint32_t(word)));
    ORUStreamWriteInt32(s, int32_t(uint32_t(word >> 32)));
    ORUStreamSeek(s, 0);
    EXPECT_EQ(ORUStreamReadORUObjectReference(s), nullptr);
    // A real reference read from the wrong offset is refused too.
    ORUStreamResize(s, 0);
    // The single byte moves the reference to offsets 1 to 8, so a read at 0 takes the wrong 8
    // bytes.
    ORUStreamWriteInt8(s, 1);
    ORUStreamWriteORUObjectReference(s, victim);
    ORUStreamSeek(s, 0);
    EXPECT_EQ(ORUStreamReadORUObjectReference(s), nullptr);
    // The test's and the stream's references; the refused reads added none.
    EXPECT_EQ(ORUGetReferenceCount(victim), 2);
    // Cuts through the middle of the reference. One that no longer fits whole is released like one
    // wholly past the end.
    ORUStreamResize(s, 4);
    EXPECT_EQ(ORUGetReferenceCount(victim), 1);
    ORURelease(s);
    ORURelease(victim);
}

TEST_F(ORUInterfaceTest, BuffersArraysAndGraphicsKeepWhatTheyAreGiven)
{
    // The closing zero is counted in the length of 5, which lets the copy be compared as C text.
    const char bytes[5] = {'m', 'e', 's', 'h', 0};
    ORUHandle buffer = ORUAllocBuffer(bytes, 5);
    EXPECT_EQ(ORUBufferGetByteLength(buffer), 5u);
    EXPECT_STREQ(static_cast<const char*>(ORUBufferGetPointer(buffer)), "mesh");
    EXPECT_NE(ORUBufferGetPointer(buffer), static_cast<const void*>(bytes));

    ORUHandle array = ORUAllocArray(2);
    EXPECT_TRUE(ORUSetArrayElement(array, 1, buffer));
    // Indexes run from 0 to 1 here. A refused element must not gain a reference, or the buffer
    // would outlive the test and fail the fixture's count.
    EXPECT_FALSE(ORUSetArrayElement(array, 2, buffer));
    EXPECT_EQ(ORUGetArrayCount(array), 2u);
    EXPECT_EQ(ORUGetArrayElement(array, 0), nullptr);
    ORUHandle element = ORUGetArrayElement(array, 1);
    EXPECT_EQ(element, buffer);
    ORURelease(element);
    // The array now holds the buffer's last reference, and releasing the array ends both.
    ORURelease(buffer);
    ORURelease(array);

    ORUHandle graphics = ORUAllocGraphics(nullptr);
    float wind[4] = {};
    ORUGraphicsGetWindData(graphics, wind);
    // A new graphics object starts with wind along x at strength 0.5.
    EXPECT_EQ(std::vector<float>(wind, wind + 4), (std::vector<float>{1, 0, 0, 0.5f}));
    ORUGraphicsSetWindData(graphics, 0, 1, 0, 2);
    ORUGraphicsGetWindData(graphics, wind);
    EXPECT_EQ(std::vector<float>(wind, wind + 4), (std::vector<float>{0, 1, 0, 2}));
    ORUHandle creation = ORUGraphicsGetCreationStream(graphics);
    ORUHandle again = ORUGraphicsGetCreationStream(graphics);
    ORUHandle deletion = ORUGraphicsGetDeletionStream(graphics);
    ORUHandle render = ORUGraphicsGetRenderStream(graphics);
    // Both calls answer the same stream, but each adds a reference, so both handles are released
    // below.
    EXPECT_EQ(creation, again);
    EXPECT_NE(creation, deletion);
    EXPECT_NE(render, deletion);
    EXPECT_EQ(ORUGetObjectClass(render), 6);
    for (ORUHandle h : {creation, again, deletion, render, graphics})
        ORURelease(h);
}

// A label handler that counts its calls. The handler functions get no user pointer, so the
// counters are static. The pooled entry is simply the caller's own text pointer, which means
// nothing has to be freed.
struct Interned
{
    static int interned;
    static int released;
    static void* Intern(const char* text)
    {
        ++interned;
        return const_cast<char*>(text);
    }
    static void Release(void* pooled)
    {
        if (pooled)
            ++released;
    }
};
int Interned::interned = 0;
int Interned::released = 0;

TEST_F(ORUInterfaceTest, LabelsGoThroughTheLabelHandlerAndLibrariesDispatchByName)
{
    // Installed before the label is made and kept until it is released, since both calls are
    // counted.
    ORUSetLabelHandler(&Interned::Intern, &Interned::Release);
    ORUHandle label = ORUAllocLabel("Hello");
    EXPECT_EQ(Interned::interned, 1);
    EXPECT_NE(ORUGetLabelPooled(label), nullptr);
    EXPECT_STREQ(ORUGetStringText(label), "Hello");

    struct Seen
    {
        std::string name;
        bool finished = false;
    } seen;
    ORUHandle library = ORUAllocLibrary(
        [](void* user, const char* name, ORUHandle arguments) -> ORUHandle {
            static_cast<Seen*>(user)->name = name;
            // The caller owns the answer. Without this extra reference the releases of answer and
            // arguments would give back the same one twice.
            ORUReference(arguments);
            return arguments;
        },
        [](void* user) { static_cast<Seen*>(user)->finished = true; }, &seen);
    ORUHandle arguments = ORUAllocStream(0, 0);
    ORUHandle answer = ORUCallLibraryFunction(library, label, arguments);
    EXPECT_EQ(seen.name, "Hello");
    EXPECT_EQ(answer, arguments);
    ORURelease(answer);
    // Only a label names a function.
    ORUHandle notALabel = ORUAllocString("Hello");
    EXPECT_EQ(ORUCallLibraryFunction(library, notALabel, arguments), nullptr);
    EXPECT_EQ(ORUCallLibraryFunction(nullptr, label, arguments), nullptr);
    ORURelease(notALabel);
    ORURelease(arguments);
    // Gives back the last reference, which runs the finish function; seen must still exist at this
    // point.
    ORURelease(library);
    EXPECT_TRUE(seen.finished);
    ORURelease(label);
    EXPECT_EQ(Interned::released, 1);
    ORUSetLabelHandler(nullptr, nullptr);
}

// An allocator that tracks the bytes in use. Each block has 8 extra bytes in front holding its
// requested size, because Free is given only a pointer. A request for 100 bytes allocates 108,
// adds 100 to inUse and takes 100 off again when freed.
struct Counting
{
    static int64_t inUse;
    static void* Allocate(uint64_t size)
    {
        inUse += int64_t(size);
        auto* block = static_cast<uint64_t*>(std::malloc(size_t(size) + 8));
        *block = size;
        return block + 1;
    }
    static void Free(void* pointer)
    {
        auto* block = static_cast<uint64_t*>(pointer) - 1;
        inUse -= int64_t(*block);
        std::free(block);
    }
};
int64_t Counting::inUse = 0;

TEST_F(ORUInterfaceTest, AContextRecordLivesInTheProgramsHeapAndEndsWithRelease)
{
    ORUSetAllocator(&Counting::Allocate, &Counting::Free);
    // 16 bytes more than the library's 40, as for a program that keeps fields of its own after the
    // library's part.
    void* memory = ORUAllocMem(56, ORU_CONTEXT_TAG);
    ASSERT_NE(memory, nullptr);
    // Only requested sizes are counted, so a figure above 56 shows that the library asks for room
    // of its own besides the caller's bytes.
    EXPECT_GT(Counting::inUse, 56);
    auto* context = static_cast<ORUContext*>(memory);
    ORUContextConstruct(context);
    EXPECT_EQ(context->recordSize, ORU_CONTEXT_LIBRARY_SIZE);
    EXPECT_EQ(context->version, ORU_CONTEXT_VERSION);
    // Static, because a lambda converts to a plain function pointer only when it captures nothing.
    static std::string logged;
    context->log = [](ORUHandle message) { logged = ORUGetStringText(message); };
    ORUContextLog(&context->header, "from the plug-in");
    EXPECT_EQ(logged, "from the plug-in");
    // The allocator changes: the block still goes back where it came from.
    ORUSetAllocator(nullptr, nullptr);
    ORURelease(&context->header);
    EXPECT_EQ(Counting::inUse, 0);
    // So near the 64-bit limit that adding the library's own bytes could wrap round to a tiny
    // size; the answer must be null, not a short block.
    EXPECT_EQ(ORUAllocMem(UINT64_MAX - 4, 0), nullptr);
}

TEST(ORUPluginModuleTest, OnlyBareNamesInThePluginFolderLoad)
{
    struct Case
    {
        const char* name;
        bool bare;
    };
    // The dot is not an accepted character, which rules out ".." and also "plugin.so", whose
    // suffix PathFor would add a second time.
    const Case cases[] = {
        {"speedtree", true},
        {"Tree_Plugin-2", true},
        {"", false},
        {"../speedtree", false},
        {"..", false},
        {"sub/plugin", false},
        {"/usr/lib/libc", false},
        {"C:plugin", false},
        {"plug in", false},
        {"plugin.so", false},
        {"a\\b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ORUPluginModule::IsBareName(c.name), c.bare) << c.name;
    EXPECT_FALSE(ORUPluginModule::IsBareName(std::string(65, 'a')));
    EXPECT_TRUE(ORUPluginModule::IsBareName(std::string(64, 'a')));
    EXPECT_EQ(ORUPluginModule::PathFor("/opt/vosk/plugins", "trees"), "/opt/vosk/plugins/trees.so");

    ORUPluginModule module;
    std::string refusal;
    EXPECT_FALSE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "../test-plugins/orutestplugin", &refusal));
    EXPECT_NE(refusal.find("not a bare name"), std::string::npos) << refusal;
    // This name passes the checks, so the refusal comes from dlopen itself.
    EXPECT_FALSE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "absent", &refusal));
    EXPECT_NE(refusal.find("did not load"), std::string::npos) << refusal;
    EXPECT_FALSE(module.Load("", "orutestplugin", &refusal));

    ORUPluginModule::SetAllowList({"trees"});
    EXPECT_FALSE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal));
    EXPECT_NE(refusal.find("allow-list"), std::string::npos) << refusal;
    // The list is shared by all modules; left in place, it would refuse the loads below.
    ORUPluginModule::SetAllowList({});

    ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal)) << refusal;
    EXPECT_NE(module.GetEntryPoint(), nullptr);
    ORUPluginModule noEntry;
    // Loading succeeds without an entry point, so a caller must test GetEntryPoint for null before
    // calling it.
    ASSERT_TRUE(noEntry.Load(VOSK_TEST_PLUGIN_FOLDER, "orunoentry", &refusal)) << refusal;
    EXPECT_EQ(noEntry.GetEntryPoint(), nullptr);
}

// Plays the program's part against the test plug-in from load to reset. It takes its own count of
// live objects because it does not use the fixture. The module is declared before the objects and
// stays loaded until the test returns, since releasing the library object still runs plug-in code.
TEST(ORUPluginModuleTest, TheTestPluginAnswersThroughItsLibraryObject)
{
    const int64_t live = ORUGetLiveObjectCount();
    ORUPluginModule module;
    std::string refusal;
    ASSERT_TRUE(module.Load(VOSK_TEST_PLUGIN_FOLDER, "orutestplugin", &refusal)) << refusal;
    auto takeLog = reinterpret_cast<size_t (*)(char*, size_t)>(module.GetSymbol("ORUTestPluginTakeLog"));
    ASSERT_NE(takeLog, nullptr);
    // With no output buffer this only empties the log, so the text compared below starts at the
    // entry point.
    takeLog(nullptr, 0);

    void* memory = ORUAllocMem(ORU_CONTEXT_LIBRARY_SIZE, ORU_CONTEXT_TAG);
    ORUContextConstruct(static_cast<ORUContext*>(memory));
    ORUHandle context = &static_cast<ORUContext*>(memory)->header;
    ORUHandle library = module.GetEntryPoint()(context);
    ASSERT_EQ(ORUGetObjectClass(library), ORU_CLASS_LIBRARY);
    ORUHandle graphics = ORUAllocGraphics(nullptr);
    ORUHandle init = ORUAllocLabel("ORURenderPluginInit");
    ORUHandle array = ORUAllocArrayWith1(graphics);
    // Must come before any mesh load: it hands over the graphics object whose creation stream the
    // plug-in writes to.
    EXPECT_EQ(ORUCallLibraryFunction(library, init, array), nullptr);

    ORUHandle load = ORUAllocLabel("LoadAssetMesh");
    ORUHandle arguments = ORUAllocStream(12, 0);
    ORUHandle id = ORUAllocAssetID(1, 2, 3);
    ORUHandle folder = ORUAllocString("meshes");
    ORUHandle file = ORUAllocBuffer("tree", 4);
    // Written in the order the plug-in reads them: asset id, folder, file. The stream's references
    // keep all three alive after the releases.
    for (ORUHandle h : {id, folder, file}) {
        ORUStreamWriteORUObjectReference(arguments, h);
        ORURelease(h);
    }
    ORUHandle answer = ORUCallLibraryFunction(library, load, arguments);
    ASSERT_EQ(ORUGetObjectClass(answer), ORU_CLASS_STREAM);
    // The plug-in leaves the position after the value it wrote, so the reader rewinds first.
    ORUStreamSeek(answer, 0);
    EXPECT_EQ(ORUStreamReadInt32(answer, -1), 1);
    ORUHandle creation = ORUGraphicsGetCreationStream(graphics);
    EXPECT_GT(ORUStreamGetSize(creation), 0u);
    ORUStreamSeek(creation, 0);
    EXPECT_EQ(ORUStreamReadInt32(creation, 0), 1); // the load's begin marker
    EXPECT_EQ(ORUStreamReadInt32(creation, 0), 1); // for handle 1

    char log[512];
    takeLog(log, sizeof log);
    // 7 and 4 are the object classes of the context and the graphics object; 1:2:3 is the asset
    // id's user, content and version.
    EXPECT_EQ(std::string(log), "ORUEntryPoint 7\nORURenderPluginInit 4\nLoadAssetMesh 1:2:3 meshes tree\n");
    for (ORUHandle h : {creation, answer, arguments, load, array, init, graphics, library})
        ORURelease(h);
    ORURelease(context);
    // Drops the line the library's finish function logged when the library was released.
    takeLog(nullptr, 0);
    auto reset = reinterpret_cast<void (*)()>(module.GetSymbol("ORUTestPluginReset"));
    reset();
    EXPECT_EQ(ORUGetLiveObjectCount(), live);
}

} // namespace
