// What the program sets up before its window system starts: its names (which
// place its settings file), and the reader library's port map (the command
// line, the environment, the settings file, the default names) and line
// trace.
#pragma once

#include "app/CommandLine.h"

#include <string>

// The organization and application names, "Ondrik", the version and the
// desktop entry's name.
void setApplicationIdentity();

// Where Qt keeps the program's settings: $XDG_CONFIG_HOME/Ondrik/Ondrik.conf,
// ~/.config/Ondrik/Ondrik.conf by default.
std::string settingsFilePath();

// Gives the program's reader session its port map and, with --trace, turns
// the line trace on.
void configureReaderLibrary(const CommandLine& options);
