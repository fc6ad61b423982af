#include "streams/CXStreamHolvarAssetFile.h"

CXStreamHolvarAssetFile::CXStreamHolvarAssetFile(const CXString& nativePath, uint32_t mode)
    : CXStreamHolvarAsset(CXStreamHolvarAssetFileFlags | ((mode & 2) ? CXStreamCanWrite : 0)), m_path(nativePath)
{
    if (m_file.Open(nativePath, mode))
        m_flags |= CXStreamOpen;
    else
        SetError(m_file.GetError() != CXResultOK ? m_file.GetError() : CXResultFailed);
}

CXStreamHolvarAssetFile::~CXStreamHolvarAssetFile()
{
    m_file.Close();
}

uint64_t CXStreamHolvarAssetFile::GetSize()
{
    return IsOpen() ? m_file.GetSize() : 0;
}

CXResult CXStreamHolvarAssetFile::Close()
{
    const CXResult result = m_file.Close();
    ClearFlags(CXStreamOpen | CXStreamEndReached);
    SetError(result);
    return result;
}

CXResult CXStreamHolvarAssetFile::Flush()
{
    const CXResult result = m_file.Flush();
    SetError(result);
    return result;
}

void CXStreamHolvarAssetFile::GetDescription(CXString& out)
{
    out = CXString::Format("CXStreamHolvarAssetFile{%s}", m_path.Text());
}

uint64_t CXStreamHolvarAssetFile::ReadRaw(void* buffer, uint64_t n)
{
    if (!IsOpen()) {
        SetError(CXResultFailed);
        return 0;
    }
    const uint64_t got = m_file.ReadBytes(buffer, n);
    MovedTo(GetPosition() + int64_t(got));
    MarkEnd(got < n);
    if (got < n)
        SetError(m_file.GetError() != CXResultOK ? m_file.GetError() : CXResultEndOfData);
    return got;
}

uint64_t CXStreamHolvarAssetFile::WriteRaw(const void* bytes, uint64_t n)
{
    if (!IsOpen()) {
        SetError(CXResultFailed);
        return 0;
    }
    const uint64_t written = m_file.Write(bytes, n);
    MovedTo(GetPosition() + int64_t(written));
    if (written < n)
        SetError(m_file.GetError() != CXResultOK ? m_file.GetError() : CXResultFailed);
    return written;
}

int64_t CXStreamHolvarAssetFile::SeekRaw(int64_t position)
{
    if (!IsOpen())
        return 0;
    const int64_t at = m_file.Seek(position < 0 ? 0 : position, 0);
    MovedTo(at);
    return at;
}
