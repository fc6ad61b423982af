#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script router as a trigger sees it: message nodes by id.
class TriggerRouter
{
public:
    virtual ~TriggerRouter() = default;
    // Whether the node id still resolves to a node; and whether it is marked for deletion.
    virtual bool NodeExists(int32_t node) const = 0;
    virtual bool NodeDeleting(int32_t node) const = 0;
    // Posts a message from one node to another, no delay.
    virtual void Post(int32_t source, int32_t destination, const char* major, const char* minor) = 0;
    // Seconds on the global clock.
    virtual double Now() const = 0;
};

class TriggerObserver
{
public:
    virtual ~TriggerObserver() = default;
    virtual void OnObjectEntered(int32_t node) = 0;
    virtual void OnObjectLeft(int32_t node) = 0;
};

// Watches which objects are near a point and tells scripts when they come,
// stop and go. Objects are reported into it (squared horizontal distance and
// a stopped flag); about three times a second of scaled time it compares what
// was reported with what it knew and posts each change as a message pair: the
// trigger's name and the event from the owner to the object, and "Object" and
// the event from the object to the owner.
//
// World thread only; no lock.
class TriggerBase
{
public:
    static constexpr float kPassSeconds = 0.33f;

    TriggerBase() = default;
    ~TriggerBase();
    TriggerBase(const TriggerBase&) = delete;
    TriggerBase& operator=(const TriggerBase&) = delete;

    // An empty name posts nothing (the lists and the observer still work).
    void Init(TriggerRouter* router, int32_t ownerNode, std::string name);
    void SetObserver(TriggerObserver* observer) { m_observer = observer; }
    void SetRadii(float outer, float inner, bool innerZone);
    void ReportObject(int32_t node, float distanceSquared, bool stopped);
    // False when the trigger has nothing to watch (the world drops it from its list).
    bool Update(float step);
    bool Reset();
    bool ReEnter(int32_t node);
    bool InnerReEnter(int32_t node);
    float GetEntryTime(int32_t node, bool inner) const;
    size_t CountInside(bool inner) const { return inner ? m_inner.size() : m_outer.size(); }

private:
    struct Entry
    {
        int32_t node;
        int32_t flags;
        double entryTime;
    };
    static constexpr int32_t kReported = 1, kAnnounced = 4, kStoppedReport = 8, kStopAnnounced = 16;

    void Report(std::vector<Entry>& list, int32_t node, int32_t value, bool tellObserver);
    void Announce(int32_t node, const char* event, bool isLeave);
    void Pass(std::vector<Entry>& list, const char* enter, const char* leave, bool tellObserver);
    bool Reannounce(const std::vector<Entry>& list, int32_t node, const char* event);

    float m_outerSquared = 400.0f;
    float m_innerSquared = 0.0f;
    bool m_innerZone = false;
    TriggerRouter* m_router = nullptr;
    int32_t m_owner = 0;
    TriggerObserver* m_observer = nullptr;
    std::string m_name;
    float m_accumulator = 0.0f;
    std::vector<Entry> m_outer;
    std::vector<Entry> m_inner;
};
