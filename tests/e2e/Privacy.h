// What another user of the machine could reach of a running program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The names in a folder, without . and ..
std::vector<std::string> Entries(const std::string& folder);

// What the user nobody could open of a process's memory (run as root): its
// System V segments and, under /proc, its memory, descriptors and mapped
// files; how many of each were tried, and how many opened.
struct TReach {
  size_t segments = 0, paths = 0;
  int opened = 0;
};
TReach ReachAsNobody(pid_t pid);
