#include "text/CXStringVector.h"

void CXStringVector::PushBack(const CXString& string)
{
    // The copy is taken before the vector may reallocate under an element of
    // its own.
    CXString copy(string);
    m_items.push_back(std::move(copy));
}
