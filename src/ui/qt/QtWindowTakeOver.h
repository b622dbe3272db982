// The take-over of the program's other windows by status windows in their own modal
// state: a filter installed on a window once however many status windows took it
// over, with the count in the window's property TakeOverCountProperty. It swallows
// mouse presses and the window system's close requests, flashes the status window
// that took the window over last and beeps; other events pass. GUI thread only.
#pragma once

class QWindow;
class TQtStatusWindow;

// The name of the window property that counts how many status windows in their own
// modal state have taken the window over (absent when none has).
inline constexpr const char* TakeOverCountProperty = "takeOverCount";

// Takes the window over for the status window (once more when taken already).
void TakeOverWindow(QWindow& AWindow, TQtStatusWindow& ATaker);
// Ends the status window's latest take-over; the last one gives the window back.
void ReleaseWindow(QWindow& AWindow, TQtStatusWindow& ATaker);
