#pragma once

#include "context/GSContext.h"
#include "text/ZelString.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class GSRouter;

// Told after every entry the log accepts (the exception dialog opens on it).
class ScriptExceptionListener
{
public:
    virtual ~ScriptExceptionListener() = default;
    virtual void OnExceptionLogged() = 0;
};

// A world's list of the script exceptions and load errors the user has not
// seen yet, newest first, with a repeat count per distinct title, so one
// failing script fills one entry rather than the whole list. It is the
// exception handler of the world's script context. While the exception
// dialog is open (suppressed) nothing new is taken. What is left when the
// log goes is written to the engine log.
//
// Used on the world thread only (exceptions from any other thread are
// dropped); it holds no lock.
class GSExceptionLog : public GSRuntime::GSContext::ExceptionHandler
{
public:
    static constexpr size_t kMaxEntries = 100;
    static constexpr int32_t kMaxCount = 10001; // stands for "more than 10000"

    struct Entry
    {
        Zel::String title;
        Zel::String details;
        int32_t count = 1;
    };

    // The description of the object a script ran on, for objects that show a
    // mesh ("<kuid:1:2> \"Name\""); false for others.
    using ObjectDescriber = std::function<bool(GSRuntime::GSGameObject*, Zel::String&)>;

    // Accepts exceptions from the calling thread, which is the world's.
    GSExceptionLog();
    ~GSExceptionLog() override;
    GSExceptionLog(const GSExceptionLog&) = delete;
    GSExceptionLog& operator=(const GSExceptionLog&) = delete;

    void SetWorldThread(std::thread::id id) { m_worldThread = id; }
    // Every running thread's stack goes to the script log with each exception.
    void SetRouter(GSRouter* router) { m_router = router; }
    void SetObjectDescriber(ObjectDescriber describer) { m_describer = std::move(describer); }

    void LogException(const char* text, GSRuntime::GSStack* stack, GSRuntime::GSGameObject* object,
                      bool continues) override;
    // A translated title and its details, from saved-game loading and replication.
    void LogError(const char* title, const char* details);

    void AddListener(ScriptExceptionListener* listener);
    void RemoveListener(ScriptExceptionListener* listener);

    // Read and set by the exception dialog.
    const std::deque<std::unique_ptr<Entry>>& Entries() const { return m_entries; }
    bool suppressed = false;

private:
    // The entry with the title, moved to the front and counted; null when new.
    Entry* Repeat(const Zel::String& title);
    void Push(const Zel::String& title, const Zel::String& details);
    void Trim();
    void Notify();

    std::thread::id m_worldThread;
    GSRouter* m_router = nullptr;
    ObjectDescriber m_describer;
    std::deque<std::unique_ptr<Entry>> m_entries;
    std::vector<ScriptExceptionListener*> m_listeners;
};
