#pragma once

#include <QStringList>

// The files and folders named on the command line, after the toolkit has taken its own options
// out of it: absolute, cleaned of "." and ".." steps, their names' bytes kept (FileNames.h). A
// relative one is taken from the working folder, as the shell that started the player meant it.
QStringList CommandLineItems(int argc, const char* const* argv);
