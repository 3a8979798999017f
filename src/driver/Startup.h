#pragma once
// The viewer's entry procedure: start values, options, file slots, data
// kind, graphics screen, command loop.

// Runs the whole program on its command line and returns the exit code of a
// normal end (0 after F10); the other ends leave through ExitProgram.
int RunViewer(int argc, char** argv);
