#pragma once

#include "values/GSTrackedObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class GSRouter;
class TagContainer;

namespace GSRuntime {

class GSClass;
class GSGameObject;
class GSLibrary;
class GSMessage;
class GSObject;
class GSStack;

// One world of running scripts: every instance, native script object, static
// class object and game object belongs to exactly one context, and the
// context's router connects its game objects. Used on one OS thread.
class GSContext
{
public:
    static constexpr uint32_t kMagicAlive = 0xfeedceeb;
    static constexpr uint32_t kMagicDead = 0xdeadbeef;

    class ExceptionHandler
    {
    public:
        virtual void LogException(const char* text, GSStack* stack, GSGameObject* object, bool continues) = 0;
        virtual ~ExceptionHandler() = default;
    };

    // Builds the native object of a static class for a context (one reference), or null.
    using StaticClassFactory = std::function<GSObject*(GSClass*, GSContext*)>;
    // Builds the read-only Soup object a Message carries for a payload (one
    // reference), installed by the script classes; null until then.
    using PayloadWrapper = uint64_t (*)(GSContext*, const TagContainer&);
    // The soup a script parameter object carries, for the message natives.
    using PayloadReader = bool (*)(uint64_t reference, TagContainer& soup);

    struct GSLibraryContext
    {
        explicit GSLibraryContext(GSLibrary* library);
        ~GSLibraryContext();
        std::vector<GSObject*> staticObjects;
        GSLibrary* library;
    };

    GSContext();
    virtual ~GSContext();
    GSContext(const GSContext&) = delete;
    GSContext& operator=(const GSContext&) = delete;

    void NoteThread();
    GSLibraryContext* GetLibraryContext(GSLibrary* library);
    void RegisterStaticClassFactory(GSClass* cls, StaticClassFactory factory);
    GSObject* GetStaticObject(GSClass* cls);
    // The object that goes stops being the class's static object: its
    // factory goes, and its slot is emptied and gives back the count the
    // context holds, so nothing reaches the object once it has gone.
    void ForgetStaticObject(GSClass* cls, GSObject* object);
    uint64_t CreateScriptMessage(GSMessage* message, uint64_t source, uint64_t destination);
    static GSGameObject* FindGameObjectInAllContexts(uint32_t nodeId, bool includeAll);
    static const std::vector<GSContext*>& AllContexts();

    static void SetPayloadWrapper(PayloadWrapper wrapper);
    static void SetPayloadReader(PayloadReader reader);
    static PayloadReader GetPayloadReader();

    GSRouter* Router() const { return router; }
    static GSObjectTracker* TrackerOf(GSContext* context) { return context ? &context->objectTracker : nullptr; }

    GSObjectTracker objectTracker;
    std::map<GSClass*, StaticClassFactory> staticClassFactories;
    std::unordered_map<GSLibrary*, std::unique_ptr<GSLibraryContext>> libraryContexts;
    GSRouter* router = nullptr;
    uint32_t updateCount = 0;
    bool sharedAcrossContexts = false;
    uint32_t contextMagic = kMagicAlive;
    std::atomic<uint64_t> drivingThreadId{0};
    ExceptionHandler* exceptionHandler = nullptr;

    // Router natives.
    void NativeGetGameObjectById(GSStack* stack);
    void NativeGetForeignGameObject(GSStack* stack);
    void NativeGetGameObjectByName(GSStack* stack);
    void NativeDoesGameObjectStillExist(GSStack* stack);
    void NativeInfo(GSStack* stack);
    void NativePostMessage(GSStack* stack);
    void NativeGetCurrentThreadGameObject(GSStack* stack);

private:
    void ReleaseLibrariesAndRouter();
};

// "GameObject" and "Message" of the standard library "gs.gsl", found once.
GSClass* GSFindGameObjectClass();
GSClass* GSFindMessageClass();

} // namespace GSRuntime
