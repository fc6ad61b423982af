/*
 * Drives the screenshot upload thread against a fake service that holds files, posts and settings
 * in memory. The upload thread calls into the fake to begin cycles, start posts and pause, while
 * the test thread holds it back, completes posts and waits for results. Both sides meet under the
 * fake's one mutex and condition variable, and time comes from a test clock that moves on with
 * each pause. Further tests check how replies are parsed, how reply files are read and which file
 * names are accepted.
 */
#include "LogCapture.h"
#include "TestSupport.h"
#include "containers/BCSRawData.h"
#include "time/CXClock.h"
#include "time/CXTestClock.h"
#include "upload/ScreenshotUploadThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Upload = ScreenshotUploadThread;

// A tag without text gives a null pointer, which must not reach the std::string constructor, so it
// is turned into an empty string.
std::string Text(const TagContainer& form, const char* name)
{
    const Zel::PString text = form.GetString(TagContainer::MakeTagName(name));
    return text.Text() ? std::string(text.Text()) : std::string();
}

// The service's side of the uploads: posts the test completes, files in
// memory, a session, a settings section, and cycles that wait for the test
// whenever a post is still open (so nothing spins while the test looks).
class FakeUploadService : public Upload::Service
{
public:
    // What was known when a post began. Two posts with the same cycle number were started without
    // a BeginCycle between them.
    struct Started
    {
        std::string url;
        std::string file;
        TagContainer form;
        int cycle;
        int64_t millis;
        int64_t seconds; // the real-time clock's
    };
    // Written by the test through Finish and SetProgress, or by autoReply, and read by the upload
    // thread through FakePost.
    struct PostState
    {
        bool done = false;
        int32_t error = 0;
        float progress = 0;
        bool hasReply = false;
        std::string reply;
    };

    class FakePost : public Upload::Post
    {
    public:
        // Keeps an index instead of a pointer to the state, because m_posts can move its elements
        // when a later post is added.
        FakePost(FakeUploadService& owner, size_t index) : m_owner(owner), m_index(index) {}
        // Tests use this count to see that the upload thread has let go of a post.
        ~FakePost() override
        {
            std::lock_guard<std::mutex> hold(m_owner.m_lock);
            ++m_owner.released;
        }
        bool IsDone() override { return Get().done; }
        int32_t GetError() override { return Get().error; }
        float GetProgress() override { return Get().progress; }
        bool ReadReply(std::string& reply) override
        {
            const PostState state = Get();
            reply = state.reply;
            return state.hasReply;
        }

    private:
        // Returns a copy made under the lock, so the caller sees the fields of one moment and
        // holds no lock while using them.
        PostState Get()
        {
            std::lock_guard<std::mutex> hold(m_owner.m_lock);
            return m_owner.m_posts[m_index];
        }
        FakeUploadService& m_owner;
        size_t m_index;
    };

    std::unique_ptr<Upload::Post> StartPost(const std::string& url, const TagContainer& form) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The form has no file name at its top level; it is read from the nested "image"
        // container.
        const TagContainer image = form.GetSoup(TagContainer::MakeTagName("image"));
        m_started.push_back(Started{url, Text(image, "filename"), form, m_cycle, CXClock::MonotonicMillis(),
                                    CXClock::RealtimeNanos() / 1000000000});
        m_posts.emplace_back();
        // The post is finished before the thread first looks at it, for tests that are not about
        // the time in between.
        if (autoReply) {
            m_posts.back().done = true;
            m_posts.back().hasReply = true;
            m_posts.back().reply = "{\"status\": true}";
        }
        // Wakes a test that sits in WaitForStarted.
        m_changed.notify_all();
        return std::make_unique<FakePost>(*this, m_posts.size() - 1);
    }
    bool ReadScreenshot(const std::string& fileName, std::string& bytes) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = files.find(fileName);
        if (found == files.end())
            return false;
        bytes = found->second;
        return true;
    }
    // An empty token means there is no session, though the user name is filled in either way.
    bool GetSession(std::string& user, std::string& token) override
    {
        user = "driver";
        token = sessionToken;
        return !token.empty();
    }
    TagContainer GetScreenshotsSection() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Hands out a copy, so what the upload thread changes in it shows up in section only
        // through SetScreenshotsSection.
        TagContainer copy = TagContainer::MakeNew();
        if (section.IsAssigned())
            copy.CopyFrom(section);
        return copy;
    }
    void SetScreenshotsSection(TagContainer written) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        section = written;
        ++sectionWrites;
    }
    void BeginCycle() override
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Stops the thread here while the test queues several files, so that the next cycle sees
        // all of them at once. The cycle number rises after the wait, not before.
        m_changed.wait(hold, [&] { return !m_held; });
        ++m_cycle;
    }
    void Pause(int64_t millis) override
    {
        // Comes before the lock is taken, so the clock advances even if the thread then has to
        // wait for the test.
        Upload::Service::Pause(millis); // the test clock moves on at once
        std::unique_lock<std::mutex> hold(m_lock);
        // Waits while a post is open and none finished since the last cycle.
        m_changed.wait(hold, [&] {
            size_t done = 0;
            for (const PostState& post : m_posts)
                done += post.done ? 1 : 0;
            // Goes on if no post is open, which includes having none at all, or if one finished
            // since the last pause. With two posts and one newly done, done is 1 and m_seenDone 0,
            // so it passes once; the next pause waits until done reaches 2.
            return done == m_posts.size() || done > m_seenDone;
        });
        // Counted again after the wait, as the number the next pause compares with.
        m_seenDone = 0;
        for (const PostState& post : m_posts)
            m_seenDone += post.done ? 1 : 0;
    }
    // Held for the test to run, or run at once on a thread of the fake's.
    void QueueJob(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Taken from the test clock, so the idle time before the thread ends can be checked to the
        // millisecond.
        jobQueuedAt = CXClock::MonotonicMillis();
        // A held job stays in m_job until RunEndingJob. Otherwise it gets a thread of its own,
        // which JoinJobs must join before the fake is destroyed.
        if (m_holdJobs)
            m_job = std::move(job);
        else
            m_jobThreads.emplace_back(std::move(job));
        m_changed.notify_all();
    }
    void HoldJobs(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_holdJobs = on;
    }
    void JoinJobs()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The threads are taken out under the lock but joined without it, since a job that
            // still needed the fake would otherwise wait for the very thread that waits for it.
            threads.swap(m_jobThreads);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    // Test side.
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_held = on;
        // Wakes a BeginCycle that is waiting, so that it looks at m_held again.
        m_changed.notify_all();
    }
    // A null reply means the post ended without one, which differs from an empty reply. The notify
    // lets a waiting Pause go on.
    void Finish(size_t index, int32_t error, const char* reply)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posts[index].done = true;
        m_posts[index].error = error;
        m_posts[index].hasReply = reply != nullptr;
        m_posts[index].reply = reply ? reply : "";
        m_changed.notify_all();
    }
    // Does not notify, because none of the waits in this class depends on progress.
    void SetProgress(size_t index, float progress)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_posts[index].progress = progress;
    }
    // Waits (bounded, a safety net only) until the predicate holds.
    template <typename Predicate>
    bool WaitFor(Predicate predicate)
    {
        // The predicate runs with m_lock held, so it must read the members directly. Calling a
        // method that locks, such as StartedPosts, would block on the mutex its own thread already
        // holds.
        std::unique_lock<std::mutex> hold(m_lock);
        // False means that the 20 seconds, which are real time and not test clock time, ran out.
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return predicate(); });
    }
    bool WaitForStarted(size_t count)
    {
        return WaitFor([&] { return m_started.size() >= count; });
    }
    bool WaitForEndingJob()
    {
        return WaitFor([&] { return bool(m_job); });
    }
    // Runs the deletion the ended thread asked for.
    void RunEndingJob()
    {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Taken out under the lock and run without it, so the job is free to call back into
            // the fake.
            job.swap(m_job);
        }
        ASSERT_TRUE(job);
        job();
    }
    std::vector<Started> StartedPosts()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_started;
    }
    // For state kept outside this class, such as the listener's results. Taking the lock first
    // means a waiter cannot miss the call between checking its predicate and going to sleep.
    void Notify()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_changed.notify_all();
    }

    std::map<std::string, std::string> files;
    std::string sessionToken = "tok-5e55-10n";
    bool autoReply = false;
    TagContainer section;
    int sectionWrites = 0;
    int released = 0;
    // On the test clock; -1 until a job has been queued.
    int64_t jobQueuedAt = -1;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Started> m_started;
    std::vector<PostState> m_posts;
    bool m_held = false;
    int m_cycle = 0;
    bool m_holdJobs = false;
    size_t m_seenDone = 0;
    std::function<void()> m_job;
    std::vector<std::thread> m_jobThreads;
};

// Results as the dialogs record them: under a lock of their own.
class RecordingListener : public Upload::Listener
{
public:
    explicit RecordingListener(FakeUploadService& service) : m_service(service) {}
    // The inner block gives up m_lock before Notify takes the service's lock. WaitForResults takes
    // the two in the opposite order, service first, so holding both here could deadlock.
    void OnUploadResult(const std::string& fileName, int32_t result) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_results.emplace_back(fileName, result);
            // Added under the same lock as the result, so LastAt belongs to the last entry of
            // Results.
            m_at.push_back(CXClock::MonotonicMillis());
        }
        m_service.Notify();
    }
    std::vector<std::pair<std::string, int32_t>> Results()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_results;
    }
    // Gives -1 while there is no result yet.
    int64_t LastAt()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_at.empty() ? -1 : m_at.back();
    }
    bool WaitForResults(size_t count)
    {
        return m_service.WaitFor([&] {
            // Taken inside the service's lock. This order, service and then listener, is the one
            // the class keeps to.
            std::lock_guard<std::mutex> hold(m_lock);
            return m_results.size() >= count;
        });
    }

private:
    FakeUploadService& m_service;
    std::mutex m_lock;
    std::vector<std::pair<std::string, int32_t>> m_results;
    std::vector<int64_t> m_at;
};

class ScreenshotUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test clock must be in place before any upload starts a thread that reads the time.
        clock.Install();
        service.files = {{"a.jpg", "JPEG-A"}, {"b.jpg", "JPEG-B"}, {"c.jpg", "JPEG-C"}};
        Upload::SetService(&service);
        Upload::SetServiceHost(Upload::kDefaultServiceHost);
    }
    void TearDown() override
    {
        // The order matters. The listener goes first so it hears no late results, and the hold is
        // lifted so that a thread waiting in BeginCycle can finish. The service is taken away
        // last, because the upload thread and its ending jobs may use it until they are done.
        Upload::RemoveListener(&listener);
        service.Hold(false);
        Upload::Shutdown();
        service.JoinJobs();
        Upload::SetService(nullptr);
        Upload::SetServiceHost(Upload::kDefaultServiceHost);
    }

    // Members are destroyed in reverse order, so the listener goes before the service it refers
    // to.
    CXTestClock clock;
    FakeUploadService service;
    RecordingListener listener{service};
};

TEST_F(ScreenshotUploadTest, ThreeQueuedFilesStartTwoPostsInOneCycleAndTheThirdAfterAResult)
{
    Upload::AddListener(&listener);
    // Held so that all four requests are in the queue before the first cycle looks at it.
    service.Hold(true);
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "Dawn", "steam"));
    ASSERT_TRUE(Upload::QueueUpload("b.jpg", "", ""));
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "again", "")); // already queued
    ASSERT_TRUE(Upload::QueueUpload("c.jpg", "", ""));
    EXPECT_TRUE(Upload::IsBusy());
    // 0 means the file is queued or just begun, while -1 means the uploader has nothing under that
    // name.
    EXPECT_EQ(0.0f, Upload::GetProgress("c.jpg"));
    EXPECT_EQ(-1.0f, Upload::GetProgress("d.jpg"));
    service.Hold(false);

    ASSERT_TRUE(service.WaitForStarted(2));
    std::vector<FakeUploadService::Started> started = service.StartedPosts();
    ASSERT_EQ(2u, started.size());
    EXPECT_EQ("a.jpg", started[0].file);
    EXPECT_EQ("b.jpg", started[1].file);
    // The same cycle number shows that both were started in one pass, and that c.jpg was left
    // waiting because two posts were open.
    EXPECT_EQ(started[0].cycle, started[1].cycle);
    EXPECT_EQ(0.0f, Upload::GetProgress("c.jpg")); // still waiting
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "", "")); // in flight: kept once

    service.SetProgress(1, 0.25f);
    EXPECT_EQ(0.25f, Upload::GetProgress("b.jpg"));
    // Finishing one post frees a place; b.jpg is still open when c.jpg starts.
    service.Finish(0, 0, "{\"status\": true}");
    ASSERT_TRUE(listener.WaitForResults(1));
    ASSERT_TRUE(service.WaitForStarted(3));
    started = service.StartedPosts();
    ASSERT_EQ(3u, started.size());
    EXPECT_EQ("c.jpg", started[2].file);
    EXPECT_GT(started[2].cycle, started[0].cycle);
    EXPECT_EQ(-1.0f, Upload::GetProgress("a.jpg")); // reported

    service.Finish(1, 0, "{\"status\": false, \"messages\": [\"API_MAINTENANCE_MODE\"]}");
    // With no reply to parse, the post's own error number becomes the result.
    service.Finish(2, 8, nullptr);
    ASSERT_TRUE(listener.WaitForResults(3));
    const auto results = listener.Results();
    EXPECT_EQ((std::pair<std::string, int32_t>("a.jpg", 0)), results[0]);
    EXPECT_EQ((std::pair<std::string, int32_t>("b.jpg", 106)), results[1]);
    EXPECT_EQ((std::pair<std::string, int32_t>("c.jpg", 8)), results[2]);
    // Five accepted requests but three posts, because the two repeats of a.jpg added none.
    EXPECT_EQ(3u, service.StartedPosts().size());
}

TEST_F(ScreenshotUploadTest, TheFormCarriesTheSessionTokenOverHttpsAndNoSecretIsLogged)
{
    // Starts before the upload so that the lines logged during it are all captured.
    LogCapture log;
    Upload::AddListener(&listener);
    service.autoReply = true;
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "Over the viaduct", "bridge,night"));
    ASSERT_TRUE(listener.WaitForResults(1));
    const std::vector<FakeUploadService::Started> started = service.StartedPosts();
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ("https://www.zorvia.com/index.php?cmd=hmc_upload_image_post", started[0].url);
    const TagContainer& form = started[0].form;
    const std::vector<std::string> names = {"image", "title", "tags", "timestamp", "username", "token"};
    // The exact count and the order are both checked, so an added or moved field fails the test as
    // well as a dropped one.
    ASSERT_EQ(names.size(), form.GetTagCount());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], std::string(form.GetTagName(i).Text()));
    const TagContainer image = form.GetSoup(TagContainer::MakeTagName("image"));
    const BCSRawDataPtr data = image.GetDataBlock(TagContainer::MakeTagName("filedata"));
    ASSERT_TRUE(data);
    EXPECT_EQ("JPEG-A", std::string(reinterpret_cast<const char*>(data->GetBytes()), size_t(data->GetLength())));
    EXPECT_EQ("Over the viaduct", Text(form, "title"));
    EXPECT_EQ("bridge,night", Text(form, "tags"));
    // Whole seconds of the real-time clock, which the fake noted in StartPost by dividing
    // nanoseconds by 1000000000.
    EXPECT_EQ(std::to_string(started[0].seconds), Text(form, "timestamp"));
    EXPECT_EQ("driver", Text(form, "username"));
    EXPECT_EQ("tok-5e55-10n", Text(form, "token"));
    EXPECT_FALSE(form.HasTag(TagContainer::MakeTagName("pwd")));
    EXPECT_EQ((std::pair<std::string, int32_t>("a.jpg", 0)), listener.Results()[0]);
    // Each captured line is searched for the session token, whatever part of the program wrote it.
    for (const LogCapture::Line& line : log.Take())
        EXPECT_EQ(std::string::npos, line.text.find("tok-5e55-10n")) << line.text;
}

TEST_F(ScreenshotUploadTest, AddressesWithoutTlsToAnotherMachineAreNeverUsed)
{
    struct Case
    {
        const char* host;
        const char* url;
    };
    const Case cases[] = {
        {"https://images.example:8443", "https://images.example:8443/index.php?cmd=hmc_upload_image_post"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/index.php?cmd=hmc_upload_image_post"},
        {"http://images.example", ""},
        {"ftp://images.example", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Upload::SetServiceHost(c.host);
        EXPECT_EQ(c.url, Upload::ServiceURL()) << c.host;
    }
    Upload::SetServiceHost("http://images.example");
    Upload::AddListener(&listener);
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "", ""));
    ASSERT_TRUE(listener.WaitForResults(1));
    // The request is accepted and then answered with result 6, and no post is started for it.
    EXPECT_EQ((std::pair<std::string, int32_t>("a.jpg", 6)), listener.Results()[0]);
    EXPECT_TRUE(service.StartedPosts().empty());
}

TEST_F(ScreenshotUploadTest, LocalFailuresAnswerWithoutContactingTheService)
{
    Upload::AddListener(&listener);
    // These names are refused at once, so no result follows for them. gone.jpg is a valid name and
    // is accepted; that the file is missing comes out later as result 6.
    EXPECT_FALSE(Upload::QueueUpload("../secrets.txt", "", ""));
    EXPECT_FALSE(Upload::QueueUpload("", "", ""));
    EXPECT_FALSE(Upload::QueueUpload("sub/a.jpg", "", ""));
    ASSERT_TRUE(Upload::QueueUpload("gone.jpg", "", "")); // not in the folder
    ASSERT_TRUE(listener.WaitForResults(1));
    service.sessionToken.clear(); // read on the upload thread only after the first result
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "", ""));
    ASSERT_TRUE(listener.WaitForResults(2));
    const auto results = listener.Results();
    EXPECT_EQ((std::pair<std::string, int32_t>("gone.jpg", 6)), results[0]);
    // An empty token makes GetSession return false, which gives 105, the code that a
    // NOT_AUTHORISED reply maps to as well.
    EXPECT_EQ((std::pair<std::string, int32_t>("a.jpg", 105)), results[1]);
    EXPECT_TRUE(service.StartedPosts().empty());
}

TEST_F(ScreenshotUploadTest, WithoutListenersADroppedConnectionIsRecordedInTheFilesEntryOnly)
{
    // Two entries are prepared: a.jpg, which should receive the result, and old.jpg, which should
    // stay as it is. b.jpg has none on purpose.
    service.section = TagContainer::MakeNew();
    TagContainer a = TagContainer::MakeNew();
    a.SetString(TagContainer::MakeTagName("title"), Zel::PString("Dawn"));
    service.section.SetSoup(TagContainer::MakeTagName("a.jpg"), a);
    TagContainer other = TagContainer::MakeNew();
    other.SetString(TagContainer::MakeTagName("tags"), Zel::PString("kept"));
    service.section.SetSoup(TagContainer::MakeTagName("old.jpg"), other);

    service.Hold(true); // both start in the first cycle
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "Dawn", ""));
    ASSERT_TRUE(Upload::QueueUpload("b.jpg", "", ""));
    service.Hold(false);
    ASSERT_TRUE(service.WaitForStarted(2));
    // Begins before the posts finish, as the line looked for below is written when the result is
    // handled.
    LogCapture log;
    service.Finish(0, 8, nullptr); // the connection dropped
    service.Finish(1, 0, "{\"status\": true}");
    ASSERT_TRUE(service.WaitFor([&] { return service.released == 2; }));
    // Ends the upload thread, so the section and the write count read below no longer change.
    Upload::Shutdown();

    const TagContainer section = service.GetScreenshotsSection();
    EXPECT_EQ(1, service.sectionWrites); // b.jpg has no entry: no record
    const TagContainer entry = section.GetSoup(TagContainer::MakeTagName("a.jpg"));
    // The default of -1 makes a missing tag differ from any recorded result used here.
    EXPECT_EQ(8, entry.GetInt(TagContainer::MakeTagName("upload-result"), -1));
    EXPECT_EQ("Dawn", Text(entry, "title"));
    EXPECT_EQ("kept", Text(section.GetSoup(TagContainer::MakeTagName("old.jpg")), "tags"));
    EXPECT_FALSE(section.HasTag(TagContainer::MakeTagName("b.jpg")));
    bool said = false;
    for (const LogCapture::Line& line : log.Take())
        said = said || line.text == "ScreenshotUploadThread::NotifyResult> 'a.jpg' was not uploaded (8)";
    EXPECT_TRUE(said);
    EXPECT_EQ("JPEG-A", service.files["a.jpg"]); // the screenshot is untouched
}

TEST_F(ScreenshotUploadTest, TheThreadEndsTenSecondsAfterTheLastResult)
{
    Upload::AddListener(&listener);
    service.autoReply = true;
    // Keeps the ending job from running, so the moment between the thread's decision to end and
    // its deletion can be looked at.
    service.HoldJobs(true);
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "", ""));
    ASSERT_TRUE(listener.WaitForResults(1));
    ASSERT_TRUE(service.WaitForEndingJob());
    // Both times come from the test clock, so the difference is exactly 10000 ms and the test does
    // not really wait that long.
    EXPECT_EQ(10000, service.jobQueuedAt - listener.LastAt());
    EXPECT_TRUE(Upload::HasThread()); // until the job has deleted it
    // The thread object still exists, but with no work left it does not count as busy.
    EXPECT_FALSE(Upload::IsBusy());
    service.RunEndingJob();
    EXPECT_FALSE(Upload::HasThread());
    EXPECT_EQ(-1.0f, Upload::GetProgress("a.jpg"));
}

TEST_F(ScreenshotUploadTest, ARequestMadeWhileTheThreadEndsWaitsAndStartsANewThread)
{
    Upload::AddListener(&listener);
    service.autoReply = true;
    service.HoldJobs(true);
    ASSERT_TRUE(Upload::QueueUpload("a.jpg", "", ""));
    ASSERT_TRUE(service.WaitForEndingJob()); // the old thread has decided to end
    // The held job stays held; this is for the new thread, whose ending job then runs without the
    // test's help.
    service.HoldJobs(false);
    bool queued = false;
    // Needs a thread of its own: the request waits until the old upload thread is deleted, and
    // that happens in RunEndingJob below. Made on the test's thread, it would never get there.
    std::thread late([&] { queued = Upload::QueueUpload("b.jpg", "", ""); });
    service.RunEndingJob();
    // Joining first makes it valid to read queued, which the other thread wrote without a lock.
    late.join();
    EXPECT_TRUE(queued);
    ASSERT_TRUE(listener.WaitForResults(2));
    const std::vector<FakeUploadService::Started> started = service.StartedPosts();
    ASSERT_EQ(2u, started.size());
    EXPECT_EQ("b.jpg", started[1].file);
    EXPECT_EQ((std::pair<std::string, int32_t>("b.jpg", 0)), listener.Results()[1]);
}

TEST(ScreenshotUploadReplies, JsonRepliesMapToTheirCodes)
{
    struct Case
    {
        const char* reply;
        int32_t code;
        const char* logged;
    };
    // API_MAINTENANCE_MODE gives 106 wherever it stands in the list, even next to another known
    // message. Matching is exact, so the lower-case form counts as unknown and gives 102. 101
    // covers replies with no usable status or with a failure that has no message.
    const Case cases[] = {
        {"{\"status\": true}", 0, nullptr},
        {"{\"status\": false, \"messages\": [\"HMC_UPLOAD_IMAGE_POST_INVALID_PWD\", \"API_MAINTENANCE_MODE\"]}", 106,
         nullptr},
        {"{\"status\": false, \"messages\": [\"API_MAINTENANCE_MODE\", \"HMC_UPLOAD_IMAGE_POST_NOT_AUTHORISED\"]}", 106,
         nullptr},
        {"{\"status\": false, \"messages\": [\"HMC_UPLOAD_IMAGE_POST_NOT_AUTHORISED\"]}", 105, nullptr},
        {"{\"status\": false, \"messages\": [\"HMC_UPLOAD_IMAGE_POST_FUNCTION_NOT_AVAILABLE\"]}", 104, nullptr},
        {"{\"status\": false, \"messages\": [\"HMC_UPLOAD_IMAGE_POST_TIMESTAMP_REQUIRED\"]}", 103, nullptr},
        {"{\"status\": false, \"messages\": [\"api_maintenance_mode\"]}", 102, nullptr},
        {"{\"status\": false, \"messages\": [\"SOMETHING_NEW\"]}", 102, nullptr},
        {"{\"status\": false}", 101, "Screenshot upload attempt returned failure status with no error code"},
        {"{\"status\": false, \"messages\": []}", 101,
         "Screenshot upload attempt returned failure status with no error code"},
        {"{\"messages\": [\"API_MAINTENANCE_MODE\"]}", 101, "No status code in result from screenshot upload"},
        {"[true]", 101, "No status code in result from screenshot upload"},
        {"<html>busy</html>", 101, "Failed to parse result from screenshot upload (err=-12)"},
        {"", 101, "Failed to parse result from screenshot upload (err=-3)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Called directly, without a service or a thread, since it needs nothing but the text.
        EXPECT_EQ(c.code, Upload::ParseReply(c.reply)) << c.reply;
        bool said = false;
        for (const LogCapture::Line& line : log.Take())
            said = said || (c.logged && line.text == c.logged && line.level == 3);
        EXPECT_EQ(c.logged != nullptr, said) << c.reply;
    }
}

// The download layer lets a service reply run to gigabytes; the thread reads
// a reply whole, so one longer than any status reply is refused unread.
TEST(ScreenshotUploadReplies, ARepliesFileIsReadWholeUpToItsBoundAndRefusedPastIt)
{
    vosktest::TempFolder folder("screenshot-replies");
    struct Case
    {
        const char* what;
        std::string bytes;
        bool read;
    };
    // The bound itself is still accepted; one byte more is refused.
    const Case cases[] = {
        {"a status reply", "{\"status\": true}", true},
        {"an empty reply", "", true},
        {"a reply at the bound", std::string(Upload::kMaxReplyBytes, ' '), true},
        {"a reply past the bound", std::string(Upload::kMaxReplyBytes + 1, ' '), false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Path() + "/reply";
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before it is read. Binary mode keeps the size exact on Windows too.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        LogCapture log;
        // A starting value that shows whether the call touched it: a refused reply must leave it
        // as "before".
        std::string reply = "before";
        EXPECT_EQ(Upload::ReadReplyFile(path, reply), c.read) << c.what;
        EXPECT_EQ(reply, c.read ? c.bytes : std::string("before")) << c.what;
        bool said = false;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The message must name the file's real size.
        for (const LogCapture::Line& line : log.Take())
            said = said || (line.level == 3 && line.text.rfind("ScreenshotUploadThread::ReadReplyFile> the reply is " +
                                                                   std::to_string(c.bytes.size()) + " bytes",
                                                               0) == 0);
        EXPECT_EQ(said, !c.read) << c.what;
    }
    std::string reply;
    EXPECT_FALSE(Upload::ReadReplyFile(folder.Path() + "/missing", reply));
}

TEST(ScreenshotUploadReplies, OnlyPlainNamesAreFilesOfTheFolder)
{
    // Spaces and dots inside a name are fine. Both slashes are refused, as are the empty name and
    // the two directory names, so a name cannot lead out of the folder.
    const std::pair<const char*, bool> cases[] = {
        {"a.jpg", true}, {"2026-12-30 21.00.01.jpg", true}, {"", false}, {".", false},
        {"..", false},   {"../a.jpg", false},               {"x/a.jpg", false}, {"x\\a.jpg", false},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(plain, Upload::IsPlainFileName(name)) << name;
}

} // namespace
