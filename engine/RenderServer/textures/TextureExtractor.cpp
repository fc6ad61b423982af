/*
 * Runs one texture extraction as a state machine, from a client's request to a single posted
 * outcome. After Request, SetSource hands the work to the load queue, which calls back into
 * RunQueued or AbortQueued, while ExtractFrom copies at once on the calling thread. Both paths
 * feed XI_Begin, call DoExtract with the lock released, then feed the result. The first outcome
 * settles the extraction and is posted as a message, and OnComplete then calls the client's
 * completion. m_lock guards the state and the results.
 */
#include "textures/TextureExtractor.h"

#include "deferred/AsyncLoadQueue.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "events/ZelEvents.h"
#include "log/ZelLogChannel.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderTarget.h"

namespace E2 {

namespace {

struct Hold
{
    explicit Hold(Zel::CriticalSection& lock) : section(lock) { section.Lock(-1); }
    ~Hold() { section.Unlock(); }
    Zel::CriticalSection& section;
};

// The message that carries a finished extraction to its completion; it holds
// the extractor until it is delivered.
class TexExtractionComplete : public Zel::EventMsgBase
{
public:
    // The reference keeps the extractor alive while the message waits, even if everyone else has
    // let go.
    explicit TexExtractionComplete(TextureExtractorMain* e)
        : Zel::EventMsgBase(RenderManagerInternalEventNames::texExtractionComplete()), extractor(e)
    {
        if (extractor)
            extractor->AddRef();
    }
    ~TexExtractionComplete() override
    {
        if (extractor)
            extractor->Release();
    }
    // The clone takes its own reference through the constructor, so the local message in SetResult
    // can be destroyed independently.
    Zel::EventMsgBase* Clone() const override { return new TexExtractionComplete(extractor); }
    TextureExtractorMain* extractor;
};

constexpr const char* kListenerName = "TextureExtractorMain::OnTexureExtractionComplete";

} // namespace

// The handlers of the table; the argument is the extractor's Argument.
struct TextureExtractorHandlers
{
    using X = TextureExtractorMain;
    // The code is a template argument because a handler receives only the owner and the argument.
    // Returning false tells the caller that the input did not succeed, though the outcome is
    // recorded.
    template <int32_t Code>
    static bool Result(void* owner, void*)
    {
        static_cast<X*>(owner)->SetResult(Code);
        return false;
    }
    static bool ResultOfArgument(void* owner, void* argument)
    {
        static_cast<X*>(owner)->SetResult(static_cast<X::Argument*>(argument)->code);
        return false;
    }
    // Keeps the code it was given and succeeds only for code 0, so it serves both XI_Succeeded and
    // XI_Failed.
    static bool Report(void* owner, void* argument)
    {
        const int32_t code = static_cast<X::Argument*>(argument)->code;
        static_cast<X*>(owner)->SetResult(code);
        return code == 0;
    }
    // Out of order once the outcome is known: refused, the outcome stays.
    static bool Refuse(void*, void*) { return false; }
    static bool StoreRequest(void* owner, void* argument)
    {
        auto* x = static_cast<X*>(owner);
        auto* a = static_cast<X::Argument*>(argument);
        x->m_requestedLevels = a->levels;
        x->m_completion = std::move(a->completion);
        // Noted here so SetResult knows whether to post; an empty completion means no message is
        // sent.
        x->m_hasCompletion = static_cast<bool>(x->m_completion);
        return true;
    }
    static bool Enqueue(void* owner, void*)
    {
        auto* x = static_cast<X*>(owner);
        AsyncLoadQueue* queue = AsyncLoadQueue::GetPublished();
        bool pushed = false;
        // No published queue counts as a refusal and takes the same failure path below.
        if (queue) {
            AsyncLoadEntry entry(
                x, [x](bool background) { return x->RunQueued(background); },
                [x](bool remove) { x->AbortQueued(remove); });
            pushed = x->m_drawLane ? queue->PushDraw(std::move(entry)) : queue->PushBackground(std::move(entry));
        }
        if (!pushed) {
            Zel::LogError("TextureExtractorMain::Enqueue> the load queue refused the extraction");
            // Fed from inside the XI_SetSource action, so the client still gets an outcome when
            // nothing was queued.
            x->Feed(X::XI_Fail, X::kCopyFailed);
        }
        return pushed;
    }
};

// Each row gives a state, an input, the next state and an action. Rows with no action pass T
// instead. Inputs out of order mostly end the extraction with a code that says why.
void TextureExtractorMain::Build(Machine& m)
{
    using H = TextureExtractorHandlers;
    const auto T = &FSMMarkers::ReturnTrue;
    // Idle: only a request (or a failure) is in order.
    m.Set(XS_Idle, XI_Request, XS_Requested, &H::StoreRequest);
    // Covers every input between these two enumerators, so the loop depends on their order in the
    // enum.
    for (int32_t i = XI_SetSource; i <= XI_Failed; ++i)
        m.Set(XS_Idle, i, XS_Finished, &H::Result<kNotRequested>);
    // Requested.
    m.Set(XS_Requested, XI_Request, XS_Finished, &H::Result<kRequestedTwice>);
    m.Set(XS_Requested, XI_SetSource, XS_Queued, &H::Enqueue);
    // The direct path: ExtractFrom begins from XS_Requested without ever being queued.
    m.Set(XS_Requested, XI_Begin, XS_Extracting, nullptr, T);
    m.Set(XS_Requested, XI_Abort, XS_Finished, &H::Result<kOutOfOrder>);
    m.Set(XS_Requested, XI_OwnerReleased, XS_Finished, &H::Result<kOwnerReleased>);
    m.Set(XS_Requested, XI_Succeeded, XS_Finished, &H::Result<kOutOfOrder>);
    // A failure before the copy began (no frame, no colour target) keeps its code.
    m.Set(XS_Requested, XI_Failed, XS_Finished, &H::Report);
    // Queued.
    m.Set(XS_Queued, XI_Request, XS_Finished, &H::Result<kRequestedTwice>);
    m.Set(XS_Queued, XI_SetSource, XS_Finished, &H::Result<kOutOfOrder>);
    m.Set(XS_Queued, XI_Begin, XS_Extracting, nullptr, T);
    // An abort (the queue dropped or shut down) still answers the client.
    m.Set(XS_Queued, XI_Abort, XS_Finished, &H::Result<kOutOfOrder>);
    m.Set(XS_Queued, XI_OwnerReleased, XS_Finished, &H::Result<kOwnerReleased>);
    m.Set(XS_Queued, XI_Succeeded, XS_Finished, &H::Report);
    m.Set(XS_Queued, XI_Failed, XS_Finished, &H::Report);
    // Extracting: a second source is refused without touching the outcome.
    m.Set(XS_Extracting, XI_Request, XS_Finished, &H::Result<kRequestedTwice>);
    m.Set(XS_Extracting, XI_SetSource, XS_Extracting, &H::Refuse);
    m.Set(XS_Extracting, XI_Begin, XS_Extracting, nullptr, T);
    m.Set(XS_Extracting, XI_Abort, XS_Finished, &H::Result<kOutOfOrder>);
    m.Set(XS_Extracting, XI_OwnerReleased, XS_Finished, &H::Result<kOwnerReleased>);
    // The only way into XS_Complete, and so the only way GetStatus can come to answer 1.
    m.Set(XS_Extracting, XI_Succeeded, XS_Complete, &H::Report);
    m.Set(XS_Extracting, XI_Failed, XS_Finished, &H::Report);
    // Complete and Finished: the outcome is given; nothing changes it.
    for (int32_t i = 0; i < XI_Count; ++i) {
        m.Set(XS_Complete, i, XS_Complete, &H::Refuse);
        m.Set(XS_Finished, i, XS_Finished, &H::Refuse);
    }
    // These three rows set cells the loop above has already filled, so they must come after it.
    // XI_Begin stays refused in XS_Finished, which stops RunQueued before it copies anything.
    m.Set(XS_Complete, XI_Begin, XS_Complete, nullptr, T);
    m.Set(XS_Complete, XI_OwnerReleased, XS_Complete, nullptr, T);
    m.Set(XS_Finished, XI_OwnerReleased, XS_Finished, nullptr, T);
    // A failure code given from outside ends any extraction not yet decided.
    for (int32_t s = XS_Idle; s <= XS_Extracting; ++s)
        m.Set(s, XI_Fail, XS_Finished, &H::ResultOfArgument);
}

TextureExtractorMain::TextureExtractorMain() : m_machine(XS_Idle, this, &FSMMarkers::DoNothingReturnFalse, &Build)
{
    m_listener = new Zel::EventCallCppP<TextureExtractorMain>(Zel::PString(kListenerName), this,
                                                              &TextureExtractorMain::OnComplete);
    // Without a registry, or when it declines, m_listening does not become true and the destructor
    // has nothing to remove.
    if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry())
        m_listening = registry->AddListener(RenderManagerInternalEventNames::texExtractionComplete(), m_listener, false);
}

TextureExtractorMain::~TextureExtractorMain()
{
    // The registry is looked up again since it may be gone by now. The listener is removed before
    // its reference is dropped, because the removal still uses it.
    if (m_listening)
        if (Zel::EventRegistry* registry = Zel::EventThreadManager::Registry())
            registry->RemoveListener(RenderManagerInternalEventNames::texExtractionComplete(), *m_listener);
    m_listener->Release();
    if (m_source)
        m_source->Release();
    if (m_next)
        m_next->Release();
}

// Takes no lock itself; its callers hold m_lock across the call.
bool TextureExtractorMain::Feed(int32_t input, int32_t code)
{
    Argument argument;
    argument.code = code;
    return m_machine.DoInput(input, &argument);
}

void TextureExtractorMain::SetResult(int32_t code)
{
    // The first outcome wins. If the owner lets go during a copy, kOwnerReleased stays and the
    // later XI_Succeeded changes nothing.
    if (m_settled)
        return;
    m_settled = true;
    m_result = code;
    if (!m_hasCompletion)
        return;
    Zel::EventRegistry* registry = Zel::EventThreadManager::Registry();
    TexExtractionComplete message(this);
    static const Zel::PString sender("engine/RenderServer/TextureExtractorMain");
    // Posted rather than called here, because the table's actions run with m_lock held and the
    // client's code should not.
    if (!registry || !registry->PostMessage(message, 2, sender, nullptr, m_listener->GetTarget()))
        Zel::LogError("TextureExtractorMain::SetResult> the completion (code %d) could not be posted", code);
}

void TextureExtractorMain::OnComplete(void*, Zel::EventMsgBase* message, int32_t)
{
    auto* done = dynamic_cast<TexExtractionComplete*>(message);
    // Every extractor listens to the same event, so each one ignores messages that carry another
    // extractor.
    if (!done || done->extractor != this)
        return;
    Completion completion;
    uint32_t tag = 0;
    {
        // Copied under the lock and called after it is released, so the completion can use the
        // getters, which take the lock themselves.
        Hold hold(m_lock);
        completion = m_completion;
        tag = m_tag;
    }
    if (completion)
        completion(this, GetStatus(), tag);
}

// In order only once, from XS_Idle. A second request before the outcome ends the extraction with
// kRequestedTwice; after it, the request is refused.
bool TextureExtractorMain::Request(int32_t levels, Completion completion)
{
    Hold hold(m_lock);
    Argument argument;
    argument.levels = levels;
    argument.completion = std::move(completion);
    return m_machine.DoInput(XI_Request, &argument);
}

int32_t TextureExtractorMain::GetState() const
{
    Hold hold(m_lock);
    return m_machine.State();
}

int32_t TextureExtractorMain::GetStatus() const
{
    const int32_t state = GetState();
    // 2 while undecided, 1 for a completed copy, 0 for any other ending; GetResultCode then tells
    // why.
    return state < XS_Complete ? 2 : state == XS_Complete ? 1 : 0;
}

int32_t TextureExtractorMain::GetResultCode() const
{
    Hold hold(m_lock);
    return m_result;
}

uint32_t TextureExtractorMain::GetTag() const
{
    Hold hold(m_lock);
    return m_tag;
}

int32_t TextureExtractorMain::GetFormat() const
{
    Hold hold(m_lock);
    return m_format;
}

void TextureExtractorMain::GetSize(uint32_t& width, uint32_t& height) const
{
    Hold hold(m_lock);
    width = m_width;
    height = m_height;
}

int32_t TextureExtractorMain::GetLevelCount() const
{
    Hold hold(m_lock);
    return static_cast<int32_t>(m_levels.size());
}

// The pointer is borrowed and outlives the lock: it holds until SetLevels replaces the levels or
// the extractor goes. An index out of range gives null.
const std::vector<uint8_t>* TextureExtractorMain::GetLevelData(int32_t index) const
{
    Hold hold(m_lock);
    return index >= 0 && size_t(index) < m_levels.size() ? &m_levels[size_t(index)] : nullptr;
}

// Takes over the caller's reference to next, as no AddRef is made here. The old one is released
// outside the lock, since that may destroy it.
void TextureExtractorMain::SetNext(TextureExtractorMain* next)
{
    TextureExtractorMain* old = nullptr;
    {
        Hold hold(m_lock);
        old = m_next;
        m_next = next;
    }
    if (old)
        old->Release();
}

// Borrowed: no reference is added for the caller.
RenderTextureBuffer* TextureExtractorMain::GetSource() const
{
    Hold hold(m_lock);
    return m_source;
}

int32_t TextureExtractorMain::GetRequestedLevels() const
{
    Hold hold(m_lock);
    return m_requestedLevels;
}

// Takes the lock itself, as do SetFormat and SetSize, which fits a call from DoExtract, where the
// lock is not held.
void TextureExtractorMain::SetLevels(std::vector<std::vector<uint8_t>> levels)
{
    Hold hold(m_lock);
    m_levels = std::move(levels);
}

void TextureExtractorMain::SetFormat(int32_t format)
{
    Hold hold(m_lock);
    m_format = format;
}

void TextureExtractorMain::SetSize(uint32_t width, uint32_t height)
{
    Hold hold(m_lock);
    m_width = width;
    m_height = height;
}

bool TextureExtractorMain::SetSource(RenderTextureBuffer* source)
{
    Hold hold(m_lock);
    // A null source is itself an outcome: it ends an undecided extraction with kNoSource.
    if (!source)
        return Feed(XI_Fail, kNoSource);
    // A source named out of order is not kept.
    if (m_machine.State() != XS_Requested)
        return Feed(XI_SetSource);
    // Referenced before the old source is released, so naming the same buffer again cannot destroy
    // it. It is stored before the input is fed, because that input queues the work.
    source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
    return Feed(XI_SetSource);
}

bool TextureExtractorMain::RunQueued(bool background)
{
    m_lock.Lock(-1);
    // Refused when the extraction is already decided. The XI_Failed that follows is then refused
    // as well, so the earlier outcome stands and the answer is false.
    if (!Feed(XI_Begin)) {
        const bool result = Feed(XI_Failed, kCopyFailed);
        m_lock.Unlock();
        return result;
    }
    // Released for the copy, so getters, Fail and OwnerReleased can get in meanwhile.
    m_lock.Unlock();
    const bool copied = DoExtract();
    m_lock.Lock(-1);
    if (!copied) {
        const bool result = Feed(XI_Failed, kCopyFailed);
        m_lock.Unlock();
        return result;
    }
    // False even after a good copy if another outcome was recorded while the lock was free.
    const bool result = Feed(XI_Succeeded);
    // Detached under the lock, so this call alone owns the reference it releases below.
    TextureExtractorMain* next = m_next;
    m_next = nullptr;
    m_lock.Unlock();
    if (next) {
        // The chained extractor runs on this same thread, after this one's success only. After a
        // refused success it is just released.
        if (result)
            next->RunQueued(background);
        next->Release();
    }
    return result;
}

// Before the outcome, an abort of a requested extraction ends it with kOutOfOrder, so a waiting
// client still hears back.
void TextureExtractorMain::AbortQueued(bool removeFromQueue)
{
    Hold hold(m_lock);
    Argument argument;
    argument.flag = removeFromQueue;
    m_machine.DoInput(XI_Abort, &argument);
}

bool TextureExtractorMain::OwnerReleased()
{
    Hold hold(m_lock);
    return Feed(XI_OwnerReleased);
}

// Works from any undecided state, XS_Idle included; once decided, the first outcome stays.
bool TextureExtractorMain::Fail(int32_t code)
{
    Hold hold(m_lock);
    return Feed(XI_Fail, code);
}

bool TextureExtractorMain::ExtractFrom(RenderTargetFrame* frame, uint32_t tag)
{
    m_lock.Lock(-1);
    // Set before any input is fed, because OnComplete passes the tag on with failures too.
    m_tag = tag;
    // Null when there is no frame, or when colour target 0 is empty or not a texture buffer; all
    // of these end as kNoSource.
    auto* buffer = frame ? dynamic_cast<RenderTextureBuffer*>(frame->GetColour(0).target) : nullptr;
    if (!buffer) {
        const bool result = Feed(XI_Failed, kNoSource);
        m_lock.Unlock();
        return result;
    }
    buffer->AddRef();
    if (m_source)
        m_source->Release();
    m_source = buffer;
    // Without an earlier Request this input ends the extraction with kNotRequested and nothing is
    // copied.
    if (!Feed(XI_Begin)) {
        m_lock.Unlock();
        return false;
    }
    m_lock.Unlock();
    const bool copied = DoExtract();
    Hold hold(m_lock);
    // Unlike RunQueued, this path does not run the chained extractor.
    return copied ? Feed(XI_Succeeded) : Feed(XI_Failed, kCopyFailed);
}

bool TextureExtractorMain::DoExtract()
{
    // Copies nothing; false makes both RunQueued and ExtractFrom report kCopyFailed.
    return false;
}

} // namespace E2
