#pragma once

class DownloadManager;

// The screenshot upload thread's real service over the program's download
// manager, and the screenshot list's view of the uploads' progress. Called
// when the download manager is made; null (before the manager goes) stops
// the thread, drops its queue and leaves requests refused.
void InstallScreenshotUploads(DownloadManager* manager);
