#pragma once

// How the running bundle was installed, as far as files inside it tell.

namespace qb {

// An empty file at this path inside the bundle says a package manager installed it: the
// app then leaves its own files and the desktop's launcher entries to the package. The
// package build writes it; the build tree and the release archive never carry it. The
// build reads this line to install the file, so keep it a single plain literal.
inline constexpr const char* kPackageMarkPath = "share/quillbay/installed-by-package";

}  // namespace qb
