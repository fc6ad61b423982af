#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A job the menu natives queue for the world thread, which runs it after the
// script step that asked: the natives themselves never load anything.
struct GSOMenuCommand
{
    enum class Kind : uint8_t
    {
        LoadRoute,               // kuid: the route becomes the loaded world
        LoadSession,             // kuid: the session's route, then the session
        LoadDriverSavedSession,  // kuid: a saved game's route, session and state
        LoadDriverUserInterface, // the driving module replaces the current one
        LoadPlannerUserInterface, // the route editor; mode 1 edits a session
        LoadMenuUserInterface,   // kuid: the main menu shows that menu
    };
    Kind kind;
    KUID kuid;
    int32_t mode = 0;

    bool operator==(const GSOMenuCommand& other) const
    {
        return kind == other.kind && kuid == other.kuid && mode == other.mode;
    }
};

// The assets a session may use (its dependencies through their newest
// versions, and the base content), built from the content database's state
// when it is made. Each query stops at the first asset that answers yes.
class GSOSessionAssets
{
public:
    virtual ~GSOSessionAssets() = default;
    // Known to the database with no local copy (unknown ones do not count).
    virtual bool HasMissingAssets() const = 0;
    // A local copy the database marks as changed.
    virtual bool HasModifiedAssets() const = 0;
    // Unknown, or neither built in nor offered by the online content service.
    virtual bool HasUnofficialAssets() const = 0;
    virtual const KUIDSet& GetKUIDs() const = 0;
};

// What the gameplay-menu natives reach above the script classes: the
// content database, the world's command queue, and the world's in-game
// dialogs. The program installs one per menu world (app/wiring); tests
// record. Called on the menu world's thread, except BuildSessionAssets,
// which also runs under the menu's lock.
//
// Dialogs: every Show call answers a handle (0 when nothing opened) and
// later runs its close callback exactly once, on the menu thread, however
// the dialog closed; CloseDialog closes one without running it.
class GSOGameplayMenuHost
{
public:
    virtual ~GSOGameplayMenuHost() = default;

    // Content database: the asset's kind (through its spec), faulty assets
    // or ones with missing dependencies allowed when faultChecks is off.
    virtual bool IsRoute(const KUID& kuid) = 0;
    virtual bool IsSession(const KUID& kuid, bool faultChecks) = 0;
    virtual bool IsSavedGame(const KUID& kuid, bool faultChecks) = 0;
    virtual bool IsMenu(const KUID& kuid) = 0;
    // False when the database does not know the asset.
    virtual bool GetAssetInfo(const KUID& kuid, bool& builtIn) = 0;
    virtual std::string GetAssetName(const KUID& kuid) = 0;
    // The local sessions and saved games that depend on the asset.
    virtual std::vector<KUID> FindDependentSessions(const KUID& kuid) = 0;
    // Deletes and forgets a local asset.
    virtual bool DeleteAsset(const KUID& kuid) = 0;
    // A new local copy of the session, opened, committed and pinned; false
    // when the copy or its commit failed (a made copy stays).
    virtual bool CloneSessionForEditing(const KUID& session, KUID& copy) = 0;
    // True with the list text when the session's (or the saved game's
    // session's) prerequisites are not met.
    virtual bool GetUnmetPrerequisites(const KUID& kuid, std::string& text) = 0;
    // False when the saved state cannot be read.
    virtual bool CheckSavedGameDependencies(const KUID& savedGame, KUIDSet& unknown, KUIDSet& notLocal,
                                            KUIDSet& changed) = 0;
    virtual std::unique_ptr<GSOSessionAssets> BuildSessionAssets(const KUID& session) = 0;

    // Queues a job for the world thread; false when the queue is closed.
    virtual bool PostCommand(const GSOMenuCommand& command) = 0;

    // A string-table text (the key itself, with a warning, when missing).
    virtual std::string GetString(const char* key) = 0;
    // kind 0: a question, left accepts, right declines; 1: a notice whose
    // buttons both accept.
    virtual uint64_t ShowWarning(const std::string& text, int32_t kind, std::function<void(bool accepted)> onClose) = 0;
    // The saved game's dependency prompt; onContinue runs when the user
    // chooses to start it anyway.
    virtual uint64_t ShowAssetPrompt(const std::string& text, const KUIDSet& assets, const KUID& savedGame,
                                     std::function<void()> onContinue) = 0;
    // mode 0 lists the unofficial assets, 1 offers to revert the modified
    // ones. The list stays alive until the dialog has closed.
    virtual uint64_t ShowRevertPrompt(const GSOSessionAssets& assets, int32_t mode,
                                      std::function<void(bool cancelled)> onClose) = 0;
    // Offers the assets of the set that are not installed for download.
    virtual uint64_t ShowDownload(const KUIDSet& assets, std::function<void()> onClose) = 0;
    virtual void CloseDialog(uint64_t handle) = 0;
};
