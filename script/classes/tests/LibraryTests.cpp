#include "ClassesTestSupport.h"

#include "library/GSOLibrary.h"
#include "startup/GSScriptClasses.h"

#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}

// A library whose script class is the probe's, whatever its spec names.
class ProbeLibrary : public GSOLibrary
{
public:
    ProbeLibrary(HolvarScriptContext* context, const SpecReference& spec, GSClass* cls)
        : GSOLibrary(context, spec), m_class(cls)
    {
    }
    GSClass* GetScriptClass() override { return m_class; }

private:
    GSClass* m_class;
};

class LibraryTest : public ScriptsFixture
{
protected:
    GSClass* Start()
    {
        static bool once = [] {
            GSMachine::Get().AddNative(new GSCNativeFunction("LibraryProbe", "$void@LibraryProbe::Note(string)",
                                                             [](GSContext*, GSStack* stack) {
                                                                 const char* text = GSNativeArgText(stack, 1);
                                                                 Notes().push_back(text ? text : "<null>");
                                                             }));
            return true;
        }();
        (void)once;
        CopySources(kInstalledScripts);
        CopySources(kFixtures + "/probe");
        if (!CoreScriptLibraryCheck() || !InitScriptClasses())
            return nullptr;
        GSLibrary* library = GSMachine::Get().GetLibraryByName("libraryprobe.gsl");
        return library ? library->FindClass("ProbeLibrary") : nullptr;
    }
};

TEST_F(LibraryTest, InitRunsOnceAndPropertiesRoundTripThroughTheSavedRecord)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    GSClass* cls = Start();
    ASSERT_NE(cls, nullptr);
    Notes().clear();
    HolvarScriptContext context;
    SpecReference spec = manager->CreateSpec(KUID(500, 1, 0), nullptr, TagContainer::MakeNew());
    ASSERT_TRUE(spec);

    auto* first = new ProbeLibrary(&context, spec, cls);
    first->CallScriptInit();
    first->CallScriptInit();
    EXPECT_FALSE(first->HasFailed());
    EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"});

    CXStreamDynamicBuffer saved;
    first->Save(saved);
    ASSERT_GT(saved.GetSize(), 8u);
    uint32_t zero = 1;
    std::memcpy(&zero, saved.GetData(), 4);
    EXPECT_EQ(zero, 0u);

    // A new library of the same asset reads the record before and after Init.
    Notes().clear();
    saved.Seek(0, 0);
    auto* second = new ProbeLibrary(&context, spec, cls);
    second->Load(saved);
    EXPECT_TRUE(second->storedProperties.IsAssigned());
    second->CallScriptInit();
    EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "set red"}));
    TagContainer properties;
    ASSERT_TRUE(second->GetProperties(properties));
    EXPECT_STREQ(properties.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

    Notes().clear();
    saved.Seek(0, 0);
    second->Load(saved); // after Init: applied at once
    EXPECT_EQ(Notes(), std::vector<std::string>{"set red"});

    // A library without a script class fails, saves nothing and ignores records.
    auto* failed = new ProbeLibrary(&context, spec, nullptr);
    failed->CallScriptInit();
    EXPECT_TRUE(failed->HasFailed());
    CXStreamDynamicBuffer none;
    failed->Save(none);
    EXPECT_EQ(none.GetSize(), 0u);
    saved.Seek(0, 0);
    failed->Load(saved);
    EXPECT_FALSE(failed->storedProperties.IsAssigned());

    delete failed;
    delete second;
    delete first;
}

} // namespace
