#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;
// The program's start: settings read before any window exists, the theme, the
// windows in their fixed order, the message loop.

// Runs the whole program; returns the process exit code (non-zero when start-up
// failed).
int QuarnelMain(int argc, char** argv);

// Reads the theme name and preloads the three overlay values from the settings
// file (steps 2 to 6 of start-up). Returns the theme name.
struct StartupValues {
    std::string themeName;
};
StartupValues ReadStartupValues();

// One window the program makes at start-up: the name of its program-wide
// pointer (which is also the window's object name), that pointer as it stands,
// the step that makes the window and sets the pointer, and the reset of the
// pointer to null (for a teardown that has deleted the window).
struct WindowStep {
    const char* name;
    std::function<QWidget*()> window;
    std::function<void()> make;
    std::function<void()> forget;
};

// Every window the program makes at start-up, in the order they are made; a
// window that is not in this list is not made by CreateWindows().
const std::vector<WindowStep>& WindowSteps();

// Applies the theme the settings name (ApplyStartupTheme); one that does not
// exist is told as a warning, "Style '<name>' not found", and the look stays.
void ApplyThemeOfSettings(const std::string& themeName);

// Creates the program's windows in their order (WindowSteps()), each creation
// guarded on its own: a window that fails to build leaves its pointer null and
// the others are still made.
void CreateWindows();

// Removes the temporary files that saves killed half-way left in the folders the
// program saves into: beside the program, its languages, the start day's
// folders and the folder of the last saved layout.
void RemoveStaleSaves();
