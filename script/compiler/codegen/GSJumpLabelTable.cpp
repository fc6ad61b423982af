#include "codegen/GSJumpLabelTable.h"

#include "driver/GSTranslationUnit.h"
#include "pools/GSByteBuffer.h"

namespace GSCompiler {

int32_t GSJumpLabelTable::NewLabel()
{
    const int32_t id = m_nextLabelId;
    if (!m_labels.emplace(id, Label{}).second)
        return -1;
    ++m_nextLabelId;
    return id;
}

int32_t GSJumpLabelTable::LabelIdByName(const char* name)
{
    const std::string key = name ? name : "";
    auto it = m_names.find(key);
    if (it != m_names.end())
        return it->second;
    const int32_t id = NewLabel();
    if (id >= 0)
        m_names.emplace(key, id);
    return id;
}

bool GSJumpLabelTable::PlaceLabel(int32_t id, int32_t position)
{
    auto it = m_labels.find(id);
    if (it == m_labels.end() || it->second.placed)
        return false;
    it->second.placed = true;
    it->second.position = position;
    return true;
}

void GSJumpLabelTable::AddReference(int32_t codePosition, int32_t labelId, const char* message, int32_t line)
{
    m_references.push_back({labelId, codePosition, message, line});
}

int GSJumpLabelTable::ResolveReferences(GSByteBuffer& code, GSTranslationUnit* unit)
{
    int unresolved = 0;
    const uint32_t end = code.Position();
    for (const Reference& r : m_references) {
        auto it = m_labels.find(r.labelId);
        if (it == m_labels.end() || !it->second.placed) {
            if (unit)
                unit->ReportAtLine(true, false, r.line, "%s, line %d", r.message, r.line);
            ++unresolved;
            continue;
        }
        code.Seek(uint32_t(r.codePosition));
        code.WriteU32(uint32_t(it->second.position));
    }
    code.Seek(end);
    return unresolved;
}

void GSJumpLabelTable::Clear()
{
    m_labels.clear();
    m_names.clear();
    m_references.clear();
    m_nextLabelId = 0;
}

} // namespace GSCompiler
