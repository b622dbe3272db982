/*
 * Builds the result line in two snprintf steps, the target text first, since that part differs
 * when no target is set.
 */
#include "RatioLine.h"

#include <cstdio>

std::string RatioLine(const std::string& AName, double ARatio, const std::string& AWhat,
                      double ATarget) {
  char Target[64] = "no target set";
  if (ATarget > NoRatioTarget) std::snprintf(Target, sizeof Target, "target >= %.2f", ATarget);
  // A longer line is cut at 511 characters.
  char Line[512];
  std::snprintf(Line, sizeof Line, "ratio %s: %.2f (%s, higher is better, %s)", AName.c_str(),
                ARatio, AWhat.c_str(), Target);
  return Line;
}
