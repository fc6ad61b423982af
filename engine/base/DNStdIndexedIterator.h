#pragma once

#include "engine/base/DNIterator.h"

#include <cstdint>

class DNStdIndexedValue;

// A position in an indexed folder. Changes through it send no message.
class DNStdIndexedIterator final : public DNIterator
{
public:
    // A null folder or an index past the folder's count gives the end.
    DNStdIndexedIterator(DNStdIndexedValue* folder, int32_t index);
    ~DNStdIndexedIterator() override;

    DNValueHandle GetValue() override;
    void SetValue(DNValueHandle value) override;
    DNValueHandle GetKey() override;
    void SetKey(DNValueHandle key) override;
    DNValueHandle GetAuxiliary() override;
    void Next() override;
    void Previous() override;
    DNIteratorHandle Clone() override;
    bool Equals(DNIterator& other) override;

    int32_t Index() const { return m_index; }

private:
    void GoToEnd();

    DNStdIndexedValue* m_folder = nullptr;
    int32_t m_index = -1;
};
