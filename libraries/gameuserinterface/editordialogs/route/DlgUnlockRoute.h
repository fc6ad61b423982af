#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

class HolvarAssetAccessor;
class ResultsLog;
class WorldEditor;

// What the unlock dialog asks of the world and the asset database. Each step
// reports failure in the log and by its result.
class UnlockRouteServices
{
public:
    virtual ~UnlockRouteServices() = default;
    // The KUID of the world's route spec; the null KUID when none.
    virtual KUID GetRouteKUID() const = 0;
    // The null KUID when the session has no asset.
    virtual KUID GetSessionKUID() const = 0;
    // The user id of the KUID generator (-2 when none is set).
    virtual int32_t GetUserId() const = 0;
    // A new asset of the user's own; the null KUID on failure.
    virtual KUID CloneAsset(const KUID& source, ResultsLog& log) = 0;
    // The clone opened for editing: its file accessor, or null on failure.
    virtual HolvarAssetAccessor* OpenForEdit(const KUID& kuid, ResultsLog& log) = 0;
    virtual bool CommitEdits(const KUID& kuid, ResultsLog& log) = 0;
    // The world takes the spec of that KUID; false when there is none.
    virtual bool SetRouteSpec(const KUID& kuid) = 0;
    virtual bool SetSessionSpec(const KUID& kuid) = 0;
    // The route KUID of the world's session record.
    virtual KUID GetSessionRouteKUID() const = 0;
    virtual void SetSessionRouteKUID(const KUID& kuid) = 0;
    virtual void ShowResults(ResultsLog& log) = 0;
    virtual void PlaySound(const std::string& event) = 0;
    virtual void CloseWindow() = 0;
};

// Asked when the user changes something on the locked route beneath an edited
// session: unlock it in place ("UNLK", only for the user's own route or one
// without a KUID), clone route and session into assets of the user's own
// ("CLON"), or cancel ("CNCL"). "DONT" stops the question for the rest of the
// run: the dialog then only plays "cancel" and closes, the route stays locked.
//
// A clone stops at the first failing step, shows the log and leaves the route
// locked; the world's specs change only after every asset step succeeded.
class DlgUnlockRoute
{
public:
    DlgUnlockRoute(WorldEditor& editor, UnlockRouteServices& services);

    void OnChildEvent(const std::string& id, int32_t code);
    void Close();
    // The check box the user ticks.
    void SetDontShowAgain(bool on) { m_dontTicked = on; }

    bool IsUnlockEnabled() const { return m_unlockEnabled; }
    bool IsTextWrapped() const { return m_textWrapped; }
    bool HasLayout() const { return m_layout; }
    bool IsClosed() const { return m_closed; }
    // False after a failed clone.
    bool CloneRouteAndSession();

    static bool IsSuppressed();
    // Forgets the process-wide "don't show again" (tests).
    static void ResetSuppressed();

private:
    bool CloneOne(const KUID& source, KUID& clone, ResultsLog& log, const KUID* mapKUID);

    WorldEditor& m_editor;
    UnlockRouteServices& m_services;
    bool m_unlockEnabled = false;
    bool m_textWrapped = false;
    bool m_layout = false;
    bool m_dontTicked = false;
    bool m_closed = false;
};
