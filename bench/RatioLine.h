// The one line in which every benchmark of bench/ gives its result against a peer
// tool measured in the same run:
//   ratio <name>: <x> (<what>, higher is better, target >= <t>)
// x is always ours against the peer as a speed: the peer's time over ours, or our
// throughput (or rate) over the peer's; 1.0 means as fast as the peer, more is
// faster. The scripts print the same line with printf.
#pragma once

#include <string>

// No target set for the pair: the line says so instead of a bound.
inline constexpr double NoRatioTarget = 0;

// The line, without its line end; AWhat says what was divided (e.g. "peer time /
// our time"); ATarget is the smallest ratio that passes, NoRatioTarget for none.
std::string RatioLine(const std::string& AName, double ARatio, const std::string& AWhat,
                      double ATarget);
