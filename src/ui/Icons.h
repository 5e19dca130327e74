#pragma once

#include <QIcon>
#include <QString>

// The small pictures of the menu and the buttons, drawn here so the program carries no image
// files: "folder48", "control_start_blue", "control_rewind_blue", "control_play_blue",
// "control_pause_blue", "control_stop_blue", "control_end_blue", "control_fastforward_blue",
// "help", "feedback", "about", "exit", "star", and "app" for the program itself.
// An unknown name gives an empty icon.
QIcon NamedIcon(const QString& name);
