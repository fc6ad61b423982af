#pragma once

// Every widget kind layout files name by keyword: the widget library's own
// ("static", "slider", "screenshotlist" ...) and those of the widget folders
// that stand above it ("graph", "layerlist", "rulelist"). Called once by the
// interface service at start-up, before the first layout is read.
void RegisterProgramLayoutElements();
