#pragma once
// Forward jumps of one function: label ids, goto names mapped to ids, where
// each label was placed, and the code positions that wait for a label's
// position. Cleared per function, so labels are local to it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GSByteBuffer;
class GSTranslationUnit;

namespace GSCompiler {

class GSJumpLabelTable
{
public:
    int32_t NewLabel();
    int32_t LabelIdByName(const char* name);
    bool PlaceLabel(int32_t id, int32_t position);
    void AddReference(int32_t codePosition, int32_t labelId, const char* message, int32_t line);
    // Writes every placed label's position into the code; each jump whose
    // label was never placed is reported ("%s, line %d"). The count of those.
    int ResolveReferences(GSByteBuffer& code, GSTranslationUnit* unit);
    void Clear();

private:
    struct Label
    {
        bool placed = false;
        int32_t position = 0;
    };
    struct Reference
    {
        int32_t labelId;
        int32_t codePosition;
        const char* message;
        int32_t line;
    };
    std::map<int32_t, Label> m_labels;
    std::map<std::string, int32_t> m_names;
    std::vector<Reference> m_references;
    int32_t m_nextLabelId = 0;
};

} // namespace GSCompiler
