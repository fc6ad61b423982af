/*
 * Invokes the callback kinds that wrap function objects: -1 means nothing was called, while a call
 * that was made answers 1 or the predicate's 1 or 0.
 */
#include "tasks/TCXCallbackBase.h"

#include "system/VoskLog.h"

int32_t TCXCallbackBase::Invoke(void*)
{
    return -1;
}

int32_t TCXCallbackStdFunction::Invoke(void* argument)
{
    if (!m_function) {
        VoskLog::LogToCurrent(3, "TCXCallbackStdFunction::Invoke> empty function");
        return -1;
    }
    m_function(argument);
    return 1;
}

int32_t TCXCallbackBoostBool::Invoke(void* argument)
{
    if (!m_function) {
        VoskLog::LogToCurrent(3, "TCXCallbackBoostBool::Invoke> empty function");
        return -1;
    }
    return m_function(argument) ? 1 : 0;
}
