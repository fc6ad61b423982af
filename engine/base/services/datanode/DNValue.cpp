/*
 * Supplies the neutral defaults of a node and the helpers built on its virtual operations.
 * Counting, indexing, searching and dumping walk from Begin with Next until IsEnd, so a class that
 * overrides Begin gets them without further work. The typed reads take GetData and convert it
 * through the translators. The shared null value, a plain DNValue, stands in wherever there is no
 * node to return.
 */
#include "datanode/DNValue.h"

#include "system/CXDebugOutput.h"
#include "datanode/DNIteratorRegistry.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNTranslator.h"
#include "datanode/DNTree.h"

#include <cstring>

// Kept out of the inline destructor because the header only declares DNIteratorRegistry, and
// deleting it properly needs the full type.
void DNValue::DeleteRegistry()
{
    delete m_registry;
    m_registry = nullptr;
}

DNIteratorHandle DNValue::Find(const DNData&)
{
    return DNIterator::EndIterator();
}

DNIteratorHandle DNValue::Append()
{
    return DNIterator::EndIterator();
}

DNIteratorHandle DNValue::Remove(DNIteratorHandle)
{
    return DNIterator::EndIterator();
}

DNIteratorHandle DNValue::Begin()
{
    return DNIterator::EndIterator();
}

uint32_t DNValue::Count()
{
    // The cost grows with the number of entries.
    uint32_t count = 0;
    for (DNIteratorHandle it = Begin(); !it->IsEnd(); it->Next())
        ++count;
    return count;
}

DNIteratorHandle DNValue::At(uint32_t index)
{
    // In a folder of two entries, index 1 takes one step and gives the second entry; index 2 steps
    // onto the end.
    DNIteratorHandle it = Begin();
    for (uint32_t i = 0; i < index; ++i) {
        if (it->IsEnd())
            break;
        it->Next();
    }
    if (it->IsEnd())
        return DNIterator::EndIterator();
    return it;
}

DNIteratorHandle DNValue::FindOrAppend(const DNData& key)
{
    DNIteratorHandle it = Find(key);
    if (!it->IsEnd())
        return it;
    // A class that keeps the default Append gets the end iterator back from here, so the result
    // isn't certain to be an entry.
    it = Append();
    it->SetKeyData(key);
    return it;
}

DNIteratorHandle DNValue::FindValue(const DNValueHandle& value)
{
    // Nodes are compared by address, so a different node with equal data doesn't match.
    for (DNIteratorHandle it = Begin(); !it->IsEnd(); it->Next())
        if (it->GetValue().Get() == value.Get())
            return it;
    return DNIterator::EndIterator();
}

CXResult DNValue::SetData(const DNData&)
{
    return CXResultNotHandled;
}

int32_t DNValue::GetKind()
{
    return DNKindEmpty;
}

DNData DNValue::GetData()
{
    return DNData();
}

CXResult DNValue::ReservedQuery(int64_t& value)
{
    value = 0;
    return CXResultNotHandled;
}

DNValueHandle DNValue::CreateData(const DNData&)
{
    return NullValue();
}

DNValueHandle DNValue::CreateFolder()
{
    return NullValue();
}

DNValueHandle DNValue::CreateKey(const DNData& datum)
{
    return DNValueHandle::Adopt(new DNMemoryDataValue(datum));
}

DNValueHandle DNValue::GetMetaData()
{
    return NullValue();
}

CXAutoReference<DNTree> DNValue::GetTree()
{
    return DNTree::Get();
}

CXString DNValue::ReservedText()
{
    return CXString();
}

DNValueHandle DNValue::ReservedValue()
{
    return NullValue();
}

CXString DNValue::DebugText() const
{
    return CXString("DNValue{}");
}

void DNValue::SetChild(const DNData& key, const DNData& value)
{
    // A class that keeps the default CreateData passes the null value on to SetValue.
    DNValueHandle node = CreateData(value);
    DNIteratorHandle it = FindOrAppend(key);
    it->SetValue(node);
}

void DNValue::SetChildValue(const DNData& key, DNValueHandle value)
{
    DNIteratorHandle it = FindOrAppend(key);
    it->SetValue(value);
}

bool DNValue::GetBool(bool defaultValue)
{
    DNData converted;
    // The length test guards the read of the first byte below; a converted datum of any other size
    // gives the default.
    if (DNTranslate(GetData(), DNKindBool, converted) != CXResultOK || converted.Length() != 1)
        return defaultValue;
    return converted.Data()[0] != 0;
}

int32_t DNValue::GetInt(int32_t defaultValue)
{
    // Left unset on purpose: it is read only when GetFixedBytes reports success.
    int32_t value;
    return DNData::GetFixedBytes(&value, sizeof value, GetData(), DNKindInt) ? value : defaultValue;
}

int64_t DNValue::GetInt64(int64_t defaultValue)
{
    const DNData datum = GetData();
    // A four-byte int is widened here with its sign, so -5 stays -5, and no translator is
    // involved. Other data goes through the conversion to the 64-bit kind.
    if (datum.Kind() == DNKindInt && datum.Length() == 4) {
        int32_t narrow;
        std::memcpy(&narrow, datum.Data(), 4);
        return narrow;
    }
    int64_t value;
    return DNData::GetFixedBytes(&value, sizeof value, datum, DNKindInt64) ? value : defaultValue;
}

float DNValue::GetFloat(float defaultValue)
{
    float value;
    return DNData::GetFixedBytes(&value, sizeof value, GetData(), DNKindFloat) ? value : defaultValue;
}

CXString DNValue::GetString(const CXString& defaultValue)
{
    DNData converted;
    // Only a failed conversion gives the default; a successful one is returned even when it is
    // empty.
    if (DNTranslate(GetData(), DNKindString, converted) != CXResultOK)
        return defaultValue;
    return converted.Bytes();
}

void DNValue::DumpToLog(const char* prefix)
{
    if (!prefix)
        prefix = "";
    // The prefix grows by one space per level. A folder "a" holding "b" with the string "x",
    // dumped with an empty prefix, prints "k: a" and then " k: b  v: x".
    const CXString deeper = CXString::Concat(CXString(prefix), " ");
    for (DNIteratorHandle it = Begin(); !it->IsEnd(); it->Next()) {
        DNValueHandle key = it->GetKey();
        DNValueHandle value = it->GetValue();
        const CXString keyText = key->GetKind() != DNKindEmpty ? key->GetString() : CXString("<null>");
        // The debug print ends each line itself.
        if (value->GetKind() == DNKindFolder) {
            CXDebugPrint("%sk: %s", prefix, keyText.Text());
        } else {
            CXString valueText;
            // The size is tested before GetString, so data over 256 bytes is not converted just to
            // be left out of the line.
            if (value->GetKind() == DNKindEmpty)
                valueText = CXString("<null>");
            else if (value->GetData().Length() > 256)
                valueText = CXString("<large>");
            else
                valueText = value->GetString();
            CXDebugPrint("%sk: %s  v: %s", prefix, keyText.Text(), valueText.Text());
        }
        value->DumpToLog(deeper.Text());
    }
}

DNValueHandle DNValue::NullValue()
{
    // Kept to process exit: its one reference is never given back.
    static DNValue* null = new DNValue();
    return DNValueHandle::Share(null);
}
