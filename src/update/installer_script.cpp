#include "update/installer_script.h"

namespace qb {

// $1 the application's PID, $2 the disk image, $3 the bundle to replace.
constexpr std::string_view kMacInstallerText = R"QB(#!/bin/bash
PID="$1"; DMG="$2"; DEST="$3"
for i in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
MNT="$(mktemp -d /tmp/qbupd.XXXXXX)"
if hdiutil attach -nobrowse -noautoopen -readonly -mountpoint "$MNT" "$DMG" >/dev/null; then
  SRC="$(ls -d "$MNT"/*.app 2>/dev/null | head -1)"
  if [ -n "$SRC" ] && ditto "$SRC" "$DEST.new"; then
    rm -rf "$DEST.old"; mv "$DEST" "$DEST.old" && mv "$DEST.new" "$DEST" && rm -rf "$DEST.old"
    [ -d "$DEST" ] || mv "$DEST.old" "$DEST"
  fi
  rm -rf "$DEST.new"
  hdiutil detach "$MNT" -quiet || hdiutil detach "$MNT" -force -quiet
fi
rmdir "$MNT" 2>/dev/null; rm -f "$DMG"
open "$DEST"
rm -f "$0")QB";

// Same steps with a gzip tar image: unpack into a fresh private directory
// (removed whole afterwards, since nothing is mounted), copy, swap with
// roll-back, relaunch the bundle's executable detached from this script.
// cp -T copies onto DEST.new as ditto does: a folder left there by an
// interrupted run is filled, not given a nested bundle that the swap installs.
constexpr std::string_view kLinuxInstallerText = R"QB(#!/bin/bash
PID="$1"; IMG="$2"; DEST="$3"
for i in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
MNT="$(mktemp -d "${TMPDIR:-/tmp}/qbupd.XXXXXX")"
if tar -xf "$IMG" -C "$MNT" >/dev/null; then
  SRC="$(ls -d "$MNT"/*.app 2>/dev/null | head -1)"
  if [ -n "$SRC" ] && cp -a -T "$SRC" "$DEST.new"; then
    rm -rf "$DEST.old"; mv "$DEST" "$DEST.old" && mv "$DEST.new" "$DEST" && rm -rf "$DEST.old"
    [ -d "$DEST" ] || mv "$DEST.old" "$DEST"
  fi
  rm -rf "$DEST.new"
fi
rm -rf "$MNT"; rm -f "$IMG"
setsid -f "$DEST/quillbay" </dev/null >/dev/null 2>&1
rm -f "$0")QB";

const std::string_view kMacInstallerScript = kMacInstallerText;
const std::string_view kLinuxInstallerScript = kLinuxInstallerText;

static_assert(kMacInstallerText.size() == 657);

std::string_view installerScriptText() {
#if defined(__APPLE__)
    return kMacInstallerScript;
#else
    return kLinuxInstallerScript;
#endif
}

std::string installerScriptName(std::string_view uuid) {
    std::string name = "qb-update-";
    name.append(uuid).append(".sh");
    return name;
}

}  // namespace qb
