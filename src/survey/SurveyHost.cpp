/*
 * Stores the single host pointer, set and read through two functions.
 */
#include "survey/SurveyHost.h"

namespace {
SurveyHost* host = nullptr;
}

SurveyHost* TheSurveyHost() { return host; }
void SetSurveyHost(SurveyHost* h) { host = h; }
