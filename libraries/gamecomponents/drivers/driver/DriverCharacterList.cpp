/*
 * Creates, places and removes a world's drivers and picks the avatar driver. AddDriver checks the
 * asset and the script instance before the driver enters the list; RemoveDriver undoes this in a
 * fixed order and deletes it. A list with an owner reports its making and its end to the
 * replication services installed when it was made.
 */
#include "driver/DriverCharacterList.h"

#include "driver/DriverScript.h"
#include "system/CXRandomGenerator.h"

#include <atomic>

namespace DriverCharacterListLocal {

// The built-in driver characters, taken in turn.
constexpr KUID kDefaults[7] = {{-16, 10127, 127}, {-16, 10129, 127}, {-16, 1140, 127}, {-16, 10131, 127},
                               {-16, 1142, 127},  {-16, 10133, 127}, {-16, 1141, 127}};

constexpr const char* kRailyardSettings = "railyard-rule.Settings";
constexpr const char* kAvatarTag = "avatar-driver";

} // namespace DriverCharacterListLocal

int32_t DriverAssets::RandomIndex(int32_t count)
{
    return count > 0 ? CXRandomInt(0, count) : 0;
}

namespace {

std::atomic<DriverCharacterList::ReplicationServices*> g_replication{nullptr};

} // namespace

void DriverCharacterList::InstallReplicationServices(ReplicationServices* services)
{
    g_replication.store(services);
}

DriverCharacterList::DriverCharacterList(DriverWorld& world, DriverAssets& assets, W2WorldState* owner)
    : WorldList(owner, 6, kReplicationKind), m_world(world), m_assets(assets)
{
    // The pointer is kept, so the end is reported to the same services even if others have been
    // installed since.
    if (owner)
        if ((m_replication = g_replication.load()))
            m_replication->OnDriverListMade(*this);
}

DriverCharacterList::~DriverCharacterList()
{
    if (m_replication)
        m_replication->OnDriverListEnding(*this);
    RemoveAll();
}

// AddDriver passes the current item count, so with 8 drivers listed the next default is entry 1.
KUID DriverCharacterList::DefaultDriver(uint32_t n)
{
    return DriverCharacterListLocal::kDefaults[n % 7];
}

DriverScript* DriverCharacterList::AddDriver(const KUID& requested, int32_t id)
{
    const KUID kuid = requested.IsNull() ? DefaultDriver(CountItems()) : requested;
    std::string name;
    if (!m_assets.GetDriverSpec(kuid, name))
        return nullptr;
    // Owned here until it is placed, so each early return destroys it; release then hands it over
    // to the list.
    auto driver = std::make_unique<DriverScript>(m_world, kuid, name);
    if (!m_assets.MakesScriptInstance(*driver))
        return nullptr;
    if (id < 0) {
        if (Add(driver.get(), kModeEven) == kWorldNoId)
            return nullptr;
    } else if (!AddWithId(driver.get(), uint32_t(id))) {
        // A taken id leaves no driver outside every list.
        return nullptr;
    }
    return driver.release();
}

void DriverCharacterList::RemoveDriver(DriverScript* driver)
{
    if (!driver)
        return;
    // The driver bar lets go of it first, whichever list holds it.
    m_world.OnDriverRemoving(*driver);
    if (driver->GetList() != this)
        return;
    // The vehicle is let go while the driver is still listed; its script is told after it has left
    // the list but before it is deleted.
    driver->SetVehicle(nullptr, DriverScript::Source::Local);
    Remove(driver);
    driver->CallNotifyRemoveDriver();
    delete driver;
}

DriverScript* DriverCharacterList::GetDriver(uint32_t id) const
{
    return dynamic_cast<DriverScript*>(GetItem(id));
}

KUID DriverCharacterList::GetAvatarDriverKUID()
{
    using namespace DriverCharacterListLocal;
    TagContainer settings = m_assets.GetAssetData(kRailyardRule, kRailyardSettings);
    if (!settings.IsNull()) {
        const KUID stored = settings.GetAsKUID(Zel::PString(kAvatarTag), KUID::Null());
        if (!stored.IsNull())
            return stored;
    }
    std::vector<KUID> found = m_assets.FindDriverAssets(true);
    if (found.empty())
        found = m_assets.FindDriverAssets(false);
    if (found.empty())
        return KUID::Null();
    int32_t at = m_assets.RandomIndex(int32_t(found.size()));
    // RandomIndex can be overridden, so an index outside the results falls back to the first.
    if (at < 0 || size_t(at) >= found.size())
        at = 0;
    const KUID chosen = found[size_t(at)];
    // An existing container is reused, so its other settings are written back along with the
    // choice.
    if (settings.IsNull())
        settings = TagContainer::MakeNew();
    settings.SetKUID(Zel::PString(kAvatarTag), chosen);
    m_assets.SetAssetData(kRailyardRule, kRailyardSettings, settings);
    return chosen;
}
