#pragma once
// The named looks of the program: Qt's Fusion style with a palette each, and the
// platform's own look under the name "Windows". One theme is active at a time.
#include <QColor>
#include <QString>
#include <QStringList>

// The names in registry order: "Windows" first, then the built-in looks.
QStringList ThemeNames();
// Applies the theme of that name (matched without regard to case). False when no
// theme has that name; the active theme then stays.
bool ApplyTheme(const QString& name);
// The name of the active theme ("Windows" before any theme was applied).
QString ActiveThemeName();
// The active theme's panel colour.
QColor ActivePanelColor();
// The plan's first background: the active theme's panel colour, or white while the
// platform's own look is on ("Windows", and start-up's "Quarnel - Default").
QColor PlanStartColor();
// Start-up's rule: "Quarnel - Default" (exact case) applies nothing; any other name is
// applied. False when it matches no theme, with "Style '<name>' not found" in *why;
// the active theme then stays. Shows nothing: the caller tells the operator.
bool ApplyStartupTheme(const QString& name, QString* why = nullptr);
