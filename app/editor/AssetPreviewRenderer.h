#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An asset's mesh as a preview shows it: its default mesh's triangles in the
// asset's own space (metres, z up), each with its chunk's colour (the centre
// texel of the chunk's first texture; grey without one) and its normals.
struct PreviewMesh
{
    struct Triangle
    {
        float corner[3][3];
        float normal[3][3];
        uint32_t colour; // red in the low byte
    };
    std::vector<Triangle> triangles;
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    bool Empty() const { return triangles.empty(); }
};

// The mesh an asset's "mesh-table" names first ("default" when it has one);
// false with the reason when the asset is not installed, names no mesh or the
// mesh does not read.
bool LoadPreviewMesh(const KUID& asset, PreviewMesh& mesh, std::string& error);

class StitchedMeshBuffers;

// The triangles of a track's stitched buffers as a preview mesh around a
// point (metres of cell (cellX, cellY), z up): each buffer's faces with its
// normals, in the centre texel's colour of its material's first texture in
// the asset its first piece was built for (grey without one); false with the
// reason when no buffer holds a triangle.
bool PreviewMeshOfTrack(const StitchedMeshBuffers& stitched, int16_t cellX, int16_t cellY, const double centre[3],
                        PreviewMesh& mesh, std::string& error);

// A preview picture: rgb bytes, row 0 at the top.
struct PreviewPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The preview's light: the sun's colour and the ambient colour (each 0..1 a
// channel); a face keeps ambient + sun x the cosine between its normal and
// the sun (south-east and high), so a roof in full sun keeps its colour.
struct PreviewLight
{
    float sun[3] = {0.55f, 0.55f, 0.55f};
    float ambient[3] = {0.45f, 0.45f, 0.45f};
};

// Draws a preview mesh through a render server into a view of its own and
// reads it back: the mesh's faces lit by a fixed sun from the south-east and
// high, over the sky's clear colour. Triangles go far to near, so the picture
// is right whether or not the view tests depth. The server is the program's
// running one (the published server, whose client interface the program's
// worlds use) when there is one, so no second server runs beside it; without
// one (tests, tools) the renderer starts a server of its own (the back end
// the program registered, else OpenGL on Mesa's surfaceless EGL context).
//
// Made, used and dropped on one thread; the server's own threads run inside.
class AssetPreviewRenderer
{
public:
    static constexpr float kVerticalFov = 0.8f; // radians
    static constexpr uint8_t kSky[3] = {96, 104, 120};

    AssetPreviewRenderer();
    ~AssetPreviewRenderer();
    AssetPreviewRenderer(const AssetPreviewRenderer&) = delete;
    AssetPreviewRenderer& operator=(const AssetPreviewRenderer&) = delete;

    // Readies pictures of the size on the program's running server, else
    // starts a server of its own (a server of its own from before is stopped
    // first); false with the reason. The program's server is never stopped
    // here: it must outlive the renderer.
    bool Start(int32_t width, int32_t height, const std::string& shaderFolder, std::string& error);
    // The pictures are drawn on a server the renderer started.
    bool DrawsOnItsOwnServer() const;
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The mesh seen from the eye towards the target (an empty mesh shows the
    // sky alone), with the overlay's triangles (the world's junction
    // overlays: their normals are not used) unlit in their colours after
    // it; false with the reason.
    bool Draw(const PreviewMesh& mesh, const double eye[3], const double target[3], PreviewPicture& picture,
              std::string& error, const PreviewLight& light = PreviewLight(), const PreviewMesh* overlay = nullptr);

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
