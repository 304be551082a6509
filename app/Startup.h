// What the program sets up before its window system starts: its names, and
// the reader library's port map (the command line, the environment, the
// settings file, the default names) and line trace, as the command-line tool
// sets them up too (platform/readerlib/ProgramSetup.h).
#pragma once

#include "app/CommandLine.h"

// The organization and application names, "Ondrik", the version and the
// desktop entry's name.
void setApplicationIdentity();

// Gives the program's reader session its port map and, with --trace, turns
// the line trace on.
void configureReaderLibrary(const CommandLine& options);
