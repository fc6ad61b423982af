// The user ids of an asset and of its dependencies, answered by the online
// profiles through the default validation services.

#include "AssetFixtures.h"
#include "profiles/ZorviaProfileCache.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using nimtest::Show;

// A profile client that answers from the id alone and notes which ids were asked. It installs
// itself in the global cache for as long as it lives, so one object at a time can be in use.
class Profiles : public ProfileHTTPClient
{
public:
    Profiles()
    {
        // The cases share ids such as 12 and 13; emptying the cache keeps an answer from an
        // earlier case out of this one.
        ZorviaProfileCache::Get().Clear();
        ZorviaProfileCache::Get().SetClient(this);
    }
    ~Profiles() override
    {
        // The cache holds a plain pointer to this object, so it has to be taken back before the
        // object is gone.
        ZorviaProfileCache::Get().SetClient(nullptr);
        ZorviaProfileCache::Get().Clear();
    }
    bool Get(const CXString& url, uint32_t, std::string& body) override
    {
        // Guards the list of asked ids, should look-ups come from more than one thread.
        std::lock_guard<std::mutex> lock(mutex);
        const std::string text(url.View());
        // 15 is the length of "SearchCriteria=", so the number starts right after it. atoi keeps a
        // minus sign, which lets the test notice a negative id.
        const int id = std::atoi(text.c_str() + text.find("SearchCriteria=") + 15);
        asked.push_back(id);
        // The service did answer here, so the call succeeds; the unknown user is told by the
        // result text in the body.
        if (id == 666 || id == 777) {
            body = "0\n{\n  result \"NOT FOUND\"\n  userid " + std::to_string(id) + "\n}\n";
            return true;
        }
        if (id == 500)
            return false; // the service does not answer
        body = "0\n{\n  result \"\"\n  profileid 1\n  userid " + std::to_string(id) + "\n  username \"u\"\n}\n";
        return true;
    }
    std::mutex mutex;
    std::vector<int> asked;
};

TEST(NIMUserIds, OnlyIdsTheServiceDoesNotKnowAreFindings)
{
    nimtest::InstalledDefinitions definitions;
    nimtest::StubMeshes meshes(std::map<std::string, nimtest::StubMesh>{});
    struct Case
    {
        const char* kuid;
        const char* dependency;
        const char* findings;
    };
    // A finding needs a clear "not found": 666 gives one for the asset and 777 one for the
    // dependency. Id 500 gets no answer and is not reported, and neither are negative ids.
    const Case cases[] = {
        {"<kuid:12:1>", "<kuid:13:1>", ""},
        {"<kuid:666:1>", "<kuid:13:1>", "$nim_invalid_kuid_userid/3 "},
        {"<kuid:12:1>", "<kuid:777:4>", "$nim_invalid_dependency_userid/3 "},
        {"<kuid:500:1>", "<kuid:500:2>", ""},
        {"<kuid:-2:1>", "<kuid:-2:5>", ""},
        {"<kuid:-1:1>", "<kuid:-3:5>", ""},
    };
    for (const Case& c : cases) {
        // Made before the run, so that its look-ups reach this client, and destroyed after it. A
        // new one for each case also starts with an empty list of asked ids.
        Profiles profiles;
        const std::string config = std::string("kuid ") + c.kuid +
                                   "\nkind \"scenery\"\nusername \"Shed\"\ncategory-class \"BR\"\nholvar-build 3.5\n"
                                   "category-era \"1950s\"\nmesh-table\n{\n  default\n  {\n    mesh \"model.im\"\n    auto-create 1\n"
                                   "  }\n}\nkuid-table\n{\n  0 " +
                                   c.dependency + "\n}\n";
        nimtest::Run run({{"config.txt", config}, {"model.im", "m"}});
        EXPECT_TRUE(run.firstPass) << c.kuid;
        EXPECT_EQ(Show(run.FindingsOf({"$nim_invalid"})), c.findings) << c.kuid << " " << c.dependency;
        // The list may be empty, as it should be in the last two cases, where both ids are
        // negative.
        for (int id : profiles.asked)
            EXPECT_GE(id, 0) << "negative ids are never looked up";
    }
}

} // namespace
