// The fitting now lives below the render, in its own leaf; this name stays for its callers.
#pragma once

#include "sidcore/fit/tempo.h"
