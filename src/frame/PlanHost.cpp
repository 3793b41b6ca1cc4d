/*
 * Keeps one process-wide PlanHost pointer, null until SetPlanHost is given one.
 */
#include "frame/PlanHost.h"

namespace {
PlanHost* host = nullptr;
}

PlanHost* ThePlanHost() { return host; }
void SetPlanHost(PlanHost* h) { host = h; }
