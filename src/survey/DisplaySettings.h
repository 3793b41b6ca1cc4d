#pragma once
// Moved to canvas/, the lowest folder that reads it; this name still builds for
// code written against it.
#include "canvas/DisplaySettings.h"
