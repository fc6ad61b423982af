/*
 * Both constructors pass name and subject to the message base and default-construct the folder
 * part.
 */
#include "datanode/CXMessageDNValueParam.h"

CXMessageDNValueParam::CXMessageDNValueParam(const CXString& name, CXMessageTarget* subject) : CXMessage(name, subject)
{
}

CXMessageDNValueParam::CXMessageDNValueParam(const char* name, CXMessageTarget* subject) : CXMessage(name, subject) {}

CXMessageDNValueParam::~CXMessageDNValueParam() = default;
