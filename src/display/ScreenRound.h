#pragma once
// A real value as a screen coordinate: the nearest integer, halves away from
// zero, clamped to +-1e9 so that it always fits an int. DrawLine clips
// analytically, so a far-off end point only has to keep its segment's
// direction: a billion pixels away, the slope inside the box differs from the
// true one by far less than a pixel.

#include <cstdint>

constexpr double ScreenRoundLimit = 1e9;

// NaN is the caller's business: it must test for it first.
inline int ScreenRound(double value) {
  if (value >= ScreenRoundLimit) return static_cast<int>(ScreenRoundLimit);
  if (value <= -ScreenRoundLimit) return -static_cast<int>(ScreenRoundLimit);
  // Within the limit the fraction v - trunc(v) is exact, so halves are
  // found exactly, which adding 0.5 and truncating would not do near them.
  int64_t whole = static_cast<int64_t>(value);
  double fraction = value - static_cast<double>(whole);
  if (fraction >= 0.5) ++whole;
  if (fraction <= -0.5) --whole;
  return static_cast<int>(whole);
}
