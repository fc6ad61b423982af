#pragma once

// The composition root: installs, into the shell's service slots, the
// implementations this program has of the layers above the shell. A slot
// left alone keeps the shell's defaults (see app/services/).
void InstallVoskServices();
