/*
 * Answers shader reflection queries from plain data. The root object copies the D3DReflectionData
 * it is given and wraps each buffer of that copy, each buffer wrapper wraps its variables, and
 * each variable carries its type. The wrappers point into the copy, and the names in their
 * descriptions point into its strings, so both are good only while the root lives. A buffer or
 * variable index past the end leads to a member built over null, which lets a caller chain calls
 * and meet the failure at GetDesc.
 */
#include "D3D11ShaderReflection.h"

#include <atomic>
#include <memory>
#include <new>

namespace {

class TypeReflection final : public ID3D11ShaderReflectionType
{
public:
    explicit TypeReflection(const D3DReflectionVariable* variable) : m_variable(variable) {}
    HRESULT GetDesc(D3D11_SHADER_TYPE_DESC* desc) override
    {
        // A null variable marks the placeholder for an index past the list; desc is then left
        // unwritten.
        if (!desc || !m_variable)
            return E_FAIL;
        *desc = D3D11_SHADER_TYPE_DESC{m_variable->variableClass, m_variable->type, m_variable->rows,
                                       m_variable->columns, m_variable->elements, 0, 0, nullptr};
        return S_OK;
    }

private:
    const D3DReflectionVariable* m_variable;
};

class VariableReflection final : public ID3D11ShaderReflectionVariable
{
public:
    explicit VariableReflection(const D3DReflectionVariable* variable) : m_variable(variable), m_type(variable) {}
    HRESULT GetDesc(D3D11_SHADER_VARIABLE_DESC* desc) override
    {
        if (!desc || !m_variable)
            return E_FAIL;
        *desc = D3D11_SHADER_VARIABLE_DESC{m_variable->name.c_str(), m_variable->offset, m_variable->size, 0, nullptr};
        return S_OK;
    }
    ID3D11ShaderReflectionType* GetType() override { return &m_type; }

private:
    const D3DReflectionVariable* m_variable;
    TypeReflection m_type;
};

class BufferReflection final : public ID3D11ShaderReflectionConstantBuffer
{
public:
    explicit BufferReflection(const D3DReflectionBuffer* buffer) : m_buffer(buffer), m_invalid(nullptr)
    {
        // With a null buffer the list stays empty, so any index then gives m_invalid and the chain
        // down to the type still ends in E_FAIL.
        if (buffer)
            for (const D3DReflectionVariable& variable : buffer->variables)
                m_variables.push_back(std::make_unique<VariableReflection>(&variable));
    }
    HRESULT GetDesc(D3D11_SHADER_BUFFER_DESC* desc) override
    {
        if (!desc || !m_buffer)
            return E_FAIL;
        *desc = D3D11_SHADER_BUFFER_DESC{m_buffer->name.c_str(), m_buffer->type, UINT(m_buffer->variables.size()),
                                         m_buffer->size, 0};
        return S_OK;
    }
    ID3D11ShaderReflectionVariable* GetVariableByIndex(UINT index) override
    {
        return index < m_variables.size() ? m_variables[index].get() : &m_invalid;
    }

private:
    const D3DReflectionBuffer* m_buffer;
    std::vector<std::unique_ptr<VariableReflection>> m_variables;
    VariableReflection m_invalid;
};

class ShaderReflection final : public ComCounted<ID3D11ShaderReflection>
{
public:
    explicit ShaderReflection(const D3DReflectionData& data) : m_data(data), m_invalid(nullptr)
    {
        // Walks m_data, not the parameter: the wrappers keep these addresses, and the caller's
        // data may be gone once the constructor returns.
        for (const D3DReflectionBuffer& buffer : m_data.buffers)
            m_buffers.push_back(std::make_unique<BufferReflection>(&buffer));
    }
    HRESULT GetDesc(D3D11_SHADER_DESC* desc) override
    {
        if (!desc)
            return E_INVALIDARG;
        *desc = D3D11_SHADER_DESC{0x50, "Vosk", 0, UINT(m_data.buffers.size()), UINT(m_data.resources.size())};
        return S_OK;
    }
    ID3D11ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT index) override
    {
        return index < m_buffers.size() ? m_buffers[index].get() : &m_invalid;
    }
    HRESULT GetResourceBindingDesc(UINT index, D3D11_SHADER_INPUT_BIND_DESC* desc) override
    {
        // A resource has no object of its own to hand back, so a bad index is reported here
        // instead of through a placeholder.
        if (!desc || index >= m_data.resources.size())
            return E_INVALIDARG;
        const D3DReflectionResource& resource = m_data.resources[index];
        *desc = D3D11_SHADER_INPUT_BIND_DESC{resource.name.c_str(), resource.type, resource.bindPoint,
                                             resource.bindCount, 0};
        return S_OK;
    }

private:
    ~ShaderReflection() override = default;

    // Const because the wrappers hold addresses of elements inside its vectors: adding or removing
    // one could move them and leave those pointers dangling.
    const D3DReflectionData m_data;
    std::vector<std::unique_ptr<BufferReflection>> m_buffers;
    BufferReflection m_invalid;
};

} // namespace

HRESULT D3DCreateReflection(const D3DReflectionData& data, ID3D11ShaderReflection** reflection)
{
    if (!reflection)
        return E_INVALIDARG;
    *reflection = new (std::nothrow) ShaderReflection(data);
    return *reflection ? S_OK : E_OUTOFMEMORY;
}
