// Times the start-up probe of the machine (bubblewrap, user namespaces). Prints one line: "<first µs> <median µs>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "posix/machine_probe.h"

namespace {

double probeMicroseconds() {
    const auto start = std::chrono::steady_clock::now();
    const qb::SandboxProbe sandbox = qb::posix::probeSandbox();
    const auto end = std::chrono::steady_clock::now();
    // Keeps the call from being optimised away.
    if (sandbox.hasBubblewrap && !sandbox.userNamespacesAllowed && end < start) std::puts("");
    return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main() {
    const double first = probeMicroseconds();
    std::vector<double> later(1001);
    std::generate(later.begin(), later.end(), probeMicroseconds);
    std::nth_element(later.begin(), later.begin() + 500, later.end());
    std::printf("%.1f %.1f\n", first, later[500]);
    return 0;
}
