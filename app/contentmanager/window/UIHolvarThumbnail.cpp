#include "window/UIHolvarThumbnail.h"

#include "thumbnails/HolvarContentImages.h"

#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

UIHolvarThumbnail::UIHolvarThumbnail(HolvarContentImages* loader)
    : CXTask("UIHolvarThumbnail"), m_loader(loader)
{
    CXMainTaskHost().Attach(this);
}

UIHolvarThumbnail::~UIHolvarThumbnail()
{
    CXMainTaskHost().Detach(this);
}

HolvarContentImages& UIHolvarThumbnail::Loader() const
{
    return m_loader ? *m_loader : HolvarContentImages::Global();
}

void UIHolvarThumbnail::SetAsset(const KUID& asset, int32_t kind)
{
    if (asset == m_asset && kind == m_kind)
        return;
    m_asset = asset;
    m_kind = kind;
    m_picture.reset();
    m_lastAsked = 0;
    Invalidate();
}

bool UIHolvarThumbnail::Fetch()
{
    if (m_picture || m_asset.IsNull())
        return false;
    m_lastAsked = CXUnixTimeMillis();
    m_picture = Loader().GetThumbnail(m_asset, this);
    return m_picture != nullptr;
}

void UIHolvarThumbnail::Step()
{
    if (m_picture || m_asset.IsNull() || CXUnixTimeMillis() - m_lastAsked < kRetryMillis)
        return;
    if (Fetch())
        Invalidate();
}

void UIHolvarThumbnail::Paint(CageGraf& graf)
{
    const CageRect whole = CageRect::Make(0, 0, GetWidth(), GetHeight());
    if (!m_picture)
        Fetch();
    graf.FillRect(whole, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
    if (m_picture && m_picture->IsValid())
        graf.DrawBitmap(*m_picture, whole, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
}
