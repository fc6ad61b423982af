/*
 * Implements a C interface of reference-counted objects such as strings, arrays, streams and
 * graphics objects. Make gives the caller one reference and stores a typed destroy function in the
 * header; the ORURelease that brings the count to zero calls it, and the destructor releases what
 * the object held. Typed entry points check the class first, so a null handle or one of another
 * class yields a default or does nothing. Allocator and label callbacks are shared by the process,
 * copied under a lock and called outside it. Stream contents and positions have no lock, so
 * threads sharing a stream must take turns.
 */
#include "ORUInterface.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Contexts and nested objects count too: one successful ORUAllocGraphics adds 4, the object itself
// and its three streams.
std::atomic<int64_t> g_liveObjects{0};

// Guards the four callback pointers below. It is held just long enough to copy or set them,
// because a callback that called a setter while it was held would deadlock.
std::mutex g_callbackLock;
ORUAllocateFunction g_allocate = nullptr;
ORUFreeFunction g_free = nullptr;
ORUInternLabelFunction g_intern = nullptr;
ORUReleaseLabelFunction g_releaseLabel = nullptr;

// A stream never grows past this; writes beyond it are dropped.
constexpr uint64_t kStreamLimit = uint64_t(1) << 30;

// The header is destroyed through a function pointer, so the cast back to the concrete type is
// what makes the right destructor run. Object must be the type that Make created.
template <typename Object>
void DestroyObject(ORUObjectHeader* object)
{
    delete static_cast<Object*>(object);
    g_liveObjects.fetch_sub(1);
}

template <typename Object>
Object* Make(int32_t objectClass)
{
    // Failure to allocate the object comes back as null rather than as an exception crossing the C
    // interface.
    auto* object = new (std::nothrow) Object();
    if (!object)
        return nullptr;
    object->objectClass = objectClass;
    object->references = 1;
    object->destroy = &DestroyObject<Object>;
    g_liveObjects.fetch_add(1);
    return object;
}

// Checks the class tag before the cast. The tag is read from the object itself, so the handle must
// still be live; a released one cannot be detected here.
template <typename Object>
Object* As(ORUHandle object, int32_t objectClass)
{
    return object && object->objectClass == objectClass ? static_cast<Object*>(object) : nullptr;
}

struct StringObject : ORUObjectHeader
{
    std::string text;
    // Keeps a string made from null apart from an empty one: ORUGetStringText returns null for the
    // first and "" for the second.
    bool isNull = true;
};

struct LabelObject : ORUObjectHeader
{
    ~LabelObject()
    {
        // The release handler is looked up when the label dies, so the one set last receives the
        // pooled pointer, whichever handler was set when the label was interned.
        ORUReleaseLabelFunction release;
        {
            std::lock_guard<std::mutex> hold(g_callbackLock);
            release = g_releaseLabel;
        }
        if (pooled && release)
            release(pooled);
    }
    std::string text;
    void* pooled = nullptr;
};

struct ArrayObject : ORUObjectHeader
{
    ~ArrayObject()
    {
        // Empty slots are null, which ORURelease ignores.
        for (ORUHandle element : elements)
            ORURelease(element);
    }
    std::vector<ORUHandle> elements;
};

// The defaults match what the getters return for a handle of another class.
struct AssetIdObject : ORUObjectHeader
{
    int32_t userId = -1;
    int32_t contentId = -1;
    int32_t version = 127;
};

struct BufferObject : ORUObjectHeader
{
    std::vector<uint8_t> bytes;
};

struct StreamObject : ORUObjectHeader
{
    ~StreamObject()
    {
        for (auto& entry : held)
            ORURelease(entry.second);
    }
    bool Write(const void* value, uint64_t size)
    {
        // Subtracting from the limit, instead of adding size to position, keeps the test free of
        // overflow. A write that does not fit is dropped whole and leaves the position alone.
        if (position > kStreamLimit || size > kStreamLimit - position)
            return false;
        // Grows only past the end: writing 4 bytes at position 6 of an 8-byte stream gives 10
        // bytes, while writing at position 0 overwrites in place.
        if (position + size > bytes.size())
            bytes.resize(size_t(position + size));
        std::memcpy(bytes.data() + position, value, size_t(size));
        position += size;
        return true;
    }
    bool Read(void* value, uint64_t size)
    {
        // All or nothing: with 3 bytes left, a 4-byte read fails, moves nothing and leaves those
        // bytes for a smaller read.
        if (position > bytes.size() || size > bytes.size() - position)
            return false;
        std::memcpy(value, bytes.data() + position, size_t(size));
        position += size;
        return true;
    }
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    // References the stream holds, by the offset of their bytes.
    std::map<uint64_t, ORUHandle> held;
};

struct LibraryObject : ORUObjectHeader
{
    ~LibraryObject()
    {
        // Runs once, on the last release, and is the place for the library's owner to free user.
        if (finish)
            finish(user);
    }
    ORULibraryFunction function = nullptr;
    ORULibraryFinishFunction finish = nullptr;
    void* user = nullptr;
};

struct GraphicsObject : ORUObjectHeader
{
    ~GraphicsObject()
    {
        ORURelease(creation);
        ORURelease(render);
        ORURelease(deletion);
    }
    ORUHandle creation = nullptr;
    ORUHandle render = nullptr;
    ORUHandle deletion = nullptr;
    // Keeps the four wind values together, so a reader never gets the direction of one update with
    // the strength of another.
    std::mutex windLock;
    float wind[4] = {1.0f, 0.0f, 0.0f, 0.5f};
};

// A failed read leaves the position where it was, so repeated reads at the end keep returning the
// default.
template <typename Value>
Value ReadValue(ORUHandle stream, Value defaultValue)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    Value value;
    if (!s || !s->Read(&value, sizeof value))
        return defaultValue;
    return value;
}

// Values are packed in the machine's byte order without padding: an int8 followed by an int32
// takes 5 bytes. The reader must ask for the same types in the same order. A failed write is not
// reported.
template <typename Value>
void WriteValue(ORUHandle stream, Value value)
{
    if (auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM))
        s->Write(&value, sizeof value);
}

// Used where a getter hands out an object that its container also keeps; the caller must release
// the result.
ORUHandle TakeReference(ORUHandle object)
{
    ORUReference(object);
    return object;
}

// Installed by ORUContextConstruct. The record goes back through ORUFreeMem, so a context that is
// released to zero must have been allocated with ORUAllocMem.
void DestroyContext(ORUObjectHeader* object)
{
    auto* context = reinterpret_cast<ORUContext*>(object);
    ORUContextDestruct(context);
    g_liveObjects.fetch_sub(1);
    ORUFreeMem(context);
}

// Blocks of ORUAllocMem carry the function that gives them back, so a block
// outlives a change of allocator.
constexpr uint64_t kBlockPrefix = 16;

void FreeWithC(void* pointer)
{
    std::free(pointer);
}

} // namespace

extern "C" {

int32_t ORUGetObjectClass(ORUHandle object)
{
    return object ? object->objectClass : ORU_CLASS_NONE;
}

void ORUReference(ORUHandle object)
{
    // Relaxed order is enough, as the caller already holds a reference and nothing is read on the
    // strength of the new count.
    if (object)
        __atomic_add_fetch(&object->references, 1, __ATOMIC_RELAXED);
}

void ORURelease(ORUHandle object)
{
    // Release order publishes this thread's writes to the object, and acquire order lets the
    // thread that reaches zero see those of the others before it destroys the object.
    if (object && __atomic_sub_fetch(&object->references, 1, __ATOMIC_ACQ_REL) == 0)
        object->destroy(object);
}

// A snapshot: other threads may change the count before the caller looks at it.
int32_t ORUGetReferenceCount(ORUHandle object)
{
    return object ? __atomic_load_n(&object->references, __ATOMIC_ACQUIRE) : 0;
}

int64_t ORUGetLiveObjectCount(void)
{
    return g_liveObjects.load();
}

void ORUSetAllocator(ORUAllocateFunction allocate, ORUFreeFunction release)
{
    std::lock_guard<std::mutex> hold(g_callbackLock);
    // The two functions are taken as a pair. If either is null both are cleared, and ORUAllocMem
    // goes back to malloc and free.
    g_allocate = allocate && release ? allocate : nullptr;
    g_free = allocate && release ? release : nullptr;
}

void ORUSetLabelHandler(ORUInternLabelFunction intern, ORUReleaseLabelFunction release)
{
    std::lock_guard<std::mutex> hold(g_callbackLock);
    g_intern = intern;
    g_releaseLabel = release;
}

void* ORUAllocMem(uint64_t size, uint32_t tag)
{
    (void)tag;
    // Rejects sizes that would wrap once the prefix is added, or that do not fit size_t.
    if (size > std::numeric_limits<uint64_t>::max() - kBlockPrefix ||
        size + kBlockPrefix > uint64_t(std::numeric_limits<size_t>::max()))
        return nullptr;
    ORUAllocateFunction allocate;
    ORUFreeFunction release;
    {
        // Both pointers are copied under one lock, so a block cannot be paired with the free
        // function of a different allocator.
        std::lock_guard<std::mutex> hold(g_callbackLock);
        allocate = g_allocate;
        release = g_free;
    }
    void* block = allocate ? allocate(size + kBlockPrefix) : std::malloc(size_t(size + kBlockPrefix));
    if (!block)
        return nullptr;
    if (!allocate)
        release = &FreeWithC;
    std::memcpy(block, &release, sizeof release);
    // The caller's memory starts after the prefix: a request for 100 bytes allocates 116 and
    // returns block + 16. The pointer is therefore valid for ORUFreeMem but not for free.
    return static_cast<uint8_t*>(block) + kBlockPrefix;
}

void ORUFreeMem(void* pointer)
{
    if (!pointer)
        return;
    // Steps back to the prefix to find the free function stored at allocation, so the pointer must
    // be exactly the one ORUAllocMem returned.
    uint8_t* block = static_cast<uint8_t*>(pointer) - kBlockPrefix;
    ORUFreeFunction release;
    std::memcpy(&release, block, sizeof release);
    release(block);
}

ORUHandle ORUAllocString(const char* text)
{
    auto* string = Make<StringObject>(ORU_CLASS_STRING);
    if (string && text) {
        string->text = text;
        string->isNull = false;
    }
    return string;
}

// Accepts strings and labels. The text belongs to the object, so the pointer is good only while a
// reference to it is held.
const char* ORUGetStringText(ORUHandle string)
{
    if (auto* s = As<StringObject>(string, ORU_CLASS_STRING))
        return s->isNull ? nullptr : s->text.c_str();
    if (auto* label = As<LabelObject>(string, ORU_CLASS_LABEL))
        return label->text.c_str();
    return nullptr;
}

ORUHandle ORUAllocLabel(const char* text)
{
    auto* label = Make<LabelObject>(ORU_CLASS_LABEL);
    if (!label)
        return nullptr;
    label->text = text ? text : "";
    ORUInternLabelFunction intern;
    {
        std::lock_guard<std::mutex> hold(g_callbackLock);
        intern = g_intern;
    }
    // Called without the lock. The pooled pointer is kept as it is and goes to the release handler
    // when the label is destroyed.
    if (intern)
        label->pooled = intern(label->text.c_str());
    return label;
}

void* ORUGetLabelPooled(ORUHandle label)
{
    auto* l = As<LabelObject>(label, ORU_CLASS_LABEL);
    return l ? l->pooled : nullptr;
}

ORUHandle ORUAllocArray(uint32_t count)
{
    auto* array = Make<ArrayObject>(ORU_CLASS_ARRAY);
    if (array)
        array->elements.assign(count, nullptr);
    return array;
}

int32_t ORUSetArrayElement(ORUHandle array, uint32_t index, ORUHandle object)
{
    auto* a = As<ArrayObject>(array, ORU_CLASS_ARRAY);
    if (!a || index >= a->elements.size())
        return 0;
    // The new object is referenced before the old one is released; storing the same object again
    // could otherwise destroy it in between. The array takes its own reference and the caller
    // keeps theirs.
    ORUReference(object);
    ORURelease(a->elements[index]);
    a->elements[index] = object;
    return 1;
}

// If the array cannot be made, the set does nothing on the null handle and null is returned.
ORUHandle ORUAllocArrayWith1(ORUHandle object)
{
    ORUHandle array = ORUAllocArray(1);
    ORUSetArrayElement(array, 0, object);
    return array;
}

uint32_t ORUGetArrayCount(ORUHandle array)
{
    auto* a = As<ArrayObject>(array, ORU_CLASS_ARRAY);
    return a ? uint32_t(a->elements.size()) : 0;
}

// Returns a new reference that the caller must release. Null means an empty slot as well as an
// index out of range.
ORUHandle ORUGetArrayElement(ORUHandle array, uint32_t index)
{
    auto* a = As<ArrayObject>(array, ORU_CLASS_ARRAY);
    if (!a || index >= a->elements.size())
        return nullptr;
    return TakeReference(a->elements[index]);
}

ORUHandle ORUAllocAssetID(int32_t userId, int32_t contentId, int32_t version)
{
    auto* id = Make<AssetIdObject>(ORU_CLASS_ASSET_ID);
    if (id) {
        id->userId = userId;
        id->contentId = contentId;
        id->version = version;
    }
    return id;
}

int32_t ORUGetAssetIDUserID(ORUHandle id)
{
    auto* a = As<AssetIdObject>(id, ORU_CLASS_ASSET_ID);
    return a ? a->userId : -1;
}

int32_t ORUGetAssetIDContentID(ORUHandle id)
{
    auto* a = As<AssetIdObject>(id, ORU_CLASS_ASSET_ID);
    return a ? a->contentId : -1;
}

int32_t ORUGetAssetIDVersion(ORUHandle id)
{
    auto* a = As<AssetIdObject>(id, ORU_CLASS_ASSET_ID);
    return a ? a->version : 127;
}

ORUHandle ORUAllocBuffer(const void* bytes, uint64_t length)
{
    if (length > kStreamLimit)
        return nullptr;
    auto* buffer = Make<BufferObject>(ORU_CLASS_BUFFER);
    if (!buffer)
        return nullptr;
    // Zero-filled first, so null bytes with a length of 16 give 16 zero bytes.
    buffer->bytes.assign(size_t(length), 0);
    if (bytes && length)
        std::memcpy(buffer->bytes.data(), bytes, size_t(length));
    return buffer;
}

// Points into the buffer's own storage and takes no reference; for an empty buffer it may be null.
const void* ORUBufferGetPointer(ORUHandle buffer)
{
    auto* b = As<BufferObject>(buffer, ORU_CLASS_BUFFER);
    return b ? b->bytes.data() : nullptr;
}

uint64_t ORUBufferGetByteLength(ORUHandle buffer)
{
    auto* b = As<BufferObject>(buffer, ORU_CLASS_BUFFER);
    return b ? uint64_t(b->bytes.size()) : 0;
}

ORUHandle ORUAllocStream(uint32_t capacity, uint32_t flags)
{
    (void)flags;
    auto* stream = Make<StreamObject>(ORU_CLASS_STREAM);
    // Capacity only reserves memory; the stream's size and position start at 0.
    if (stream)
        stream->bytes.reserve(capacity);
    return stream;
}

void ORUStreamWriteInt32(ORUHandle stream, int32_t value)
{
    WriteValue(stream, value);
}

void ORUStreamWriteInt16(ORUHandle stream, int16_t value)
{
    WriteValue(stream, value);
}

void ORUStreamWriteInt8(ORUHandle stream, int8_t value)
{
    WriteValue(stream, value);
}

void ORUStreamWriteFloat(ORUHandle stream, float value)
{
    WriteValue(stream, value);
}

void ORUStreamWriteFloat64(ORUHandle stream, double value)
{
    WriteValue(stream, value);
}

// Writes the handle as an 8-byte word and records a counted reference under the word's offset,
// which keeps the object alive while the stream holds it. A null object writes a zero word and
// records nothing.
void ORUStreamWriteORUObjectReference(ORUHandle stream, ORUHandle object)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    // A stream holding a reference to itself would never reach a count of zero.
    if (!s || object == stream)
        return;
    const uint64_t at = s->position;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(object);
    const uint64_t word = uint64_t(bits);
    if (!s->Write(&word, sizeof word))
        return;
    // Rewriting a slot gives up the reference held for its former object. This follows the write,
    // so a dropped write leaves the old entry intact.
    auto found = s->held.find(at);
    if (found != s->held.end()) {
        ORURelease(found->second);
        s->held.erase(found);
    }
    if (object)
        s->held[at] = TakeReference(object);
}

void ORUStreamSeek(ORUHandle stream, uint64_t position)
{
    // Clamped to the end, so seeking cannot open a gap: a seek to 50 in a 20-byte stream lands on
    // 20.
    if (auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM))
        s->position = position < s->bytes.size() ? position : s->bytes.size();
}

uint64_t ORUStreamGetSize(ORUHandle stream)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    return s ? uint64_t(s->bytes.size()) : 0;
}

uint64_t ORUStreamGetPosition(ORUHandle stream)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    return s ? s->position : 0;
}

void ORUStreamResize(ORUHandle stream, uint64_t size)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    if (!s || size > kStreamLimit)
        return;
    for (auto it = s->held.begin(); it != s->held.end();) {
        // A reference goes as soon as any of its 8 bytes is cut off. Resizing to 12 keeps the one
        // at offset 0 (0 + 8 = 8) and releases the one at offset 8 (8 + 8 = 16).
        if (it->first + sizeof(uint64_t) > size) {
            ORURelease(it->second);
            it = s->held.erase(it);
        } else {
            ++it;
        }
    }
    s->bytes.resize(size_t(size), 0);
    // Keeps the position within the stream, as Seek does.
    if (s->position > size)
        s->position = size;
}

int32_t ORUStreamReadInt32(ORUHandle stream, int32_t defaultValue)
{
    return ReadValue(stream, defaultValue);
}

int16_t ORUStreamReadInt16(ORUHandle stream, int16_t defaultValue)
{
    return ReadValue(stream, defaultValue);
}

int8_t ORUStreamReadInt8(ORUHandle stream, int8_t defaultValue)
{
    return ReadValue(stream, defaultValue);
}

float ORUStreamReadFloat(ORUHandle stream, float defaultValue)
{
    return ReadValue(stream, defaultValue);
}

double ORUStreamReadFloat64(ORUHandle stream, double defaultValue)
{
    return ReadValue(stream, defaultValue);
}

// Returns how many floats were really read and fills the other slots with -1. With 10 bytes left
// and a count of 4 it reads 2 floats, returns 2 and leaves 2 bytes unread. A null destination
// still advances the stream.
uint32_t ORUStreamReadFloatArray(ORUHandle stream, float* destination, uint32_t count)
{
    uint32_t read = 0;
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    for (uint32_t i = 0; i < count; ++i) {
        float value = -1.0f;
        if (s && s->Read(&value, sizeof value))
            ++read;
        else
            value = -1.0f;
        if (destination)
            destination[i] = value;
    }
    return read;
}

ORUHandle ORUStreamReadORUObjectReference(ORUHandle stream)
{
    auto* s = As<StreamObject>(stream, ORU_CLASS_STREAM);
    if (!s)
        return nullptr;
    // Taken before the read moves the position, because references are recorded by where their
    // word starts.
    const uint64_t at = s->position;
    uint64_t word = 0;
    if (!s->Read(&word, sizeof word) || word == 0)
        return nullptr;
    auto found = s->held.find(at);
    // The word is never turned back into a pointer. It must match the reference recorded at this
    // offset, so a plain number, or bytes overwritten since, gives null instead of a stray handle.
    if (found == s->held.end() || uint64_t(reinterpret_cast<uintptr_t>(found->second)) != word)
        return nullptr;
    return TakeReference(found->second);
}

ORUHandle ORUStreamReadString(ORUHandle stream)
{
    ORUHandle object = ORUStreamReadORUObjectReference(stream);
    if (ORUGetObjectClass(object) == ORU_CLASS_STRING)
        return object;
    // An object of another class is released here, since the read took a reference for it. The
    // position has still moved past its 8 bytes.
    ORURelease(object);
    return nullptr;
}

ORUHandle ORUStreamReadAssetID(ORUHandle stream)
{
    ORUHandle object = ORUStreamReadORUObjectReference(stream);
    if (ORUGetObjectClass(object) == ORU_CLASS_ASSET_ID)
        return object;
    ORURelease(object);
    return nullptr;
}

ORUHandle ORUAllocLibrary(ORULibraryFunction function, ORULibraryFinishFunction finish, void* user)
{
    auto* library = Make<LibraryObject>(ORU_CLASS_LIBRARY);
    if (library) {
        library->function = function;
        library->finish = finish;
        library->user = user;
    }
    return library;
}

ORUHandle ORUCallLibraryFunction(ORUHandle library, ORUHandle label, ORUHandle arguments)
{
    auto* l = As<LibraryObject>(library, ORU_CLASS_LIBRARY);
    // ORUGetStringText would also accept a string object, so the class is checked first: functions
    // are named by labels alone.
    const char* name = ORUGetObjectClass(label) == ORU_CLASS_LABEL ? ORUGetStringText(label) : nullptr;
    if (!l || !l->function || !name)
        return nullptr;
    return l->function(l->user, name, arguments);
}

ORUHandle ORUAllocGraphics(void* reserved)
{
    (void)reserved;
    auto* graphics = Make<GraphicsObject>(ORU_CLASS_GRAPHICS);
    if (!graphics)
        return nullptr;
    // A stream that cannot be made stays null; its getter then returns null and the destructor
    // skips it.
    graphics->creation = ORUAllocStream(0, 0);
    graphics->render = ORUAllocStream(0, 0);
    graphics->deletion = ORUAllocStream(0, 0);
    return graphics;
}

// The stream is shared, not copied: what the caller writes goes into the graphics object's own
// stream, and the returned reference must be released.
ORUHandle ORUGraphicsGetCreationStream(ORUHandle graphics)
{
    auto* g = As<GraphicsObject>(graphics, ORU_CLASS_GRAPHICS);
    return g ? TakeReference(g->creation) : nullptr;
}

ORUHandle ORUGraphicsGetRenderStream(ORUHandle graphics)
{
    auto* g = As<GraphicsObject>(graphics, ORU_CLASS_GRAPHICS);
    return g ? TakeReference(g->render) : nullptr;
}

ORUHandle ORUGraphicsGetDeletionStream(ORUHandle graphics)
{
    auto* g = As<GraphicsObject>(graphics, ORU_CLASS_GRAPHICS);
    return g ? TakeReference(g->deletion) : nullptr;
}

void ORUGraphicsSetWindData(ORUHandle graphics, float x, float y, float z, float strength)
{
    auto* g = As<GraphicsObject>(graphics, ORU_CLASS_GRAPHICS);
    if (!g)
        return;
    std::lock_guard<std::mutex> hold(g->windLock);
    g->wind[0] = x;
    g->wind[1] = y;
    g->wind[2] = z;
    g->wind[3] = strength;
}

// The destination must have room for four floats: x, y, z and strength.
void ORUGraphicsGetWindData(ORUHandle graphics, float* values)
{
    auto* g = As<GraphicsObject>(graphics, ORU_CLASS_GRAPHICS);
    if (!g || !values)
        return;
    std::lock_guard<std::mutex> hold(g->windLock);
    std::memcpy(values, g->wind, sizeof g->wind);
}

// Sets up a record in memory the caller provides, with one reference and no log function.
void ORUContextConstruct(ORUContext* context)
{
    if (!context)
        return;
    context->header.objectClass = ORU_CLASS_CONTEXT;
    context->header.references = 1;
    context->header.destroy = &DestroyContext;
    context->version = ORU_CONTEXT_VERSION;
    context->recordSize = uint32_t(sizeof(ORUContext));
    context->log = nullptr;
    context->reserved = nullptr;
    g_liveObjects.fetch_add(1);
}

// Leaves the memory and the live count alone; DestroyContext sees to both on the last release.
void ORUContextDestruct(ORUContext* context)
{
    if (context)
        context->log = nullptr;
}

void ORUContextLog(ORUHandle context, const char* text)
{
    if (ORUGetObjectClass(context) != ORU_CLASS_CONTEXT)
        return;
    ORULogFunction log = reinterpret_cast<ORUContext*>(context)->log;
    if (!log)
        return;
    // The message lives for the duration of the call; a log function that keeps it must take its
    // own reference.
    ORUHandle message = ORUAllocString(text);
    log(message);
    ORURelease(message);
}

} // extern "C"

// Stops the build if a change to ORUContext alters the size that the interface declares for it.
static_assert(sizeof(ORUContext) == ORU_CONTEXT_LIBRARY_SIZE, "the library's part of a context record");
