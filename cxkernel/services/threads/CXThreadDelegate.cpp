#include "threads/CXThreadDelegate.h"

#include "system/VoskLog.h"

CXThreadDelegate::CXThreadDelegate(const std::function<void()>& function)
    : CXThread("CXThreadDelegate"), m_function(function)
{
}

CXThreadDelegate* CXThreadDelegate::Create(const std::function<void()>& function)
{
    auto* delegate = new CXThreadDelegate(function);
    delegate->Start();
    return delegate;
}

CXThreadDelegate::~CXThreadDelegate()
{
    StopAndWait();
}

void CXThreadDelegate::Run()
{
    if (!m_function) {
        VoskLog::LogToCurrent(3, "CXThreadDelegate::Run> no function to run");
        return;
    }
    m_function();
}
