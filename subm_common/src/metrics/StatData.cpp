/*
 * Turns a statistics snapshot into text on a wide stream, without ending the line; a snapshot that
 * counted no steps gives only its zero count.
 */
#include "metrics/StatData.h"

#include <iomanip>

#include "core/DateTime.h"

namespace metrics {

std::wostream& DurationStatData<long long>::Print(std::wostream& os) const {
  // Returning here keeps the minimum's -1 marker out of the text and leaves the stream's number
  // format untouched.
  if (steps == 0) return os << L"steps = " << 0;
  os << L"Steps = " << steps << L" max=" << max;
  os << cmn::MakeLocalTime(maxTime, L" at %T");
  os << L" avg=" << avg << L" min=" << min << L" ratio=";
  os << std::fixed << std::setprecision(6) << ratio;
  return os;
}

std::wostream& ValueStatData<double>::Print(std::wostream& os) const {
  if (steps == 0) return os << L": steps=" << 0;
  os << L" steps=" << steps << std::fixed << std::setprecision(precision) << L" max=" << max;
  os << cmn::MakeLocalTime(maxTime, L" at %T");
  os << L" avg=" << avg << L" min=" << min;
  return os;
}

}  // namespace metrics
