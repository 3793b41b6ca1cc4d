#pragma once
// What the windows of the frame and above ask of the main window that holds the
// plan. The navigation window implements it and hands itself over when it is made
// (and takes itself back when it goes); while no host is set, callers do without.
class TTolvexCanvas;

class PlanHost {
public:
    virtual TTolvexCanvas* PlanCanvas() = 0;
    // True while real time runs and the plan is painted red for shallow water: a
    // change of look must not take that warning away.
    virtual bool ShallowAlarmShown() = 0;

protected:
    ~PlanHost() = default;
};

PlanHost* ThePlanHost();
void SetPlanHost(PlanHost* host);
