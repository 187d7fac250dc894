/*
 * Walks a script once from left to right with a stack of contexts, where the innermost one decides
 * how the next character is read. Opening a double quote, a command substitution or an arithmetic
 * expansion pushes a context, and its closing character pops back to the enclosing one. Expansions
 * are recorded unless the innermost context is a double quote or arithmetic, so a substitution
 * inside quotes starts unquoted again.
 */
#pragma once

// Finds parameter expansions ($NAME, ${...}, $1, $@, $?, ...) that a bash
// script leaves outside double quotes, where word splitting and globbing
// would apply to them. Knows single and double quotes, backslashes, comments,
// command substitution and arithmetic; not here-documents, which the
// installer scripts do not use.

#include <cstddef>
#include <string_view>
#include <vector>

namespace qb::testing {

// The offsets of the '$' of every unquoted expansion, in order.
inline std::vector<std::size_t> unquotedExpansions(std::string_view script) {
    enum class Context { command, substitution, doubleQuoted, arithmetic };
    struct Frame {
        Context context;
        int depth = 0;  // open parentheses inside it
    };
    // The bottom command frame is never popped, since only the other three contexts pop, so
    // stack.back() is valid throughout.
    std::vector<Frame> stack{{Context::command}};
    std::vector<std::size_t> found;
    const auto isNameStart = [](char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isName = [&](char c) { return isNameStart(c) || (c >= '0' && c <= '9'); };
    // A '#' begins a comment only at the start of a word: in a#b it is an ordinary character.
    const auto isWordStart = [&](std::size_t i) {
        return i == 0 || std::string_view(" \t\n;&|(").find(script[i - 1]) != std::string_view::npos;
    };

    std::size_t i = 0;
    while (i < script.size()) {
        Frame& frame = stack.back();
        const char c = script[i];
        const bool quoted = frame.context == Context::doubleQuoted;
        if (c == '\\') {
            i += 2;
            continue;
        }
        // Handled before '$', so expansions in arithmetic are not reported. In $(( (a+b)*2 )) the
        // inner ')' brings depth from 1 to 0, and the next one finds 0 and closes the context.
        if (frame.context == Context::arithmetic) {
            if (c == '(') ++frame.depth;
            if (c == ')' && frame.depth-- == 0) {
                stack.pop_back();
                ++i;  // the second ')'
            }
            ++i;
            continue;
        }
        if (c == '$' && i + 1 < script.size()) {
            const char next = script[i + 1];
            // Must be tested before the single parenthesis, or arithmetic would be taken for a
            // command substitution.
            if (script.substr(i + 1, 2) == "((") {
                stack.push_back({Context::arithmetic});
                i += 3;
            } else if (next == '(') {
                stack.push_back({Context::substitution});
                i += 2;
            } else if (next == '{') {
                if (!quoted) found.push_back(i);
                // Counts braces so that ${a:-${b}} is skipped as a whole and yields one offset,
                // that of the outer '$'.
                int braces = 0;
                for (i += 1; i < script.size(); ++i) {
                    if (script[i] == '{') ++braces;
                    if (script[i] == '}' && --braces == 0) break;
                }
                ++i;
            } else if (isNameStart(next)) {
                if (!quoted) found.push_back(i);
                for (i += 1; i < script.size() && isName(script[i]); ++i) {
                }
            } else if (std::string_view("0123456789@*#?$!-").find(next) != std::string_view::npos) {
                if (!quoted) found.push_back(i);
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (quoted) {
            if (c == '"') stack.pop_back();
            ++i;
            continue;
        }
        if (c == '"') {
            stack.push_back({Context::doubleQuoted});
        } else if (c == '\'') {
            const std::size_t close = script.find('\'', i + 1);
            // Nothing is special inside single quotes, so jump to the closing one; the increment
            // at the loop's end steps past it.
            i = close == std::string_view::npos ? script.size() : close;
        } else if (c == '#' && isWordStart(i)) {
            const std::size_t end = script.find('\n', i);
            i = end == std::string_view::npos ? script.size() : end;
            continue;
        } else if (c == '(') {
            ++frame.depth;
        } else if (c == ')') {
            if (frame.depth > 0) {
                --frame.depth;
            } else if (frame.context == Context::substitution) {
                stack.pop_back();
            }
        }
        ++i;
    }
    return found;
}

}  // namespace qb::testing
