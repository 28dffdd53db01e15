// How the benchmarks sum up and print what they measured: a median, a range
// over repetitions or rounds, and one line per figure with its goal.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// The middle value of v; -1 if v is empty.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Least, middle and greatest of the values measured (negative ones were not).
struct Range {
  double Min = -1, Median = -1, Max = -1;
};
inline Range RangeOf(std::vector<double> v) {
  std::erase_if(v, [](double x) { return x < 0; });
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

inline void Line(const char* what, double value, const char* unit, const char* goal, bool met) {
  std::printf("  %-56s %9.2f %-3s (goal %s: %s)\n", what, value, unit, goal,
              met ? "met" : "NOT MET");
}

inline void RangeLine(const char* what, const Range& r, const char* unit, const char* goal,
                      bool met) {
  std::printf("  %-56s %7.2f %7.2f %7.2f %-3s (goal %s: %s)\n", what, r.Min, r.Median, r.Max, unit,
              goal, met ? "met" : "NOT MET");
}
