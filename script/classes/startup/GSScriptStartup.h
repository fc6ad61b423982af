#pragma once

#include "text/CXString.h"

namespace GSRuntime {
class GSClass;
}

// The base start-up of the scripts: the system libraries compiled (or
// restored from prebuilt copies) when their timestamp says they are out of
// date, registered with the machine, and the natives and classes of the
// base script classes set up. Folders: the sources are the resources
// folder's "scripts", the system libraries the user libraries folder and
// the asset libraries the library cache folder (KOBDatabaseFolders.h).
//
// Lock: GSScriptMutex, taken by InitBaseScriptClasses and RecompileScripts
// for their whole run; the machine's own mutex is taken inside it.

// Clears the slot, finds the library by file name among the registered ones
// and the class in it; true when the class was found.
bool GSFindScriptClass(const char* libraryFile, const char* className, GSRuntime::GSClass*& slot);
// "WorldCoordinate" of "worldcoordinate.gsl", then "Orientation" of "orientation.gsl".
bool GSBindValueClasses();
GSRuntime::GSClass* GSGameObjectClass();
GSRuntime::GSClass* GSWorldCoordinateClass();
GSRuntime::GSClass* GSOrientationClass();

// Once per process; later calls give the remembered result.
bool InitBaseScriptClasses();

// Deletes and rebuilds both library folders: copies the prebuilt
// "libraries" and "asset-libraries" when the prebuilt folder has them,
// otherwise compiles every ".gs" and ".gse" of the scripts folder. A source
// that does not compile (after all were tried) or a scripts folder that
// cannot be listed is fatal.
bool RecompileScripts();

// Whether the libraries folder's "timestamp" (4 bytes, a CRC-32 over the
// modification times of the sources that have a compiled library) matches
// the sources; with write the CRC is stored instead. False when a source's
// library is missing or either folder cannot be used.
bool GSCheckLibraryTimestamp(const CXString& sources, const CXString& libraries, const char* sourceExtension,
                             const char* libraryExtension, bool write);

// The program's start-up check of the core libraries: the timestamp check,
// a rebuild when it fails, and the timestamp written. Signals the script
// system (ready or failed) to the specs and installs the asset scripts'
// compile hook when it succeeds.
bool CoreScriptLibraryCheck();

// Set when the libraries were restored from prebuilt copies.
bool GSBasesRecompiledFromPrebuilt();

// Seams: whether the application is shutting down (a rebuild stops), and
// what a fatal start-up error does (the default ends the program).
using GSShutdownQuery = bool (*)();
using GSFatalHandler = void (*)(const char* message);
GSShutdownQuery GSSetShutdownQuery(GSShutdownQuery query);
GSFatalHandler GSSetFatalHandler(GSFatalHandler handler);
