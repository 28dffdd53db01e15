// What another user of the machine could reach of a running program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The names in a folder, without . and ..
std::vector<std::string> Entries(const std::string& folder);

// Ids of the System V segments a process made.
std::vector<int> SegmentsOf(pid_t pid);

// How many of these the user nobody can open (run as root).
int OpenedAsNobody(const std::vector<int>& segments, const std::vector<std::string>& paths);

// The process's memory, descriptors and mapped files, as paths under /proc.
std::vector<std::string> ProcessPaths(pid_t pid);
