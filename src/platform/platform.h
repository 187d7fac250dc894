#pragma once

// Everything the application classes reach of the platform. The backend (or a
// test's fake) owns the services; the references stay valid for the run.

#include "platform/download.h"
#include "platform/notifications.h"
#include "platform/services.h"
#include "platform/toolkit.h"
#include "platform/web_view.h"

namespace qb {

struct Platform {
    Application& application;
    WebEngine& webEngine;
    MainQueue& mainQueue;
    Workspace& workspace;
    Pasteboard& pasteboard;
    Bundle& bundle;
    ProcessInfo& processInfo;
    StandardError& standardError;
    FileManager& fileManager;
    TaskLauncher& taskLauncher;
    HTTPSession& httpSession;
    Notifications& notifications;
    DownloadFiles& downloadFiles;
    NetworkMonitor& networkMonitor;
};

}  // namespace qb
