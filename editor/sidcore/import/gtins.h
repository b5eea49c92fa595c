// The GoatTracker instrument reader now lives with the GoatTracker import; this name stays for
// its callers.
#pragma once

#include "sidcore/import/goattracker/gtins.h"
