#pragma once

// Registers the layout keywords whose elements live in this layer ("static",
// "slider", "vscroll", "pane") with the dialog layout reader. The program calls it
// once at start-up, before the first dialog is read.
void RegisterWidgetLayoutElements();
