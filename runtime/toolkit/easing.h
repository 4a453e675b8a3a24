#pragma once

namespace kivo::runtime {

// The progress of a cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2),
// (1,1) at time fraction `t` (clamped to 0..1), as CSS cubic-bezier() defines it.
double cubic_bezier(double x1, double y1, double x2, double y2, double t);

// The toolkit's standard easing curve (Material's "standard": fast out, slow in).
double standard_easing(double t);

}  // namespace kivo::runtime
