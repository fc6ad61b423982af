// The order of a scene view's passes: the main passes over the pre-pass,
// opaque, client, terrain and decal lists, an additive pass per point and
// spot light over what each reaches, then the alpha lists and the last
// client priority, each with its material mask and depth writes.

#include "context/RenderContextState.h"
#include "drawlists/AlphaDrawList.h"
#include "drawlists/ClientHackDrawList.h"
#include "drawlists/DecalDrawList.h"
#include "drawlists/DrawListGroup.h"
#include "drawlists/OpaqueDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "drawlists/TerrainDrawList.h"
#include "frame/DrawLightRecord.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewDrawState.h"
#include "manager/RenderContext.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "stages/RenderDrawStage.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawsceneordertests {

using namespace E2;

class StateContext : public RenderContext
{
public:
    RenderContextState* GetStateCache() override { return &state; }
    RenderContextState state{this};
};

// Logs "name mask" for every draw, with "+" for an additive pass, "w" when
// the pass writes depth, and the light type of a light pass.
class LoggingChunk : public ChunkProxy
{
public:
    LoggingChunk(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Draw(DrawListContext&, const DrawMethod& method, MaterialProxy*, NodeInstanceRecord*, int32_t) override
    {
        std::string line = m_name + " " + std::to_string(method.GetMaterialMask());
        if (method.IsAdditivePass())
            line += "+";
        const DrawLightRecord* light = method.GetLightBinding();
        if (light && light->lightType != 0)
            line += " L" + std::to_string(light->lightType);
        m_log->push_back(line);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

TEST(DrawSceneOrder, PassesAndBucketsDrawInTheirOrder)
{
    RenderServerManagerNull server;
    StateContext context;
    RenderDrawStage stage(&server);
    std::vector<std::string> log;
    std::vector<ChunkProxy*> chunks;
    auto* material = new MaterialProxy(0xFF); // drawn by every mask
    auto* proxy = new ViewProxy();
    proxy->width = 16;
    proxy->height = 16;
    proxy->outputMode = 5;
    proxy->ownTarget = new RenderTargetFrame();
    auto* view = new ViewDrawState(nullptr, proxy, nullptr, 3, 0);
    proxy->Release();
    DrawListGroup* lists = server.AcquireDrawListGroup();
    view->AttachDrawLists(lists);
    lists->Release();
    auto chunk = [&](const char* name) {
        chunks.push_back(new LoggingChunk(&log, name));
        return chunks.back();
    };
    // One entry in each half of each list, added out of their drawing order.
    lists->alpha->Add(1, 2, chunk("pfx1"), material, nullptr);
    lists->alpha->Add(0, 2, chunk("pfx0"), material, nullptr);
    lists->alpha->Add(0, 1, chunk("sorted0"), material, nullptr);
    lists->alpha->Add(0, 0, chunk("coverage0"), material, nullptr);
    lists->alpha->Add(1, 0, chunk("coverage1"), material, nullptr);
    lists->decal->Add(1, chunk("decal1"), material, nullptr);
    lists->decal->Add(0, chunk("decal0"), material, nullptr);
    lists->client->Add(0, 17, chunk("client17"), material, nullptr);
    lists->client->Add(0, 12, chunk("client12"), material, nullptr);
    lists->client->Add(0, 9, chunk("client9"), material, nullptr);
    lists->client->Add(1, 0, chunk("client0"), material, nullptr);
    lists->terrain->Add(1, chunk("terrain1"), material, nullptr);
    lists->terrain->Add(0, chunk("terrain0"), material, nullptr);
    lists->opaque->Add(1, chunk("opaque1"), material, nullptr);
    lists->opaque->Add(0, chunk("opaque0"), material, nullptr);
    lists->prePass->Add(0, chunk("pre0"), material, nullptr);
    // A point light and a spot light.
    ViewDrawState::PassLight point;
    point.type = 1;
    ViewDrawState::PassLight spot;
    spot.type = 2;
    view->AddPassLight(point);
    view->AddPassLight(spot);

    bool firstSync = true;
    stage.Render(&context, view, 1, firstSync);

    std::vector<std::string> want = {"pre0 2",      "opaque0 11", "opaque1 11",  "client0 11", "terrain0 16",
                                     "terrain1 16", "client9 11", "client12 11", "decal0 11",  "decal1 11"};
    for (int type : {1, 2}) {
        const std::string l = " L" + std::to_string(type);
        for (const char* line : {"opaque0 9+", "opaque1 9+", "client0 9+", "terrain0 16+", "terrain1 16+", "client9 9+",
                                 "client12 9+", "decal0 9+", "decal1 9+"})
            want.push_back(line + l);
        if (type == 2) {
            want.push_back("coverage0 9+" + l);
            want.push_back("coverage1 9+" + l);
        }
    }
    for (const char* line : {"coverage0 27", "coverage1 27", "sorted0 27", "pfx0 4", "pfx1 4", "client17 11"})
        want.push_back(line);
    EXPECT_EQ(log, want);

    view->Release();
    for (ChunkProxy* c : chunks)
        c->Release();
    material->Release();
}

} // namespace drawsceneordertests
