/*
 * Gives the terrain tests their common tools: conversion between byte vectors and memory streams,
 * a fixture with a ground and no world, a builder for binary records, and a log capture. A test
 * can build bytes by hand, read them as a stream into a section, then save the section and compare
 * the bytes.
 */
#pragma once

#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "sections/GSECTION.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Bytes written into a memory stream, and a memory stream read back from bytes.
inline std::vector<uint8_t> StreamBytes(CXStreamDynamicBuffer& s)
{
    const uint64_t n = s.GetSize();
    return std::vector<uint8_t>(s.GetData(), s.GetData() + n);
}

inline std::unique_ptr<CXStreamDynamicBuffer> StreamOf(const std::vector<uint8_t>& bytes)
{
    auto s = std::make_unique<CXStreamDynamicBuffer>();
    if (!bytes.empty())
        s->Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so without the rewind a reader would find nothing.
    s->Seek(0, 0);
    return s;
}

// A ground without a world whose sections a test makes loaded, edits and saves.
class GroundSectionFixture : public ::testing::Test
{
protected:
    // Adds a section and loads it at once. A null result is recorded as a failure and still
    // returned, so callers must allow for it.
    GSECTION* Loaded(int16_t cx, int16_t cy, uint32_t tag)
    {
        GSECTION* s = ground.AddSection(PackedCellKey(cx, cy), tag);
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
            s->LoadNow();
        return s;
    }
    void SetHeight(GSECTION* s, float x, float y, float h)
    {
        GroundVertexAccessorRef a = s->GetVertexAccessor(x, y);
        // Leaves this helper only; the calling test goes on after the failure.
        ASSERT_TRUE(a);
        a->SetHeight(h);
    }
    std::vector<uint8_t> Save(GSECTION* s)
    {
        CXStreamDynamicBuffer out;
        EXPECT_TRUE(s->SaveSection(out));
        return StreamBytes(out);
    }

    // Declared before the ground, which is built on it, and therefore destroyed after it.
    GroundWorkerHost host;
    Ground ground{host};
};

struct ByteWriter
{
    std::vector<uint8_t> bytes;
    ByteWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& I16(int16_t v) { return Raw(&v, 2); }
    ByteWriter& I32(int32_t v) { return Raw(&v, 4); }
    ByteWriter& F32(float v) { return Raw(&v, 4); }
    // Appends the bytes as they lie in memory, so the numbers above take the machine's byte order.
    // Returning the writer allows chains: U8(255).F32(2.0f) gives five bytes.
    ByteWriter& Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// Captures the engine log's lines for one test.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines();
    size_t Count(const std::string& part);
};
