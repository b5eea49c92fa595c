// Saved-song records.
#pragma once

#include "sidcore/files/json.h"
