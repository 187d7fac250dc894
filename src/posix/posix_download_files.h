#pragma once

// The download folder's files on POSIX. A temporary file is held by an
// advisory lock (flock) on it for as long as its download runs; the lock goes
// with the process, so a run that was killed holds nothing.

#include <memory>
#include <string>
#include <vector>

#include "platform/download.h"

namespace qb::posix {

class PosixDownloadFiles final : public DownloadFiles {
public:
    std::unique_ptr<FileHold> createHeld(const std::string& path) override;
    std::unique_ptr<FileHold> hold(const std::string& path) override;
    bool makeFolder(const std::string& path) override;
    bool nameTaken(const std::string& path) const override;
    std::vector<std::string> namesInFolder(const std::string& folder) const override;
    bool removeUnlessHeld(const std::string& path) override;
};

}  // namespace qb::posix
