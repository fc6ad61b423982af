/*
 * Checks engine data in two ways and reports both as EngineFindings, with counts and a text.
 * Validate hands a copy of the configuration to the asset-validation library and reads the outcome
 * from a results log. ValidateCurve walks a curve's tags itself and needs neither the library nor
 * the folder.
 */
#include "engine/TestTrackEngineValidation.h"

#include "container/NIMContainer.h"
#include "entry/NIMValidateAsset.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "manager/NIMDataManager.h"
#include "log/ZelLogChannel.h"
#include "results/ResultsLog.h"

#include <cstdlib>
#include <string>

TestTrackEngineValidation::TestTrackEngineValidation(const CXString& installationFolder)
    : m_folder(installationFolder.IsEmpty() ? KOBGetResourcesFolder() : installationFolder)
{
}

EngineFindings TestTrackEngineValidation::Validate(const CXAutoReference<HolvarAssetAccessor>& accessor,
                                                   const TagContainer& config) const
{
    // Declared before the container that is given its address, so it is destroyed after it.
    NIMLib::DataManager data;
    data.SetResourcesFolder(m_folder);
    if (accessor)
        data.SetAccessor(accessor);
    NIMLib::Container container(&data);
    ResultsLog log;
    TagContainer copy;
    copy.CopyFrom(config);
    // The second pass runs only when the first returns true; what the first one logged is reported
    // either way.
    if (NIMLib::ValidateAsset(accessor, copy, log, container))
        container.ValidateSecondPass(log);
    EngineFindings findings;
    // What was found, for the log (the results text names only its kinds).
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        const ResultsLogEntry& entry = log.GetEntry(i);
        if (entry.level == ResultsLevelWarning || entry.level == ResultsLevelError)
            Zel::LogWarning("TestTrackEngineValidation::Validate> %.*s", int(entry.text.View().size()),
                            entry.text.View().data());
    }
    findings.errors = log.GetErrorCount();
    findings.warnings = log.GetWarningCount();
    findings.log = log.GetText().TextOrEmpty();
    return findings;
}

EngineFindings TestTrackEngineValidation::ValidateCurve(const char* tag, const TagContainer& curve)
{
    EngineFindings findings;
    // Each call adds one error and one text entry led by the tag; warnings are not touched here.
    auto fault = [&findings, tag](const std::string& what) {
        ++findings.errors;
        findings.log += std::string(tag) + ": " + what + "\n";
    };
    curve.ForEachTag([&](const TagView& series) {
        if (!series.IsSoup()) {
            fault("'" + std::string(series.Name().TextOrEmpty()) + "' is not a series");
            return;
        }
        series.ForEachTag([&](const TagView& sample) {
            const std::string name = sample.Name().TextOrEmpty();
            char* end = nullptr;
            std::strtod(name.c_str(), &end);
            // strtod has to use up the whole name: "12.5" passes, "12x" stops at the x and is a
            // fault. An empty name needs its own test, because there end already points at the
            // terminator. The value may be an integer or a float, but must be four bytes in size,
            // so a list of several is a fault.
            if (name.empty() || (end && *end != '\0'))
                fault("'" + name + "' is not a speed");
            else if (!((sample.GetKind() == BCSKindFloat || sample.GetKind() == BCSKindInt) &&
                       sample.GetDataSize() == 4))
                fault("'" + name + "' holds no single number");
        });
    });
    return findings;
}
