#pragma once
// A window's place on the desktop, kept in the settings file in a section named
// after the window (its objectName): WindowState, Left, Top, Width, Height.
class QWidget;

void SaveFormPlacement(QWidget* form);
void LoadFormPlacement(QWidget* form, bool restoreSize);
