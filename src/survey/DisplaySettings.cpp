/*
 * Holds the one program-wide TDisplaySettings object, built at static initialisation.
 */
#include "survey/DisplaySettings.h"

TDisplaySettings DisplaySettings;
