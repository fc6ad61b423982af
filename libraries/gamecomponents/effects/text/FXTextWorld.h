#pragma once

#include "memory/CXAutoReference.h"
#include "renderclient/ClientTexture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ClientView;
namespace E2 {
class ServerInterface;
}

// A read-back of one off-screen view's picture, asked for when it was made.
class FXTextReadBack
{
public:
    static constexpr int32_t kFailed = 0;
    static constexpr int32_t kDone = 1;
    static constexpr int32_t kBusy = 2;

    virtual ~FXTextReadBack() = default;
    virtual int32_t GetState() const = 0;
    // Once done: the picture's 32-bit texels, rows of `pitch` bytes; false
    // when there are none.
    virtual bool CopyPixels(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, int32_t& pitch) const = 0;
};

// What a text effect needs of its world: the world thread's job queue, on
// which the effect's read-back completes, the world's total of text-texture
// memory, and read-backs of views.
class FXTextWorld
{
public:
    FXTextWorld() : m_anchor(std::make_shared<FXTextWorld*>(this)) {}
    // Completions still queued find the world gone (see Anchor).
    virtual ~FXTextWorld() { *m_anchor = nullptr; }
    FXTextWorld(const FXTextWorld&) = delete;
    FXTextWorld& operator=(const FXTextWorld&) = delete;
    // Runs the job on the world's thread after what is queued; false once
    // the world takes no more jobs.
    virtual bool PostJob(std::function<void()> job) = 0;
    virtual void AddTextTextureBytes(int64_t delta) = 0;
    // A read-back of the view's output through the render server's texture
    // extractor; null when the server makes none.
    virtual std::unique_ptr<FXTextReadBack> ExtractView(ClientView& view);

    // The interface's glyph atlas as this world's client texture (the text
    // batches bind it), made on first use.
    ClientTexture* GetGlyphAtlas();
    // Before drawing a text and after: the atlas's pixels go up again when
    // glyphs were added since the last upload or the running server is not
    // the one they went to, and are on the server on return (bounded).
    void UploadGlyphAtlas();

    // What a queued completion holds instead of the world: null once the
    // world has gone (its owner may go before the queue that runs its jobs),
    // so a completion run after that posts nothing to it.
    std::shared_ptr<FXTextWorld*> Anchor() const { return m_anchor; }

private:
    std::shared_ptr<FXTextWorld*> m_anchor;
    CXAutoReference<ClientTexture> m_atlas;
    uint32_t m_atlasCells = 0;
    bool m_atlasLoaded = false;
    // The server the atlas's pixels went to: a stopped one's are gone.
    E2::ServerInterface* m_atlasServer = nullptr;
};
