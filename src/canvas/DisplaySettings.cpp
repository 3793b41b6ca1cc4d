/*
 * Defines the program-wide display settings block and the position status overlay values.
 */
#include "canvas/DisplaySettings.h"

TDisplaySettings DisplaySettings;

std::string GGAOverlayText;
int CurrentFixQuality = 0;
