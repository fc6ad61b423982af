/*
 * Builds trains vehicle by vehicle from the front place and steps them in two passes per frame.
 * CreateTrain adds a train to the list only after every placement has worked, and otherwise
 * destroys its vehicles and then the train. FillDefaultTestTrain stands apart and only chooses the
 * entries.
 */
#include "train/TrainList.h"

#include "graph/TrackStretch.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

namespace TrainListLocal {

// The place turned round on its stretch (clamped into it).
Trackpos Turned(const Trackpos& p)
{
    Trackpos q = p;
    q.Reverse();
    if (q.distance < 0.0f)
        q.distance = 0.0f;
    return q;
}

} // namespace TrainListLocal

TrainList::TrainList(TrainWorld& world, W2WorldState* owner) : WorldList(owner, kDataVersion, kListKind), m_world(world)
{
}

TrainList::~TrainList() = default;

// Returns a separate vector, which lets Update delete trains while it loops over one.
std::vector<TrainControls*> TrainList::GetTrains() const
{
    std::vector<TrainControls*> trains;
    ForEach([&trains](WorldListItem* item) {
        if (auto* t = dynamic_cast<TrainControls*>(item))
            trains.push_back(t);
    });
    return trains;
}

// Entries without a spec or a created vehicle are skipped and do not count as failures. A failed
// placement does not end the loop either; it makes the result false, and the caller has to dispose
// of the vehicles made so far.
bool TrainList::PlaceVehicles(TrainControls& train, const std::vector<TrainConsistEntry>& entries,
                              const Trackpos& front, bool editor)
{
    bool ok = true;
    int placed = 0;
    TrainVehicle* previous = nullptr;
    // The free end of the previous vehicle that the next one joins: 2 is its rear, 1 its front.
    int32_t previousEnd = 2;
    for (const TrainConsistEntry& e : entries) {
        if (!m_world.HasVehicleSpec(e.kuid))
            continue;
        TrainVehicle* v = m_world.CreateVehicle(e.kuid, 9);
        if (!v)
            continue;
        if (editor)
            m_world.OnEditorVehicleCreated();
        if (!previous) {
            const Trackpos at = e.facesForward ? front : TrainListLocal::Turned(front);
            previousEnd = e.facesForward ? 2 : 1;
            // The call stands before ok so that it is made whatever ok holds.
            ok = v->SetTrackpos(at) && ok;
            v->SetTrain(&train);
            // A turned front vehicle faces against its train: the train runs
            // the way the front place faces, and the next vehicles join
            // behind it (at its front end), not ahead.
            if (!e.facesForward)
                v->SetReversedInTrain(true);
        } else {
            const int32_t own = e.facesForward ? 1 : 2;
            ok = v->PlaceAgainst(*previous, own, previousEnd) && ok;
            // If coupling fails the vehicle is still given its train, so DestroyTrain can find it.
            if (!v->Couple(*previous, own, previousEnd))
                v->SetTrain(&train);
            previousEnd = e.facesForward ? 2 : 1;
        }
        m_world.AddVehicleToWorld(*v);
        v->SetVehicleLayer(train.GetLayer());
        if (!e.runningNumber.empty())
            v->SetRunningNumber(e.runningNumber);
        previous = v;
        ++placed;
    }
    return placed > 0 && ok;
}

TrainControls* TrainList::CreateTrain(const std::vector<TrainConsistEntry>& entries, const Trackpos& front,
                                      uint8_t layer, bool editor)
{
    if (entries.empty())
        return nullptr;
    auto* train = new TrainControls(m_world, layer);
    if (!PlaceVehicles(*train, entries, front, editor)) {
        train->DestroyTrain(false);
        delete train;
        return nullptr;
    }
    if (!train->GetVehicles().empty())
        train->GetActiveFocus().SetToVehicle(train->GetVehicles().front());
    if (Add(train, layer >= 64 ? kModeOdd : kModeEven) == kWorldNoId) {
        train->DestroyTrain(false);
        delete train;
        return nullptr;
    }
    train->RenumberVehicles(false);
    train->MarkInitialised();
    return train;
}

TrainControls* TrainList::CreateTrainAtVehicle(const std::vector<TrainConsistEntry>& entries, uint32_t vehicleId,
                                               bool sameDirection, uint8_t layer, bool editor)
{
    TrainVehicle* v = m_world.FindVehicle(vehicleId);
    Trackpos p;
    if (!v || !v->GetTrackpos(p))
        return nullptr;
    // The new train's front starts from the vehicle's own track position, turned round if it is to
    // face the other way.
    return CreateTrain(entries, sameDirection ? p : TrainListLocal::Turned(p), layer, editor);
}

void TrainList::Update(float step)
{
    for (TrainControls* t : GetTrains()) {
        if (!t->GetVehicles().empty()) {
            if (!(t->GetStateFlags() & 1))
                t->UpdateStateFlags();
            if (t->GetStateFlags() & 4)
                continue;
            // A train that has vehicles again starts a fresh count if it later becomes empty.
            t->ResetEmptyTrainTicks();
            t->Update(step);
            t->UpdatePhysics(step);
            continue;
        }
        const int32_t n = t->GetEmptyTrainTicks();
        if (n > 16) {
            // A busy train is kept and asked again at the next step.
            if (!t->IsTrainBusy())
                delete t;
        } else if (m_world.IsMultiplayerConnected() && !m_world.IsServer()) {
            // A client does not start the count itself; it only carries on one that has already
            // begun.
            if (n != 0)
                t->CountEmptyTrainTick();
        } else {
            // Tested at a count of zero only, so the cleanup goes out once. Without a driving
            // module the count simply starts.
            if (n == 0 && m_world.HasDrivingModule()) {
                t->SendCleanup();
                m_world.OnTrainGoing(*t);
            }
            t->CountEmptyTrainTick();
        }
    }
    // The list is fetched again because the first pass may have deleted trains. This pass runs
    // once every train has moved.
    for (TrainControls* t : GetTrains()) {
        t->UpdateStateFlags();
        if (!(t->GetStateFlags() & 1))
            t->UpdateStateFlags();
        if (!(t->GetStateFlags() & 4))
            t->PostUpdate(step);
    }
}

void TrainList::ResetAllCouplings()
{
    for (TrainControls* t : GetTrains())
        t->ResetVehicleCouplings();
}

// Leaves entries empty when there is no usable stored train and no locomotive is installed.
void FillDefaultTestTrain(std::vector<TrainConsistEntry>& entries, TrainAssetServices& assets)
{
    entries.clear();
    const KUID avatar = assets.GetStoredAvatarTrain();
    if (!avatar.IsNull()) {
        if (assets.GetConsistEntries(avatar, entries))
            return;
        // The stored id may name a single vehicle, which then forms the whole train.
        if (assets.IsVehicle(avatar)) {
            entries.push_back(TrainConsistEntry{avatar, std::string(), true});
            return;
        }
    }
    // Asks for well rated locomotives first and takes any others only if there are none.
    std::vector<KUID> found = assets.FindLocomotives(true);
    if (found.empty())
        found = assets.FindLocomotives(false);
    if (found.empty())
        return;
    const uint32_t pick = assets.RandomIndex(uint32_t(found.size()));
    // An index outside the list falls back to the first locomotive.
    const KUID chosen = found[pick < found.size() ? pick : 0];
    assets.StoreAvatarTrain(chosen);
    // The first run has its train too, not only the runs after it.
    entries.push_back(TrainConsistEntry{chosen, std::string(), true});
}
