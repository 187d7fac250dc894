#pragma once

// The engine reads some of its choices from the process environment. The app
// sets those once, first thing in main (the environment must not change once
// threads run), and keeps them out of the programs it launches.

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "app/rendering_policy.h"

namespace qb::gtk {

// With compositing off, says so through WebKit's own variable as well, unless
// the user has set it: with the settings' policy alone the engine still makes
// and drops a GL context at start-up to check the driver, which costs ~100 ms
// on the way to the first page where the driver is software. With
// `paintOnCpu` (paintsOnCpu), has the engine paint tiles on the CPU. Before
// any thread.
void prepareEngineEnvironment(HardwareAcceleration acceleration, bool paintOnCpu);

// A launch context for `display` whose programs do not inherit what
// prepareEngineEnvironment set: a browser the link goes to decides for itself.
GAppLaunchContext* newAppLaunchContext(GdkDisplay* display);

}  // namespace qb::gtk
