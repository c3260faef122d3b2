// Window positions in the settings file: one section per procedure with the
// keys Maximize, Minimize ("Yes"/"No"), XPos, YPos and, for resizable windows,
// Width and Height. Written when a window closes (the normal position is kept
// while the window is maximized or minimized), read when it opens.
#pragma once

#include <QString>

class QWidget;

namespace corvell {

class SettingsStore;

// Places `frame` as stored under `section`, on the visible desktop. Returns true
// when it must open maximized. Without a "Maximize" key the designed place stays.
bool restoreWindowPosition(QWidget* frame, SettingsStore& settings, const QString& section, bool resizable);

// Shrinks `frame` to the area it is shown in (the frame's window area, or the
// screen's desktop) as far as its contents allow, and moves it into view: a
// window designed wider than a small screen opens whole, its lists scrolling.
void fitIntoVisibleArea(QWidget* frame);

// Writes the position of `frame` under `section`.
void saveWindowPosition(const QWidget* frame, SettingsStore& settings, const QString& section, bool resizable);

}  // namespace corvell
