/*
 * Lets tests drive shader and program building and then look at what was asked for, with no
 * graphics device. The manager hands out the fake shaders and programs and writes the define text
 * that would go ahead of a shader's source. Shaders keep that text and programs keep the bindings
 * and sampler units they are given, all in public fields a test can read afterwards. A program can
 * also be saved and loaded again, which succeeds only when the digests in the file match those of
 * the description passed in.
 */
#pragma once

// A back end that compiles nothing: its shaders keep their text, its
// programs record what was asked of them and store their digest list as
// their cache data, so material start-up can be tested without a device.

#include "interface/VertexDecl.h"
#include "methods/ProgramDescription.h"
#include "shaders/FileAbstractor.h"
#include "shaders/GLSLProgram.h"
#include "shaders/GLSLShader.h"
#include "shaders/RenderShaderManager.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace materialtest {

class FakeShader : public E2::GLSLShader
{
public:
    explicit FakeShader(int32_t stage) : GLSLShader(stage) {}
    // The define segment goes in front of the source, so a test can search one string for both. A
    // "#error" anywhere in the joined text makes the compile fail, even inside a branch a real
    // preprocessor would skip.
    bool Compile(const char* source, const char* name, const char* segments, std::span<const E2::BlockBinding>) override
    {
        text = std::string(segments) + source;
        this->name = name;
        return text.find("#error") == std::string::npos;
    }
    std::string text;
    std::string name;
};

class FakeProgram : public E2::GLSLProgram
{
public:
    static constexpr uint32_t kDataTag = 0x46414B45u; // "FAKE"
    explicit FakeProgram(const char* name) : GLSLProgram(name) {}
    bool BindAttributeLocation(int32_t location, const char* attribute) override
    {
        bound.emplace_back(location, attribute);
        return true;
    }
    bool Apply(bool) override { return true; }
    void SetSamplerUnit(const SamplerEntry& entry, int32_t unit) override
    {
        // A null name is recorded as empty text, because building a std::string from a null
        // pointer is undefined.
        samplers.emplace_back(entry.name ? entry.name : "", unit);
    }
    bool DetermineUniforms(E2::GLSLUniforms*, const E2::BaseMaterial*, const std::vector<SamplerEntry>&,
                           const std::vector<E2::BlockBinding>&, bool, bool) override
    {
        return true;
    }
    // The tag, then the digest list the program was built under.
    bool SaveToCache(E2::FileAbstractor& file) override
    {
        const E2::ProgramDescription* d = GetProgramDescription();
        // Without a description there are no digests to store, so the save fails before anything
        // is written.
        if (!d)
            return false;
        const uint32_t tag = kDataTag;
        file.Write(&tag, 4, 1);
        file.Write(d->digests, 1, sizeof(d->digests));
        return true;
    }
    bool LoadFromCache(E2::FileAbstractor& file, const E2::ProgramDescription& description) override
    {
        uint32_t tag = 0;
        uint8_t digests[192];
        // The checks run left to right: a short read or a foreign tag stops before the digests are
        // read. Read results are compared as byte counts, so a usable record is 4 + 192 = 196
        // bytes.
        if (file.Read(&tag, 4, 1) != 4 || tag != kDataTag || file.Read(digests, 1, 192) != 192)
            return false;
        if (std::memcmp(digests, description.digests, 192) != 0)
            return false;
        loadedFromCache = true;
        // The program keeps its own copy of the description, so a program that came from the cache
        // has digests to write if it is saved again.
        SetProgramDescription(std::make_unique<E2::ProgramDescription>(description));
        return true;
    }
    void ReleaseCacheData() override { cacheDataReleased = true; }

    std::vector<std::pair<int32_t, std::string>> bound;
    std::vector<std::pair<std::string, int32_t>> samplers;
    bool loadedFromCache = false;
    bool cacheDataReleased = false;
};

class FakeShaderManager : public E2::RenderShaderManager
{
public:
    explicit FakeShaderManager(E2::RenderServerManager* server = nullptr) : RenderShaderManager(server)
    {
        RendererDescription renderer;
        renderer.apiName = "OpenGL";
        renderer.apiVersion = "OpenGL 3.3";
        renderer.version = "3.3 Fake";
        renderer.vendor = "Fake Vendor";
        renderer.renderer = "Fake Renderer";
        SetRendererDescription(renderer);
        SetApiFolders({"OpenGL/OpenGL33", "OpenGL", ""});
    }
    bool BuildDefineSegment(E2::ShaderSegmentSet& set, const E2::DefineList& stage, const E2::DefineList& defines,
                            const E2::VertexDecl*, const E2::BaseMaterial*) override
    {
        // Assignment, not appending: text left in the set from an earlier build is dropped. Stage
        // defines come before the general ones, so an entry FOO with value 1 adds the line
        // "#define FOO 1" in its list's turn.
        set.defineSegment = "// fake preamble\n";
        for (const E2::DefineList* list : {&stage, &defines})
            for (const auto& [name, value] : list->Entries())
                set.defineSegment += "#define " + name + " " + value + "\n";
        // The segment is already filled in when failDefines asks for a failure, so callers have to
        // go by the result and not by the text.
        return !failDefines;
    }
    E2::GLSLProgram* CreateProgram(const char* name, int32_t) override
    {
        // Counted per call, so a test can tell a newly created program from one that was reused.
        ++programsCreated;
        return new FakeProgram(name);
    }
    E2::GLSLShader* CreateShader(int32_t stage) override { return new FakeShader(stage); }

    bool failDefines = false;
    int32_t programsCreated = 0;
};

} // namespace materialtest
