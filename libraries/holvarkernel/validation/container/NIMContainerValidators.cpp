#include "container/NIMContainer.h"
#include "findings/NIMErrorHandler.h"
#include "findings/NIMFindingText.h"
#include "tags/NIMTag.h"

namespace NIMLib {

namespace {

// No two child containers and no two tags of the container share a name;
// each later member of a pair is the subject.
bool UniqueNames(Container& container, const TagContainer&)
{
    ErrorHandler& errors = container.GetErrorHandler();
    const char* name = container.GetName().TextOrEmpty();
    bool unique = true;
    const std::vector<Container*>& children = container.GetChildren();
    for (size_t j = 1; j < children.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (children[i]->GetName() == children[j]->GetName()) {
                ReportFinding(errors, FindingError, "$nim_val_duplicatecontainername",
                              {{"$(TAG_NAME)", children[j]->GetName().TextOrEmpty()}, {"$(CONT_NAME)", name}}, nullptr,
                              children[j]);
                unique = false;
            }
        }
    }
    const std::vector<Tag*>& tags = container.GetTags();
    for (size_t j = 1; j < tags.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if (tags[i]->GetName() == tags[j]->GetName()) {
                ReportFinding(errors, FindingError, "$nim_val_duplicatetagname",
                              {{"$(TAG_NAME)", tags[j]->GetName().TextOrEmpty()}, {"$(CONT_NAME)", name}}, tags[j],
                              nullptr);
                unique = false;
            }
        }
    }
    return unique;
}

} // namespace

const std::vector<ContainerValidatorEntry>& ContainerValidatorTable()
{
    // Only the validators this library has: a name missing here binds
    // nothing, as an unknown one.
    static const std::vector<ContainerValidatorEntry>* table = new std::vector<ContainerValidatorEntry>{
        {Zel::PString("uniquenames"), &UniqueNames},
    };
    return *table;
}

} // namespace NIMLib
