#pragma once

#include <optional>
#include <string>

namespace qb {

inline constexpr double kEvaluationDelay = 5.0;
inline constexpr double kSnapshotDelay = 8.0;

// "EVAL: " + result (or "nil") + " " + error (or nothing) + "\n".
std::string evaluationLine(const std::optional<std::string>& result, const std::optional<std::string>& error);

}  // namespace qb
