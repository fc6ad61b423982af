//
// world.gs: the world: its session, trains, cameras, time, weather, object
// lists, drivers, layers and sounds.
//

include "holvarscriptbase.gs"
include "kuid.gs"
include "asset.gs"
include "soup.gs"
include "stringtable.gs"
include "worldcoordinate.gs"
include "mapobject.gs"
include "train.gs"
include "vehicle.gs"
include "trackmark.gs"
include "buildable.gs"
include "junction.gs"
include "signal.gs"
include "trigger.gs"
include "gstracksearch.gs"
include "scenariobehavior.gs"
include "drivercharacter.gs"
include "drivercommand.gs"

static class World isclass HolvarScriptBase
{
  // Session control. LoadMap and LoadSession only check their asset: the
  // session itself is never changed by them.
  public native bool LoadMap(KUID kuid);
  public native bool RestartSession(void);
  public native bool LoadSession(KUID kuid);
  public native bool LoadMapTSO(Asset asset, string name);

  // Trains and vehicles.
  public native Train CreateTrain(KUID[] vehicles, TrackMark mark, bool direction);
  public native Train CreateTrain(KUID[] vehicles, string markName, bool direction);
  public native Train CreateTrain(KUID[] vehicles, Buildable buildable, string trackName, float distance, bool direction);
  public native Train CreateTrain(KUID[] vehicles, GSTrackSearch search, bool checkRoom);
  public native void DeleteVehicle(Vehicle vehicle);
  public native void DeleteTrain(Train train);
  public native Train GetCurrentTrain(void);

  // Cameras.
  public native void SetCamera(Train train, int vehicleIndex);
  public native void SetCamera(Vehicle vehicle, int mode);
  public native void SetCamera(Junction junction);
  public native bool SetCamera(MapObject target);
  public native MapObject GetCameraTarget(void);
  public native void SetCameraFlags(int flags);
  public native int GetCameraFlags(void);
  public native void SetCameraMode(int mode);
  public native int GetCameraMode(void);
  public native void UserSetCameraMode(int mode);
  public native bool UserSetCamera(GameObject target);

  // Time, date and weather.
  public native float GetGameTime(void);
  public native void SetGameTime(float time);
  public native int GetGameYear(void);
  public native int GetGameMonth(void);
  public native int GetGameDate(void);
  public native float GetGameSeason(void);
  public native void SetGameDate(int year, int month, int day);
  public native void SetGameTimeRate(int rate);
  public native int GetWeatherType(void);
  public native int GetWeatherChangeability(void);
  public native void SetWeather(int type, int changeability);

  public native void SetCameraAngle(float yaw, float pitch, float zoom);
  public native float GetCameraYaw(void);
  public native float GetCameraPitch(void);
  public native float GetCameraZoom(void);
  public native float GetCameraPositionX(void);
  public native float GetCameraPositionY(void);
  public native float GetCameraPositionZ(void);

  // Object lists, session rules and drivers.
  public native ScenarioBehavior CreateBehavior(KUID kuid, Soup properties);
  public native ScenarioBehavior[] GetBehaviors(void);
  public native GameObject[] GetIndustryList(void);
  public native Vehicle[] GetVehicleList(void);
  public native Train[] GetTrainList(void);
  public native Signal[] GetSignalList(void);
  public native TrackMark[] GetTrackMarkList(void);
  public native Trigger[] GetTriggerList(void);
  public native Junction[] GetJunctionList(void);
  public native MapObject[] GetCameraTargetList(void);
  public native DriverCharacter[] GetDriverCharacterList(void);
  public native void RemoveDriverCharacter(DriverCharacter driver);
  public native DriverCharacter AddDriverCharacter(Asset asset);
  public native DriverCommand[] GetDriverCommandList(void);
  public native void RemoveDriverCommand(DriverCommand command);
  public native DriverCommand AddDriverCommand(Asset asset);
  public native DriverCommand FindDriverCommand(Asset asset);

  // The game object told when the user clicks a rail track in driver mode
  // ("Track", "LeftClick"); null stops the reports.
  public native void SetTargetObserver(GameObject observer);
  public native int GetCurrentModule(void);
  public native float GetTimeElapsed(void);
  public native StringTable GetStringTable(void);

  // Layers.
  public native void SetLayerVisible(string layer, bool visible);
  public native bool IsLayerVisible(string layer);
  public native int GetLayerType(string layer);
  public native string[] GetLayerList(int kind);

  public native Asset GetCurrentProfile(void);
  public native void SetLegacyAllowDriverlessTrains(bool allow);
  public native bool IsAssetRestrictionInEffect(void);
  public native bool SetWorldEditModeEnabled(int modes, bool enabled);
  public native void CancelCurrentEditingMode(void);

  public native bool UpdatePositionToGroundHeight(WorldCoordinate position);
  public native bool UpdatePositionToSurfaceHeight(WorldCoordinate position);
  public native string GetLocalPlayerName(void);
  public native float PlaySound(Asset asset, string file, float volume, float nearDistance, float farDistance, GameObject attachment, string effect, bool looping);
  public native string[] GetPlannerSavedConsistList(void);
  public native Soup GetPlannerSavedConsist(string name);
};
