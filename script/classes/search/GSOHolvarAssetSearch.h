#pragma once

#include "context/GSGameObject.h"
#include "kuid/KUIDBlockList.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KOBFilterElement;
class KUIDSet;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

class GSOAsyncHolvarAssetSearchObject;

// Asset searches for scripts: filter codes with text values become a tree of
// the database's filter elements, run at once or on a worker thread, and
// the matches come back as the context's Asset objects, sorted when asked.
// One search object lives in a world's context; it polls its asynchronous
// searches once a world update. Used on the world's script thread.
class GSOHolvarAssetSearch : public GSRuntime::GSGameObject
{
public:
    explicit GSOHolvarAssetSearch(GSRuntime::GSContext* context);
    ~GSOHolvarAssetSearch() override;

    static void RegisterNatives();
    static bool LoadScriptClasses();

    // One element for a code and its text, or null with a script exception.
    static KOBFilterElement* CreateFilterElement(int32_t code, const char* value);
    // The tree of the two script arrays, or null with a script exception.
    static KOBFilterElement* BuildFilter(uint64_t types, uint64_t values);
    // The context's Asset objects of the KUIDs, sorted by key 0 .. 4 (-1 none),
    // as a new script array (one count).
    static uint64_t MakeAssetArray(GSRuntime::GSContext* context, const KUIDBlockList& kuids, int32_t sortKey,
                                   bool ascending);
    // Byte order in which letters compare without case and sort before
    // everything else printable.
    static int CompareTextCaseless(const char* a, const char* b);

    // A new asynchronous search object kept in the list (its count), or null.
    GSOAsyncHolvarAssetSearchObject* NewAsyncSearchObject();
    // Delivers finished searches; at most one finished object is let go.
    void PollAsyncSearches();
    size_t CountAsyncSearches() const { return asyncSearches.size(); }

    GSRuntime::GSContext* searchContext;
    std::vector<GSOAsyncHolvarAssetSearchObject*> asyncSearches; // one count on each instance

private:
    void Search(GSRuntime::GSStack* stack, bool arrays, bool sorted);
    void AsyncSearch(GSRuntime::GSStack* stack, bool arrays, bool sorted, bool featured);
    void NativeSearchAssets(GSRuntime::GSStack* stack);
    void NativeSearchAssetsArrays(GSRuntime::GSStack* stack);
    void NativeSearchAssetsSorted(GSRuntime::GSStack* stack);
    void NativeSearchAssetsSortedArrays(GSRuntime::GSStack* stack);
    void NativeAsyncSearchAssets(GSRuntime::GSStack* stack);
    void NativeAsyncSearchAssetsArrays(GSRuntime::GSStack* stack);
    void NativeAsyncSearchAssetsSorted(GSRuntime::GSStack* stack);
    void NativeAsyncSearchAssetsSortedArrays(GSRuntime::GSStack* stack);
    void NativeAsyncSearchFeaturedAssets(GSRuntime::GSStack* stack);
    void NativeNewAsyncSearchObject(GSRuntime::GSStack* stack);
};

// One background search, reporting its end with the message
// "HolvarAssetSearch", "AsyncResult" posted to itself.
//
// Lock: `lock` guards filter, resultSet, results and the start test
// between the script thread and the worker "UploadList"; resultsReady is an
// atomic the worker sets after storing resultSet.
class GSOAsyncHolvarAssetSearchObject : public GSRuntime::GSGameObject
{
public:
    explicit GSOAsyncHolvarAssetSearchObject(GSRuntime::GSContext* context);
    ~GSOAsyncHolvarAssetSearchObject() override;

    static void RegisterNatives();
    static bool LoadScriptClasses();

    // Takes the tree; false (with a script exception) when the object was started before.
    bool StartSearch(KOBFilterElement* tree);
    void DeliverResults();
    // Waits for a started worker (tests and destruction).
    void Join();
    bool ResultsReady() const { return resultsReady.load(); }
    uint64_t Results();

    std::mutex lock;
    std::thread thread;
    std::atomic<bool> resultsReady{false};
    std::unique_ptr<KOBFilterElement> filter;
    std::unique_ptr<KUIDBlockList> resultSet;
    int32_t sortKey = -1;
    bool sortAscending = true;
    uint64_t results = 0;
    int32_t searchMode = 0;
    int32_t featuredLimit = -1;

private:
    void SearchThread();
    void NativeGetResults(GSRuntime::GSStack* stack);

    GSRuntime::GSContext* m_searchContext;
};
