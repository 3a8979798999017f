#pragma once
// The viewer's entry procedure: start values, options, file slots, data
// kind, graphics screen, command loop.

// Runs the whole program on its command line and returns its exit code: 0
// after F10, 255 when no file was left to show. A run-time error ends the
// process itself (RuntimeError).
int RunViewer(int argc, char** argv);
