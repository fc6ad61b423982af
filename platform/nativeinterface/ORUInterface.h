#pragma once

// The native interface shared by the program and its render plug-ins: a
// small C library of reference-counted objects (strings, labels, arrays,
// asset ids, byte buffers, typed streams, graphics objects, plug-in library
// objects and context records). It is a shared library so that the program
// and every plug-in it loads use one copy of its state (the allocator and
// the label handler the program installs).
//
// Every call that returns an object hands the caller one reference, given
// back with ORURelease (null allowed). Objects may be referenced and released
// on any thread; a stream or graphics object is used by one thread at a time.
//
// Streams hold values as written, without type tags: a reader must read them
// in the order and with the widths they were written. A read past the end
// yields the reader's default. Object references in a stream are checked on
// reading: only objects the stream itself holds a reference to come back, so
// bytes forged by a plug-in can never be taken for an object.

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ORU_API __attribute__((visibility("default")))
#else
#define ORU_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The head of every object. Its fields belong to the library.
struct ORUObjectHeader
{
    int32_t objectClass;
    int32_t references;
    void (*destroy)(struct ORUObjectHeader* object);
};
typedef struct ORUObjectHeader* ORUHandle;

// Object classes answered by ORUGetObjectClass.
enum
{
    ORU_CLASS_NONE = 0,
    ORU_CLASS_STRING = 1,
    ORU_CLASS_ARRAY = 2,
    ORU_CLASS_ASSET_ID = 3,
    ORU_CLASS_GRAPHICS = 4,
    ORU_CLASS_LIBRARY = 5,
    ORU_CLASS_STREAM = 6,
    ORU_CLASS_CONTEXT = 7,
    ORU_CLASS_LABEL = 10,
    ORU_CLASS_BUFFER = 11,
};

// The tag of a context record's block.
#define ORU_CONTEXT_TAG 0x3F3F3F3Fu
// The version a context record carries and the size of the library's part.
#define ORU_CONTEXT_VERSION 420u
#define ORU_CONTEXT_LIBRARY_SIZE 40u

typedef void* (*ORUAllocateFunction)(uint64_t size);
typedef void (*ORUFreeFunction)(void* pointer);
// Interns a text and returns a pooled entry holding one reference (null for null).
typedef void* (*ORUInternLabelFunction)(const char* text);
typedef void (*ORUReleaseLabelFunction)(void* pooled);
typedef void (*ORULogFunction)(ORUHandle message);
// A plug-in library's dispatcher: the named function of the library, called
// with the argument object (a stream or an array, or null); answers an object
// with one reference for the caller, or null.
typedef ORUHandle (*ORULibraryFunction)(void* user, const char* name, ORUHandle arguments);
// Runs when the library object goes: the plug-in lets go of what it holds.
typedef void (*ORULibraryFinishFunction)(void* user);

// --- Objects ---
ORU_API int32_t ORUGetObjectClass(ORUHandle object);
ORU_API void ORUReference(ORUHandle object);
ORU_API void ORURelease(ORUHandle object);
// References held on the object (0 for null); for diagnostics and tests.
ORU_API int32_t ORUGetReferenceCount(ORUHandle object);
// Objects of every class alive in the process; for leak tests.
ORU_API int64_t ORUGetLiveObjectCount(void);

// --- Memory and callbacks ---
// The program's allocator (null, null: the C heap again).
ORU_API void ORUSetAllocator(ORUAllocateFunction allocate, ORUFreeFunction release);
ORU_API void ORUSetLabelHandler(ORUInternLabelFunction intern, ORUReleaseLabelFunction release);
// Memory from the installed allocator; null when none is left.
ORU_API void* ORUAllocMem(uint64_t size, uint32_t tag);
ORU_API void ORUFreeMem(void* pointer);

// --- Strings and labels ---
// A copy of the text; null text makes a string of null text.
ORU_API ORUHandle ORUAllocString(const char* text);
// The text of a string or a label; null for anything else.
ORU_API const char* ORUGetStringText(ORUHandle string);
// A label: the text interned through the label handler (kept as a copy too).
ORU_API ORUHandle ORUAllocLabel(const char* text);
// The pooled entry the label handler gave the label (no reference added).
ORU_API void* ORUGetLabelPooled(ORUHandle label);

// --- Arrays ---
ORU_API ORUHandle ORUAllocArray(uint32_t count);
// Takes a reference to the object; false for an index out of range.
ORU_API int32_t ORUSetArrayElement(ORUHandle array, uint32_t index, ORUHandle object);
ORU_API ORUHandle ORUAllocArrayWith1(ORUHandle object);
ORU_API uint32_t ORUGetArrayCount(ORUHandle array);
// The element with one reference for the caller; null when empty or out of range.
ORU_API ORUHandle ORUGetArrayElement(ORUHandle array, uint32_t index);

// --- Asset ids ---
ORU_API ORUHandle ORUAllocAssetID(int32_t userId, int32_t contentId, int32_t version);
ORU_API int32_t ORUGetAssetIDUserID(ORUHandle id);
ORU_API int32_t ORUGetAssetIDContentID(ORUHandle id);
ORU_API int32_t ORUGetAssetIDVersion(ORUHandle id);

// --- Buffers ---
// Keeps its own copy of the bytes (null bytes with a length give zeros).
ORU_API ORUHandle ORUAllocBuffer(const void* bytes, uint64_t length);
ORU_API const void* ORUBufferGetPointer(ORUHandle buffer);
ORU_API uint64_t ORUBufferGetByteLength(ORUHandle buffer);

// --- Streams ---
ORU_API ORUHandle ORUAllocStream(uint32_t capacity, uint32_t flags);
ORU_API void ORUStreamWriteInt32(ORUHandle stream, int32_t value);
ORU_API void ORUStreamWriteInt16(ORUHandle stream, int16_t value);
ORU_API void ORUStreamWriteInt8(ORUHandle stream, int8_t value);
ORU_API void ORUStreamWriteFloat(ORUHandle stream, float value);
ORU_API void ORUStreamWriteFloat64(ORUHandle stream, double value);
// Adds a reference to the object (null writes a null reference).
ORU_API void ORUStreamWriteORUObjectReference(ORUHandle stream, ORUHandle object);
ORU_API void ORUStreamSeek(ORUHandle stream, uint64_t position);
ORU_API uint64_t ORUStreamGetSize(ORUHandle stream);
ORU_API uint64_t ORUStreamGetPosition(ORUHandle stream);
// Cuts or extends (with zeros); references held past the new end are released.
ORU_API void ORUStreamResize(ORUHandle stream, uint64_t size);
ORU_API int32_t ORUStreamReadInt32(ORUHandle stream, int32_t defaultValue);
ORU_API int16_t ORUStreamReadInt16(ORUHandle stream, int16_t defaultValue);
ORU_API int8_t ORUStreamReadInt8(ORUHandle stream, int8_t defaultValue);
ORU_API float ORUStreamReadFloat(ORUHandle stream, float defaultValue);
ORU_API double ORUStreamReadFloat64(ORUHandle stream, double defaultValue);
// Count floats; those past the end become -1.0. Answers how many were read.
ORU_API uint32_t ORUStreamReadFloatArray(ORUHandle stream, float* destination, uint32_t count);
// The next object with one reference for the caller; null when none is left,
// when the reference was null or when the stream does not hold that object.
ORU_API ORUHandle ORUStreamReadORUObjectReference(ORUHandle stream);
// As above, and null unless the object is of the class.
ORU_API ORUHandle ORUStreamReadString(ORUHandle stream);
ORU_API ORUHandle ORUStreamReadAssetID(ORUHandle stream);

// --- Plug-in libraries ---
ORU_API ORUHandle ORUAllocLibrary(ORULibraryFunction function, ORULibraryFinishFunction finish, void* user);
// The named function of the library; null for no answer, a null library or label.
ORU_API ORUHandle ORUCallLibraryFunction(ORUHandle library, ORUHandle label, ORUHandle arguments);

// --- Graphics ---
ORU_API ORUHandle ORUAllocGraphics(void* reserved);
ORU_API ORUHandle ORUGraphicsGetCreationStream(ORUHandle graphics);
ORU_API ORUHandle ORUGraphicsGetRenderStream(ORUHandle graphics);
ORU_API ORUHandle ORUGraphicsGetDeletionStream(ORUHandle graphics);
ORU_API void ORUGraphicsSetWindData(ORUHandle graphics, float x, float y, float z, float strength);
// Direction (3 floats) then strength.
ORU_API void ORUGraphicsGetWindData(ORUHandle graphics, float* values);

// --- Context records ---
// The library's part of a context record: the first 40 bytes of a block of
// the record's full size from ORUAllocMem. It begins with the object header,
// so the record is ended with ORURelease (which gives the block back).
struct ORUContext
{
    struct ORUObjectHeader header;
    uint32_t version;
    uint32_t recordSize;
    ORULogFunction log;
    void* reserved;
};
ORU_API void ORUContextConstruct(struct ORUContext* context);
ORU_API void ORUContextDestruct(struct ORUContext* context);
// Sends the message to the context's log function (nothing without one).
ORU_API void ORUContextLog(ORUHandle context, const char* text);

// The export a plug-in provides: called once with its context, it answers the
// plug-in's library object (null refuses the load).
typedef ORUHandle (*ORUEntryPointFunction)(ORUHandle context);
#define ORU_ENTRY_POINT_NAME "ORUEntryPoint"

#ifdef __cplusplus
}
#endif
