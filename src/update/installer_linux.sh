#!/bin/bash
PID="$1"; IMG="$2"; DEST="$3"; ID="$4"; VERSION="$5"
for _ in $(seq 1 100); do kill -0 "$PID" 2>/dev/null || break; sleep 0.2; done
unset QB_UPDATE_FAILED QB_UPDATE_FAILED_VERSION
restore_aside() {
  if [ ! -e "$DEST" ] && [ ! -L "$DEST" ] && [ -d "$DEST.old" ] && [ ! -L "$DEST.old" ]; then mv -T "$DEST.old" "$DEST"; fi
}
restore_aside
links_inside() {
  local link
  while IFS= read -r -d '' link; do
    case "$(realpath -m -- "$link")" in "$2"/*) ;; *) return 1;; esac
  done < <(find "$1" -type l -print0)
}
plist_has() {
  tr -d '\r\n' <"$SRC/Info.plist" | sed 's/>[[:space:]]*</></g' | grep -qF -- "<key>$1</key><string>$2</string>"
}
disk_full() {
  case "$1" in *"No space left on device"*|*"Disk quota exceeded"*) return 0;; esac
  return 1
}
RESULT=unreadable; LAUNCH=1; SRC=; ERR=
MNT="$(mktemp -d "${TMPDIR:-/tmp}/qbupd.XXXXXX")" && ROOT="$(realpath -e -- "$MNT")" &&
tar -tf "$IMG" >/dev/null 2>&1 && ! tar -tf "$IMG" 2>/dev/null | grep -qE '^/|(^|/)\.\.(/|$)' &&
if ERR="$(LC_ALL=C tar -x --no-same-owner --no-same-permissions -f "$IMG" -C "$ROOT" 2>&1 >/dev/null)"; then :
else disk_full "$ERR" && RESULT=nospace; false; fi &&
for SRC in "$ROOT"/*.app; do break; done
if [ -n "$SRC" ] && [ -d "$SRC" ] && [ ! -L "$SRC" ] && [ -f "$SRC/Info.plist" ] && [ -f "$SRC/quillbay" ] &&
   [ -x "$SRC/quillbay" ] && [ -z "$(find "$ROOT" \( -type b -o -type c -o -type p -o -type s \) -print -quit)" ] &&
   links_inside "$ROOT" "$SRC"; then
  RESULT=mismatch
  case "$ID$VERSION" in *$'\n'*) ;; *)
    if [ -n "$ID" ] && plist_has CFBundleIdentifier "$ID" && plist_has CFBundleShortVersionString "$VERSION"; then
      RESULT=swap
      rm -rf "$DEST.new"
      if ERR="$(LC_ALL=C cp -a -T "$SRC" "$DEST.new" 2>&1 >/dev/null)"; then
        sync; rm -rf "$DEST.old"
        trap '' HUP INT TERM
        "$DEST/libexec/quillbay-swap" "$DEST.new" "$DEST"; SWAPPED="$?"
        if [ "$SWAPPED" = 0 ]; then RESULT=installed; sync; rm -rf "$DEST.old"
        elif [ "$SWAPPED" = 3 ]; then restore_aside; [ -e "$DEST.old" ] && LAUNCH=; fi
        rm -rf "$DEST.new"
        trap - HUP INT TERM
      else
        disk_full "$ERR" && RESULT=nospace
        rm -rf "$DEST.new"
      fi
    fi;;
  esac
fi
[ -n "$MNT" ] && rm -rf "$MNT"; rm -f "$IMG"
[ "$RESULT" = installed ] || export QB_UPDATE_FAILED="$RESULT" QB_UPDATE_FAILED_VERSION="$VERSION"
[ -n "$LAUNCH" ] && setsid -f "$DEST/quillbay" </dev/null >/dev/null 2>&1
rm -f "$0"
