#pragma once
// Geometry of the small growth-curve chart (vigour of a cycle, litres per day
// of a plot): a pure function from points to the polyline, dots and labels,
// so the widget only paints and the geometry is tested without a screen.
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::production {

struct CurvePoint {
  std::string id;
  std::string date;  // YYYY-MM-DD
  double valeur = 0;
};

struct CurveDot {
  double x = 0, y = 0;
  std::string value_label;  // "4 /5", "1 250 L"
  std::string date_label;   // dd/mm/yyyy
};

struct CurveGeometry {
  bool drawable = false;
  std::string message;  // the two-measures sentence when not drawable
  double width = 640, height = 150, margin = 38;
  double baseline_y = 0, baseline_x1 = 0, baseline_x2 = 0;
  double date_y = 0;  // baseline of the date labels
  std::vector<CurveDot> dots;  // in date order; the polyline goes through them
};

inline constexpr const char* kCurveNeedsTwo =
    "Au moins deux mesures sont nécessaires pour tracer la courbe de croissance.";

CurveGeometry growth_curve(std::vector<CurvePoint> points, std::string_view unit, double height = 150);

}  // namespace jardinor::production
