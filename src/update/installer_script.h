#pragma once

// The scripts that swap the bundle once this process has ended.

#include <string>
#include <string_view>

namespace qb {

// The macOS installer (bash; hdiutil, ditto, open), exactly 657 bytes.
// $1 the application's PID, $2 the disk image, $3 the bundle to replace.
inline constexpr std::string_view kMacInstallerScript = R"QB(#!/bin/bash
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

// The Linux installer (bash; tar, cp): same steps and guarantees.
// Same steps with a gzip tar image: unpack into a fresh private directory
// (removed whole afterwards, since nothing is mounted), copy, swap with
// roll-back, relaunch the bundle's executable detached from this script.
// cp -T copies onto DEST.new as ditto does: a folder left there by an
// interrupted run is filled, not given a nested bundle that the swap installs.
inline constexpr std::string_view kLinuxInstallerScript = R"QB(#!/bin/bash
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

// "qb-update-<uuid>.sh"
std::string installerScriptName(std::string_view uuid);

}  // namespace qb
