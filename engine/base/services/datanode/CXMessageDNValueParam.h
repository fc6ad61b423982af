#pragma once

#include "tasks/CXMessage.h"
#include "datanode/DNMemoryValue.h"

// A message whose parameters are named values: the entries of its folder
// part, keyed by text. A sender builds it on its own stack, adds parameters
// with SetChild, hands it to the receiver and lets it go out of scope; no
// reference to it may outlive the handler.
class CXMessageDNValueParam : public DNMemoryValue, public CXMessage
{
public:
    CXMessageDNValueParam(const CXString& name, CXMessageTarget* subject);
    CXMessageDNValueParam(const char* name, CXMessageTarget* subject);
    ~CXMessageDNValueParam() override;
};
