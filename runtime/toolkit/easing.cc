#include "runtime/toolkit/easing.h"

#include <algorithm>
#include <cmath>

namespace kivo::runtime {
namespace {

// One coordinate of the curve at parameter s, with end points 0 and 1.
double bezier(double p1, double p2, double s) {
  const double u = 1.0 - s;
  return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

}  // namespace

double cubic_bezier(double x1, double y1, double x2, double y2, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0)
    return t;
  // x(s) rises monotonically for control points inside 0..1, so bisection finds
  // the parameter whose x is t; 40 halvings are far below a pixel.
  double low = 0.0;
  double high = 1.0;
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2.0;
    (bezier(x1, x2, mid) < t ? low : high) = mid;
  }
  return bezier(y1, y2, (low + high) / 2.0);
}

double standard_easing(double t) {
  return cubic_bezier(0.4, 0.0, 0.2, 1.0, t);
}

}  // namespace kivo::runtime
