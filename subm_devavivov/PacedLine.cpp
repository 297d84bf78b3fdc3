/*
 * Decides whether a repeated failure is logged now or only counted, and adds that count to the
 * next line written.
 */
#include "subm_devavivov/PacedLine.h"

#include <utility>

#include "diag/RefusalPace.h"

namespace DevAvivov {

PacedLine::PacedLine(std::wstring key) : key_(std::move(key)) {}

bool PacedLine::Take(const std::wstring& text, std::wstring& line) {
  // The exchange uses up the recovery, so it serves one occurrence.
  if (!diag::LogRefusalNow(key_, recovered_.exchange(false))) {
    skipped_.fetch_add(1);
    return false;
  }
  const uint64_t skipped = skipped_.exchange(0);
  line = text;
  if (skipped != 0) line += L" (" + std::to_wstring(skipped) + L" more since the last line)";
  return true;
}

void PacedLine::Recovered() { recovered_.store(true); }

}  // namespace DevAvivov
