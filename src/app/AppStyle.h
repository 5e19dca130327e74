#pragma once

class QApplication;

// One fixed look for every window of the program, whatever the desktop's theme: the Fusion
// style with a cool, light palette.
void ApplyAppStyle(QApplication& app);
