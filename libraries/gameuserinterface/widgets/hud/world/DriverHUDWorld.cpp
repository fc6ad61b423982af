/*
 * Holds the default answers that need the full driver, train, string table or clock types, which
 * the header only declares or leaves out.
 */
#include "world/DriverHUDWorld.h"

#include "clock/AppClock.h"
#include "driver/DriverScript.h"
#include "strings/InterfaceTextDB.h"
#include "train/TrainControls.h"

std::string DriverHUDWorld::GetDriverOwner(const DriverScript& driver) const
{
    return driver.GetOwnerName();
}

bool DriverHUDWorld::DrivesOwnTrain(const DriverScript& driver) const
{
    const TrainControls* train = driver.GetTrain();
    // A driver without a train answers false. Both sides are compared as TrainDriver pointers.
    return train && train->GetActiveDriver() == static_cast<const TrainDriver*>(&driver);
}

bool DriverHUDWorld::IsRunningCommand(DriverScript& driver) const
{
    return driver.CallIsRunningCommand();
}

std::string DriverHUDWorld::GetText(const char* key) const
{
    return InterfaceTextDB::GetString(key, true).TextOrEmpty();
}

double DriverHUDWorld::Now() const
{
    return AppClock::Get();
}
