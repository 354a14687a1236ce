// Where the auto-save writes.
#pragma once
#include <string>

struct wsrec;

// The file the next auto-save of the sheet writes (internal path): beside
// the sheet's own file (in the home folder while it has none on disk), named
// by the sheet's name, a period and its auto-save name, numbered " 2", " 3"...
// past names held by files this run's auto-save did not write: it never
// writes over another file. Empty when no name is free.
std::string ssautosavepath(const wsrec *ws);

// The end the program cannot avoid: every sheet with changes the user has
// not saved is written by the auto-save to its auto-save copy; the paths
// written (internal), in the order of the sheet list.
#include <vector>
std::vector<std::string> ssrescue();
