#pragma once

// A strict reader for the top level of a property list document, XML or
// binary. It walks nested containers without recursion, so no document can
// exhaust the stack, and it checks every offset and length of a binary one
// before reading it.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace qb::posix {

// The entries of the document's root dictionary: strings, integers (64 bits,
// larger unsigned ones in two's complement), reals and booleans as themselves,
// every other value as PlistOther. Nothing when the document is malformed
// anywhere, nested values included, or its root is not a dictionary.
std::optional<std::map<std::string, PlistValue>> parseInfoDictionary(std::string_view document);

}  // namespace qb::posix
