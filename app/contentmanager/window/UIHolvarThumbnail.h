#pragma once

#include "kuid/KUID.h"
#include "owner/UICustomControl.h"
#include "tasks/CXTask.h"

#include <cstdint>
#include <memory>

class HolvarContentImages;
class UIBitmap;

// One asset's picture, drawn stretched over white: asked of the content
// manager's thumbnail loader when painted, and asked again from the main
// thread's step (at most every kRetryMillis) until the loader has it, so the
// picture appears once read without the owner doing anything. An asset
// without a picture stays plain white. Main thread only.
class UIHolvarThumbnail : public UICustomControl, public CXTask
{
public:
    static constexpr int64_t kRetryMillis = 100;

    // The loader is not owned; null means the process-wide one.
    explicit UIHolvarThumbnail(HolvarContentImages* loader = nullptr);
    ~UIHolvarThumbnail() override;

    // A new asset or kind drops the picture; the same ones keep it.
    void SetAsset(const KUID& asset, int32_t kind);
    const KUID& Asset() const { return m_asset; }
    int32_t Kind() const { return m_kind; }
    bool HasPicture() const { return m_picture != nullptr; }

    void Paint(CageGraf& graf) override;
    void Step() override;

private:
    HolvarContentImages& Loader() const;
    // Takes the loader's picture when it has one; true when it did now.
    bool Fetch();

    HolvarContentImages* m_loader;
    KUID m_asset;
    int32_t m_kind = 3;
    std::shared_ptr<UIBitmap> m_picture;
    int64_t m_lastAsked = 0;
};
