#pragma once

#include "DriveInterfaceLink.h"

#include <vector>

class DriverScript;
class W2WorldState;
struct ScriptExceptionRecord;

// Every world made from now on gets its script context with its World
// object (which answers with the trains' list of the world's vehicles'
// part), its script exception log as the context's handler, and the
// context's step each frame, and its environment and sound manager
// (AppWorldEnvironment.h), which World's time, weather and sound natives
// use. World's edit-mode natives act on the running editor module's tabs
// (else the driving module's), its camera natives on the driving module's
// camera (a vehicle target is the vehicle's train, viewed from it), and its
// current train is the driving module's focused train. A script's deleted
// vehicle leaves its train and neighbours at once and the world's vehicle
// list after the script's step. A
// session loaded with its asset restriction rule has World report the
// restriction in effect while it is held. The track's natives make their
// permits and walks as script objects of the calling script's context. The
// World, World1 and track search classes are found in the script libraries
// loaded now. A world's driver commands, session rules (each run by its
// asset's script) and the driver list its driving side registers are held
// by its parts (GSOWorldDriverLists.h); the rules are read and written with
// its session files, its commands cleared with its contents; the orders a
// script gives a world's driver ("DriverCharacter" natives, whose natives the
// start-up registers) are script orders of that world (GSODriverScriptHost). Called once
// the script classes have started; calling again finds the classes again.
void InstallWorldScripts();

// The driver character the world's driving module has selected: the driver
// of the id its HUD's driver bar shows (a driver module of another kind, as
// a drive's world has, names it itself), in the driver list registered with
// the world; null without a driving module, HUD, selection or such driver.
// World thread.
DriverScript* FindSelectedDriver(const W2WorldState& world);
// The message posted from the selected driver's script object to no
// destination (every node listening to its major hears it); false, and
// nothing posted, when no driver is selected or it has no script object.
// World thread.
bool PostFromSelectedDriver(const W2WorldState& world, const char* major, const char* minor);

// The world's script exception log as the exception dialog lists it: its
// entries in log order with their repeat counts; empty without a log.
// World thread.
std::vector<ScriptExceptionRecord> ReadWorldScriptExceptions(const W2WorldState& world);
// While the exception dialog is open the log holds its notices back. World thread.
void SetWorldExceptionDialogOpen(const W2WorldState& world, bool open);

class CameraTarget;
class MapKindBase;
class W2InterfaceModuleHooks;
class PlannerCameraControl;

// The free camera a world is seen through while no driving module runs
// (the game window's route editor keeps its own): the world's current
// camera for its scripts' angle and position natives. Null forgets it; the
// camera must be forgotten before it goes. The world's thread.
void SetWorldFreeCamera(const W2WorldState& world, PlannerCameraControl* camera);

// A placed object's interior camera target as cameras follow it (the
// drivers' cab target, MapKindBase::GetInteriorCameraTarget, once
// InstallWorldScripts installed its maker); null without one. The
// object's world thread.
CameraTarget* InteriorCameraTargetOf(MapKindBase& object);

// What a drive world's scripts read of the driving module showing the
// drive: its current camera's angles and place (ServeDriveInterface). A
// module that is no driving module leaves the answers as they are.
void AnswerDriveCamera(W2InterfaceModuleHooks& shown, drive::DriveInterfaceLink::Answers& answers);
