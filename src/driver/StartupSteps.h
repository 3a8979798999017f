#pragma once
// The steps of start-up, several entry points (each in the file of its name,
// SetStartValues in Startup.cpp), in the order RunViewer calls them.
// Parameters are argv[1] to argv[argc - 1], numbered from 1; each argv element is one
// parameter, blanks inside it included.

// Start values of the fields start-up owns.
void SetStartValues();
// Options anywhere on the command line; -h and -? show the usage text.
void ParseOptions(int argc, char** argv);
// Fills slots 1 to FileCount from the file names, each checked and refused
// files reported. False when no name is left: the program ends with 255.
bool AcceptFileArguments(int argc, char** argv);
// MixedTypes and DataKind from the accepted slots; warns of mixed kinds.
void ChooseDataKind();
