// Times the start-up probe of the machine (render nodes and their drivers,
// bubblewrap, user namespaces). Prints one line: "<first µs> <median µs>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/posix/machine_probe.h"

namespace {

double probeMicroseconds() {
    const auto start = std::chrono::steady_clock::now();
    const qb::RenderingProbe rendering = qb::posix::probeRendering();
    const qb::SandboxProbe sandbox = qb::posix::probeSandbox();
    const auto end = std::chrono::steady_clock::now();
    // Keeps the calls from being optimised away.
    if (rendering.renderNodeDrivers.size() > 1000 && sandbox.hasBubblewrap) std::puts("");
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
