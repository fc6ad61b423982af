// A render plug-in for tests. It records every call it gets (frames only
// the first time; read with ORUTestPluginTakeLog) and answers
// "LoadAssetMesh" by what the mesh file says:
//   "refuse"   answers -1;
//   "silent"   answers nothing;
//   "unknown"  frames a load whose stream holds one vertex buffer, then the
//              unknown command 263, then the end marker;
//   "triangle N" (N a whole number of metres, 1 to 1000) a one-triangle
//              mesh as below standing upright, facing -y: (0, 0, 0),
//              (N, 0, 0), (0, 0, N), drawn up to 150 N metres away;
//   otherwise  a one-triangle mesh framed by the load markers, under the
//              next handle (1, 2, ...): (0, 0, 0), (1, 0, 0), (0, 1, 0),
//              drawn up to 150 metres away.
// Instances become mesh nodes whose node id is the instance id (each logged
// with a second line of its value in thousandths); unloads
// delete the mesh and its objects through the deletion stream.

#include "ORUGraphicsCommands.h"
#include "ORUInterface.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<std::string> g_log;
ORUHandle g_graphics = nullptr;
int32_t g_nextHandle = 1;
int64_t g_frames = 0;

void Record(const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.push_back(line);
}

std::string Text(ORUHandle object)
{
    const char* text = ORUGetStringText(object);
    return text ? text : "(null)";
}

ORUHandle Answer(int32_t value)
{
    ORUHandle stream = ORUAllocStream(4, 0);
    ORUStreamWriteInt32(stream, value);
    return stream;
}

// size 0: the flat metre triangle; else the upright one of that size.
void WriteVertexBuffer(ORUHandle s, int32_t id, float size = 0.0f)
{
    // Format 2: position and one texture coordinate, 20 bytes a vertex.
    const float flat[15] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float upright[15] = {0, 0, 0, 0, 0, size, 0, 0, 1, 0, 0, 0, size, 0, 1};
    const float* vertices = size > 0.0f ? upright : flat;
    ORUHandle bytes = ORUAllocBuffer(vertices, sizeof flat);
    ORUStreamWriteInt32(s, ORUG_CreateVertexBuffer);
    ORUStreamWriteInt32(s, id);
    ORUStreamWriteInt8(s, 2);
    ORUStreamWriteInt32(s, 3);
    ORUStreamWriteInt32(s, 20);
    ORUStreamWriteORUObjectReference(s, bytes);
    ORURelease(bytes);
}

// The legs of a "triangle N" file's triangle; 0 for any other text.
float TriangleSize(const std::string& content)
{
    const std::string prefix = "triangle ";
    if (content.compare(0, prefix.size(), prefix) != 0 || content.size() == prefix.size() ||
        content.size() > prefix.size() + 4)
        return 0.0f;
    int size = 0;
    for (size_t i = prefix.size(); i < content.size(); ++i) {
        if (content[i] < '0' || content[i] > '9')
            return 0.0f;
        size = size * 10 + (content[i] - '0');
    }
    return size >= 1 && size <= 1000 ? float(size) : 0.0f;
}

void WriteTriangleMesh(ORUHandle s, int32_t handle, float size)
{
    const int32_t vb = handle * 10 + 1, ib = handle * 10 + 2, material = handle * 10 + 3;
    WriteVertexBuffer(s, vb, size);
    const uint16_t indices[3] = {0, 1, 2};
    ORUHandle bytes = ORUAllocBuffer(indices, sizeof indices);
    ORUStreamWriteInt32(s, ORUG_CreateIndexBuffer);
    ORUStreamWriteInt32(s, ib);
    ORUStreamWriteInt32(s, 3);
    ORUStreamWriteORUObjectReference(s, bytes);
    ORURelease(bytes);
    ORUHandle type = ORUAllocLabel("StdOneTex");
    ORUStreamWriteInt32(s, ORUG_MaterialCreate);
    ORUStreamWriteInt32(s, material);
    ORUStreamWriteORUObjectReference(s, type);
    ORURelease(type);
    ORUStreamWriteInt32(s, ORUG_CreateMesh);
    ORUStreamWriteInt32(s, handle);
    const float b = size > 0.0f ? size : 1.0f;
    for (float v : {-b, -b, 0.0f, b, b, 2.0f * b})
        ORUStreamWriteFloat(s, v);
    ORUStreamWriteInt8(s, 1);       // one LOD
    ORUStreamWriteFloat(s, 150.0f * b); // its distance, longer for a larger triangle
    ORUStreamWriteInt8(s, 1);       // one chunk
    ORUStreamWriteInt32(s, ib);
    ORUStreamWriteInt32(s, vb);
    ORUStreamWriteInt8(s, 0); // triangle list
    ORUStreamWriteFloat(s, 1.0f);
    ORUStreamWriteInt32(s, material);
}

ORUHandle LoadAssetMesh(ORUHandle arguments)
{
    ORUStreamSeek(arguments, 0);
    ORUHandle id = ORUStreamReadAssetID(arguments);
    ORUHandle folder = ORUStreamReadString(arguments);
    ORUHandle file = ORUStreamReadORUObjectReference(arguments);
    const std::string content(static_cast<const char*>(ORUBufferGetPointer(file)), size_t(ORUBufferGetByteLength(file)));
    Record("LoadAssetMesh " + std::to_string(ORUGetAssetIDUserID(id)) + ":" + std::to_string(ORUGetAssetIDContentID(id)) +
           ":" + std::to_string(ORUGetAssetIDVersion(id)) + " " + Text(folder) + " " + content);
    ORURelease(id);
    ORURelease(folder);
    ORURelease(file);
    if (content == "refuse")
        return Answer(-1);
    if (content == "silent")
        return nullptr;
    int32_t handle;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        handle = g_nextHandle++;
    }
    ORUHandle s = ORUGraphicsGetCreationStream(g_graphics);
    ORUStreamWriteInt32(s, ORUG_BeginResourceLoad);
    ORUStreamWriteInt32(s, handle);
    if (content == "unknown") {
        WriteVertexBuffer(s, handle * 10 + 1);
        ORUStreamWriteInt32(s, 263);
    } else {
        WriteTriangleMesh(s, handle, TriangleSize(content));
    }
    ORUStreamWriteInt32(s, ORUG_EndResourceLoad);
    ORUStreamWriteInt32(s, handle);
    ORURelease(s);
    return Answer(handle);
}

void Instance(ORUHandle arguments, int32_t command, const char* name)
{
    ORUStreamSeek(arguments, 0);
    const int32_t handle = ORUStreamReadInt32(arguments, -1);
    const int32_t instance = ORUStreamReadInt32(arguments, -1);
    const int16_t cx = ORUStreamReadInt16(arguments, -1);
    const int16_t cy = ORUStreamReadInt16(arguments, -1);
    float values[5];
    ORUStreamReadFloatArray(arguments, values, 5);
    Record(std::string(name) + " " + std::to_string(handle) + " " + std::to_string(instance) + " " + std::to_string(cx) +
           " " + std::to_string(cy) + " " + std::to_string(int(values[0])) + " " + std::to_string(int(values[1])) + " " +
           std::to_string(int(values[2])));
    // The instance's value (the mesh scale) in thousandths, on a line of its own.
    Record(std::string(name) + "Value " + std::to_string(instance) + " " + std::to_string(int(values[4] * 1000.0f)));
    ORUHandle s = ORUGraphicsGetCreationStream(g_graphics);
    ORUStreamWriteInt32(s, command);
    ORUStreamWriteInt32(s, handle);
    ORUStreamWriteInt32(s, instance);
    ORUStreamWriteInt16(s, cx);
    ORUStreamWriteInt16(s, cy);
    for (float v : values)
        ORUStreamWriteFloat(s, v);
    ORURelease(s);
}

ORUHandle Dispatch(void* user, const char* name, ORUHandle arguments)
{
    (void)user;
    const std::string function = name;
    if (function == "ORURenderPluginInit") {
        ORUHandle graphics = ORUGetArrayElement(arguments, 0);
        {
            std::lock_guard<std::mutex> hold(g_lock);
            ORURelease(g_graphics);
            g_graphics = graphics;
        }
        Record("ORURenderPluginInit " + std::to_string(ORUGetObjectClass(graphics)));
        return nullptr;
    }
    if (function == "RenderORUGraphics") {
        ORUStreamSeek(arguments, 0);
        const float step = ORUStreamReadFloat(arguments, -1.0f);
        const double time = ORUStreamReadFloat64(arguments, -1.0);
        const int8_t detail = ORUStreamReadInt8(arguments, -1);
        char line[96];
        std::snprintf(line, sizeof line, "RenderORUGraphics %.2f %.1f %d", double(step), time, int(detail));
        // Only the first frame is logged: frames come every turn.
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_frames++ == 0)
            g_log.push_back(line);
        return nullptr;
    }
    if (function == "LoadAssetMesh")
        return LoadAssetMesh(arguments);
    if (function == "UnloadAssetMesh") {
        ORUStreamSeek(arguments, 0);
        const int32_t handle = ORUStreamReadInt32(arguments, -1);
        Record("UnloadAssetMesh " + std::to_string(handle));
        ORUHandle s = ORUGraphicsGetDeletionStream(g_graphics);
        ORUStreamWriteInt32(s, ORUG_DeleteMesh);
        ORUStreamWriteInt32(s, handle);
        ORUStreamWriteInt32(s, ORUG_DeleteVertexBuffer);
        ORUStreamWriteInt32(s, handle * 10 + 1);
        ORUStreamWriteInt32(s, ORUG_DeleteIndexBuffer);
        ORUStreamWriteInt32(s, handle * 10 + 2);
        ORUStreamWriteInt32(s, ORUG_MaterialDelete);
        ORUStreamWriteInt32(s, handle * 10 + 3);
        ORURelease(s);
        return nullptr;
    }
    if (function == "CreateMeshInstance") {
        Instance(arguments, ORUG_CreateMeshNode, "CreateMeshInstance");
        return nullptr;
    }
    if (function == "SetMeshInstancePosition") {
        Instance(arguments, ORUG_SetMeshNodeTransform, "SetMeshInstancePosition");
        return nullptr;
    }
    if (function == "DestroyMeshInstance") {
        ORUStreamSeek(arguments, 0);
        const int32_t handle = ORUStreamReadInt32(arguments, -1);
        const int32_t instance = ORUStreamReadInt32(arguments, -1);
        Record("DestroyMeshInstance " + std::to_string(handle) + " " + std::to_string(instance));
        ORUHandle s = ORUGraphicsGetDeletionStream(g_graphics);
        ORUStreamWriteInt32(s, ORUG_DeleteMeshNode);
        ORUStreamWriteInt32(s, handle);
        ORUStreamWriteInt32(s, instance);
        ORURelease(s);
        return nullptr;
    }
    std::string line = function;
    for (uint32_t i = 0; i < ORUGetArrayCount(arguments); ++i) {
        ORUHandle element = ORUGetArrayElement(arguments, i);
        line += " " + Text(element);
        ORURelease(element);
    }
    Record(line);
    return nullptr;
}

void Finish(void* user)
{
    (void)user;
    std::lock_guard<std::mutex> hold(g_lock);
    ORURelease(g_graphics);
    g_graphics = nullptr;
    g_log.push_back("Finish");
}

} // namespace

extern "C" {

ORU_API ORUHandle ORUEntryPoint(ORUHandle context)
{
    ORUContextLog(context, "test plug-in loaded");
    Record("ORUEntryPoint " + std::to_string(ORUGetObjectClass(context)));
    return ORUAllocLibrary(&Dispatch, &Finish, nullptr);
}

// The calls so far, one a line, and forgets them.
ORU_API size_t ORUTestPluginTakeLog(char* out, size_t capacity)
{
    std::string all;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const std::string& line : g_log)
            all += line + "\n";
        g_log.clear();
    }
    if (out && capacity) {
        const size_t n = all.size() < capacity - 1 ? all.size() : capacity - 1;
        std::memcpy(out, all.data(), n);
        out[n] = 0;
    }
    return all.size();
}

// Frames drawn so far ("RenderORUGraphics" calls).
ORU_API int64_t ORUTestPluginFrameCount(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_frames;
}

// The wind the program last gave the plug-in's graphics object (x, y, z,
// strength); 0 before the plug-in has one.
ORU_API int32_t ORUTestPluginWind(float* out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_graphics || !out)
        return 0;
    ORUGraphicsGetWindData(g_graphics, out);
    return 1;
}

// Lets go of the graphics object and starts handles at 1 again.
ORU_API void ORUTestPluginReset(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    ORURelease(g_graphics);
    g_graphics = nullptr;
    g_nextHandle = 1;
    g_frames = 0;
    g_log.clear();
}

} // extern "C"
