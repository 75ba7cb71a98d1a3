#pragma once
// Timing helpers of the benchmark programs.
#include <algorithm>
#include <chrono>
#include <vector>

namespace talmero::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Median of several runs of fn, in milliseconds.
template <class Fn>
double medianMs(Fn&& fn, int runs) {
  std::vector<double> v;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    v.push_back(ms(Clock::now() - t0));
  }
  return median(v);
}

}  // namespace talmero::bench
