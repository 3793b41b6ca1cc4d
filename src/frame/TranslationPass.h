#pragma once
// Moved to platform/ so that the receivers and the canvas can reach it; this name
// still builds for code written against it.
#include "platform/TranslationPass.h"
