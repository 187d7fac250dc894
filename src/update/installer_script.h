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

// The Linux installer (bash; tar, cp): the same steps, and what a bundle
// folder on a shared disk needs besides. $4 and $5 are the identifier and
// version the new bundle must carry. Every move is -T so that nothing is ever
// moved into a folder that appeared at the target; the image is unpacked
// without owners and checked before anything installed is touched (no
// absolute or parent paths, no devices, no links out of the bundle, a real
// bundle folder with Info.plist and an executable, the expected identity);
// the moves cannot be cut off by a hang-up or Ctrl+C, and a run cut off
// between them all the same is rolled back by the next. The relaunched app
// learns of a failure from QB_UPDATE_FAILED (and the version it was for).
inline constexpr std::string_view kLinuxInstallerScript = R"QB(#!/bin/bash
PID="$1"; IMG="$2"; DEST="$3"; ID="$4"; VERSION="$5"
for i in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
unset QB_UPDATE_FAILED QB_UPDATE_FAILED_VERSION
if [ ! -e "$DEST" ] && [ ! -L "$DEST" ] && [ -d "$DEST.old" ] && [ ! -L "$DEST.old" ]; then mv -T "$DEST.old" "$DEST"; fi
links_inside() {
  local link
  while IFS= read -r -d '' link; do
    case "$(realpath -m -- "$link")" in "$2"/*) ;; *) return 1;; esac
  done < <(find "$1" -type l -print0)
}
plist_has() {
  tr -d '\r\n' <"$SRC/Info.plist" | sed 's/>[[:space:]]*</></g' | grep -qF -- "<key>$1</key><string>$2</string>"
}
RESULT=unreadable; LAUNCH=1; SRC=
MNT="$(mktemp -d "${TMPDIR:-/tmp}/qbupd.XXXXXX")" && ROOT="$(realpath -e -- "$MNT")" &&
tar -tf "$IMG" >/dev/null 2>&1 && ! tar -tf "$IMG" 2>/dev/null | grep -qE '^/|(^|/)\.\.(/|$)' &&
tar -x --no-same-owner --no-same-permissions -f "$IMG" -C "$ROOT" >/dev/null 2>&1 &&
for SRC in "$ROOT"/*.app; do break; done
if [ -n "$SRC" ] && [ -d "$SRC" ] && [ ! -L "$SRC" ] && [ -f "$SRC/Info.plist" ] && [ -f "$SRC/quillbay" ] &&
   [ -x "$SRC/quillbay" ] && [ -z "$(find "$ROOT" \( -type b -o -type c -o -type p -o -type s \) -print -quit)" ] &&
   links_inside "$ROOT" "$SRC"; then
  RESULT=mismatch
  case "$ID$VERSION" in *$'\n'*) ;; *)
    if [ -n "$ID" ] && plist_has CFBundleIdentifier "$ID" && plist_has CFBundleShortVersionString "$VERSION"; then
      RESULT=swap
      if cp -a -T "$SRC" "$DEST.new"; then
        trap '' HUP INT TERM
        sync; rm -rf "$DEST.old"
        if mv -T "$DEST" "$DEST.old"; then
          if mv -T "$DEST.new" "$DEST"; then RESULT=installed; sync; rm -rf "$DEST.old"
          else mv -T "$DEST.old" "$DEST" || LAUNCH=; fi
        fi
        trap - HUP INT TERM
      fi
      rm -rf "$DEST.new"
    fi;;
  esac
fi
[ -n "$MNT" ] && rm -rf "$MNT"; rm -f "$IMG"
[ "$RESULT" = installed ] || export QB_UPDATE_FAILED="$RESULT" QB_UPDATE_FAILED_VERSION="$VERSION"
[ -n "$LAUNCH" ] && setsid -f "$DEST/quillbay" </dev/null >/dev/null 2>&1
rm -f "$0")QB";

// "qb-update-<uuid>.sh"
std::string installerScriptName(std::string_view uuid);

}  // namespace qb
