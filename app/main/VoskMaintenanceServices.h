#pragma once

// Connects the operations' maintenance jobs to the layers above them: the
// renderer's start (through the specs) and the compile of an asset's scripts
// (the spec manager's specs and the script system).
void InstallVoskMaintenanceServices();
