#include "labels/UIIconControl.h"

#include <memory>
#include <string>

#include "draw/CageGraf.h"
#include "draw/CageRegion.h"
#include "draw/CageSharedBitmap.h"
#include "draw/UIBitmap.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStreamFile.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"

UIIconControl::UIIconControl()
{
    SetDrawingMode(kDrawnByParent);
    SetTakesFocusOnClick(false);
}

UIIconControl::~UIIconControl()
{
    DropBitmap();
}

void UIIconControl::DropBitmap()
{
    if (m_ownsBitmap)
        delete m_bitmap;
    m_bitmap = nullptr;
    m_ownsBitmap = false;
}

void UIIconControl::LoadFile(const CXString& path)
{
    DropBitmap();
    m_ownsBitmap = true;
    const std::string name = path.Text() ? path.Text() : "";
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    CXBitmap loaded;
    CXStreamFile file;
    if (file.Open(path, CXStreamFile::kRead)) {
        CXString type(extension.c_str());
        type.ToLowerAscii();
        if (loaded.Load(file, type) != CXResultOK)
            loaded.Release();
        file.Close();
    }
    m_shared.Reset();
    auto image = std::make_unique<UIBitmap>();
    image->Assign(loaded);
    if (image->IsValid())
        m_bitmap = image.release();
    else
        Zel::LogWarning("UIIconControl::LoadFile> cannot read the image '%s'", name.c_str());
    Invalidate();
}

void UIIconControl::SetBitmap(UIBitmap* bitmap)
{
    DropBitmap();
    m_shared.Reset();
    m_bitmap = bitmap;
    Invalidate();
}

void UIIconControl::SetSharedImage(CageSharedBitmap* image)
{
    DropBitmap();
    m_shared = CXAutoReference<CageSharedBitmap>::Share(image);
    Invalidate();
}

CageRegion UIIconControl::GetRegion(int32_t kind)
{
    if (kind == 0)
        return m_transparent ? CageRegion() : CageRegion(CageRect::Make(0, 0, GetWidth(), GetHeight()));
    return UICustomControl::GetRegion(kind);
}

void UIIconControl::Paint(CageGraf& graf)
{
    const CageRect all = CageRect::Make(0, 0, GetWidth(), GetHeight());
    CXColor white;
    white.SetRGBA(1, 1, 1, 1);
    if (m_shared) {
        UICustomControl::Paint(graf);
        if (m_imageState != 1)
            graf.DrawCXBitmap(m_shared.Get(), all, white);
        return;
    }
    if (m_bitmap && m_bitmap->IsValid()) {
        UICustomControl::Paint(graf);
        graf.DrawBitmap(*m_bitmap, all, white);
        return;
    }
    CXColor reddish;
    reddish.SetRGBA(0.8f, 0.4f, 0.4f, 1);
    graf.FillRect(all, reddish);
}

void UIIconControl::MouseEvent(CagePoint point, int32_t, int32_t kind)
{
    if (kind != kRelease || point.x < 0 || point.x >= GetWidth() || point.y < 0 || point.y >= GetHeight())
        return;
    CXMessagePostTask::Get().Post(this, std::make_unique<CXMessage>(m_messageName, this),
                                  CXMessagePostTask::KeepAlive(), CXUnixTimeMillis());
}
