/*
 * Posts a module's close message and keeps its named flags in a set.
 */
#include "module/HolvarInterfaceModule.h"

bool HolvarInterfaceModule::CloseModule(const std::string& argument)
{
    if (m_closePosted || !m_poster)
        return false;
    // Set before the poster runs, so a poster that calls back into CloseModule gets false.
    m_closePosted = true;
    m_poster("close-holvar-interface-module", argument);
    return true;
}

void HolvarInterfaceModule::SetFlag(const std::string& name, bool on)
{
    if (on)
        m_flags.insert(name);
    else
        m_flags.erase(name);
}
