/*
 * Turns dated measurements into chart coordinates: unusable points are dropped, the rest are
 * sorted by date, and each is placed across by elapsed days and upwards by its share of a padded
 * value range.
 */
#include "core/production/growth_curve.h"

#include <algorithm>
#include <cmath>

#include "core/model/dates.h"
#include "core/model/numbers.h"

namespace jardinor::production {

CurveGeometry growth_curve(std::vector<CurvePoint> points, std::string_view unit, double height) {
  CurveGeometry g;
  g.height = height;
  const double m = g.margin, w = g.width;
  points.erase(std::remove_if(points.begin(), points.end(),
                              [](const CurvePoint& p) {
                                return !std::isfinite(p.valeur) || p.valeur <= 0 || !model::is_date_text(p.date);
                              }),
               points.end());
  // YYYY-MM-DD text sorts in calendar order, and the stable sort keeps points of the same day in
  // their input order.
  std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.date < b.date; });
  if (points.size() < 2) {
    g.message = kCurveNeedsTwo;
    return g;
  }
  g.drawable = true;
  g.baseline_y = height - m + 10;
  g.baseline_x1 = m;
  g.baseline_x2 = w - m;
  g.date_y = height - 8;
  // Whole days between dates taken at local noon: the time axis in days.
  const std::string& first = points.front().date;
  const double span = static_cast<double>(model::days_between(first, points.back().date).value_or(0));
  double vmax = 0, vmin = points.front().valeur;
  for (const auto& p : points) {
    vmax = std::max(vmax, p.valeur);
    vmin = std::min(vmin, p.valeur);
  }
  vmax *= 1.1;
  vmin *= 0.9;
  const double range = std::max(0.001, vmax - vmin);
  for (const auto& p : points) {
    // When all points share one day, span is 0 and the dots go to mid-width instead of dividing by
    // zero.
    double f = span > 0 ? static_cast<double>(model::days_between(first, p.date).value_or(0)) / span : 0.5;
    CurveDot d;
    d.x = m + f * (w - 2 * m);
    // Screen y grows downwards, hence the subtraction. With values 10 and 20 the range is 9 to 22,
    // so the lower dot sits 1/13 of the way up.
    d.y = height - m + 10 - (p.valeur - vmin) / range * (height - 1.4 * m);
    d.value_label = model::format_number(p.valeur, 1) + " " + std::string(unit);
    d.date_label = model::format_date(p.date);
    g.dots.push_back(std::move(d));
  }
  return g;
}

}  // namespace jardinor::production
