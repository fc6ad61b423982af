#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <vector>

class ResultsLog;

// What the enable, validation and file-operation jobs need of the asset
// database beyond the asset API: the enabled bit, a status refresh, one
// asset's validation into a results log, obsoletion look-ups, and the one
// way a file of an asset is opened for the user (in a text editor). The
// defaults work on the process's index and validator. Any thread.
class ContentAssetServices
{
public:
    virtual ~ContentAssetServices() = default;

    // Sets or clears the enabled bit of the asset's record; false for an
    // asset the database does not hold.
    virtual bool SetAssetEnabled(const KUID& asset, bool enabled);
    virtual void RefreshAssetStatus(const KUID& asset);
    // Validates the asset, its findings going to the log under the title
    // "Validating <kuid>"; true when valid.
    virtual bool ValidateAsset(const KUID& asset, ResultsLog& log);
    // The asset that makes the KUID obsolete, or the KUID itself.
    virtual KUID ReplacementOf(const KUID& asset);
    // Opens the file (an absolute path inside an asset folder) in the
    // user's text editor: the setting "text-editor" of the section
    // "content-manager", else $VISUAL, else $EDITOR. The program is started
    // with the path as its one argument, never through a shell. False, with
    // an error in the log, when no editor is set or it cannot start.
    virtual bool OpenInTextEditor(const CXString& path, ResultsLog& log);
    // Shows the folder in the desktop's file manager.
    virtual bool ShowFolder(const CXString& path, ResultsLog& log);

    static ContentAssetServices& Get();
    static void Install(ContentAssetServices* services);
};
