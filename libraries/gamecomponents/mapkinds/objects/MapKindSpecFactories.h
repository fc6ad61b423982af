#pragma once

class SpecsManager;

// Start-up: the factories of the kinds built here, found before the table's
// own ("scenery" and "mospeedboard" with a "trackside" tag,
// "trackcircuitdetector", "trackcircuitinsulator", "product", "map",
// "region", "profile", "bridge", "savegame"). Register them before RegisterSpecFactories.
void RegisterMapKindSpecFactories(SpecsManager& manager);
