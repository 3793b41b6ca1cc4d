#pragma once
#include <string>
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

// Creates the program's windows in their order, each creation guarded on its own.
void CreateWindows();

// Removes the temporary files that saves killed half-way left in the folders the
// program saves into: beside the program, its languages, the start day's
// folders and the folder of the last saved layout.
void RemoveStaleSaves();
