/*
 * Formats one evaluation; result "4" without an error gives "EVAL: 4 " and a newline, the space
 * kept.
 */
#include "app/snapshot_line.h"

namespace qb {

std::string evaluationLine(const std::optional<std::string>& result, const std::optional<std::string>& error) {
    std::string line = "EVAL: ";
    line += result ? *result : "nil";
    line += ' ';
    if (error) line += *error;
    line += '\n';
    return line;
}

}  // namespace qb
