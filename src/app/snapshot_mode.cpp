/*
 * Takes an unattended picture of the main page when QB_SNAPSHOT names an output path. QB_EVAL adds
 * a script, but does nothing alone. Both delays count from this call, the script at 5 seconds and
 * the picture at 8, so the picture can show what the script changed.
 */
#include "app/snapshot_mode.h"

#include "app/app_delegate.h"

namespace qb {

void AppDelegate::snapshotIfAsked() {
    const auto environment = platform_.processInfo.environment();
    auto snapshot = environment.find("QB_SNAPSHOT");
    if (snapshot == environment.end()) return;
    std::string outputPath = snapshot->second;

    if (auto eval = environment.find("QB_EVAL"); eval != environment.end()) {
        // The script is copied into the callback, which runs after this function and its map are
        // gone.
        platform_.mainQueue.asyncAfter(kEvaluationDelay, [this, script = eval->second] {
            main->web().evaluateJavaScript(script, [this](JavaScriptResult result) {
                platform_.standardError.write(evaluationLine(result.result, result.error));
            });
        });
    }
    platform_.mainQueue.asyncAfter(kSnapshotDelay, [this, outputPath = std::move(outputPath)] {
        main->web().takeSnapshot([this, outputPath](std::optional<std::string> png) {
            // A failed picture or write ends quietly.
            if (png) platform_.fileManager.writeFile(outputPath, *png);
        });
    });
}

}  // namespace qb
