"""`cmake --install BUILD --prefix P`: the bundle, the command that points into it, the
desktop entry, the icons at every size and the metainfo land where a desktop looks for
them, pass the desktop's own validators, and the install manifest names every file. The
package's layout comes from the same tree as the install component "package": the bundle
in its folder with the package's mark, and the same files beside it."""

import os
import plistlib
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Skip, check, main, png_size, run_logged  # noqa: E402

PNG_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def run(argv, **kwargs):
    code, _, output = run_logged(argv, **kwargs)
    return code, output


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"{re.escape(name)}:[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    return None


def files_under(root):
    """Every file and symbolic link under root (not folders), as absolute paths."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            found.add(os.path.join(folder, name))
    return found


def test(args):
    build, work = os.path.realpath(args.build), os.path.realpath(args.work)
    bundle_dir = cache_value(build, "QB_INSTALL_BUNDLE_DIR")
    if os.path.isabs(bundle_dir):
        raise Skip(f"this build installs the bundle to {bundle_dir}, outside any prefix")
    shutil.rmtree(work, ignore_errors=True)
    prefix = os.path.join(work, "prefix")
    code, output = run(["cmake", "--install", build, "--prefix", prefix])
    check(code == 0, "cmake --install failed")

    with open(os.path.join(build, "Quillbay.app", "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    app_id, version = info["CFBundleIdentifier"], info["CFBundleShortVersionString"]

    # The bundle, and the command: a relative link, so the prefix can move.
    bundle = os.path.join(prefix, bundle_dir, "Quillbay.app")
    executable = os.path.join(bundle, "quillbay")
    check(os.access(executable, os.X_OK) and os.path.isfile(os.path.join(bundle, "Info.plist")),
          f"no bundle at {bundle}")
    link = os.path.join(prefix, "bin", "quillbay")
    check(os.path.islink(link) and not os.path.isabs(os.readlink(link)),
          f"{link} is not a relative link: {os.readlink(link) if os.path.islink(link) else 'not a link'}")
    check(os.path.realpath(link) == os.path.realpath(executable), f"{link} leads to {os.path.realpath(link)}")
    check(not os.path.exists(os.path.join(bundle, "share", "quillbay", "installed-by-package")),
          "a plain install carries the package's mark")

    # The desktop entry: valid, runs the command, names the icon.
    entry = os.path.join(prefix, "share", "applications", f"{app_id}.desktop")
    code, output = run(["desktop-file-validate", entry])
    check(code == 0 and output == "", f"desktop-file-validate: {output}")
    with open(entry, encoding="utf-8") as f:
        text = f.read()
    for line in ("Exec=quillbay", f"Icon={app_id}", "Name[ko]=퀼베이"):
        check(f"\n{line}\n" in text, f"the entry lacks {line!r}")
    check("MimeType" not in text, "the entry claims MIME types")

    # Icons at every size, each as large as its folder says, and the scalable one.
    hicolor = os.path.join(prefix, "share", "icons", "hicolor")
    for size in PNG_SIZES:
        icon = os.path.join(hicolor, f"{size}x{size}", "apps", f"{app_id}.png")
        check(os.path.isfile(icon), f"no icon at {icon}")
        check(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}")
    check(os.path.isfile(os.path.join(hicolor, "scalable", "apps", f"{app_id}.svg")), "no scalable icon")

    # The metainfo: valid on its own and together with the entry and icons of the tree.
    metainfo = os.path.join(prefix, "share", "metainfo", f"{app_id}.metainfo.xml")
    code, output = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    check(code == 0, f"appstreamcli validate: {output}")
    code, output = run(["appstreamcli", "validate-tree", "--no-net", prefix])
    check(code == 0, f"appstreamcli validate-tree: {output}")
    with open(metainfo, encoding="utf-8") as f:
        xml = f.read()
    for part in (f"<id>{app_id}</id>", '<name xml:lang="ko">퀼베이</name>', "<name>Quillbay</name>",
                 '<summary xml:lang="ko">', f'<release version="{version}" date="',
                 f'<launchable type="desktop-id">{app_id}.desktop</launchable>'):
        check(part in xml, f"the metainfo lacks {part!r}")
    check(os.path.isfile(os.path.join(prefix, "share", "man", "man1", "quillbay.1")), "no manual page")

    # The manifest names every file and link, and nothing else.
    with open(os.path.join(build, "install_manifest.txt"), encoding="utf-8") as f:
        manifest = {line.rstrip("\n") for line in f if line.strip()}
    installed = files_under(prefix)
    check(manifest == installed, f"not in the manifest: {sorted(installed - manifest)}; "
                                 f"listed but not installed: {sorted(manifest - installed)}")
    print(f"{len(installed)} files and links installed, all in the manifest")
    check_package_component(build, work, app_id, {os.path.relpath(p, prefix) for p in installed})


def check_package_component(build, work, app_id, plain):
    """`cmake --install BUILD --prefix /usr --component package`, staged with DESTDIR: what a
    package ships, from the tree the other tests use, without configuring it again."""
    stage = os.path.join(work, "package")
    code, _ = run(["cmake", "--install", build, "--prefix", "/usr", "--component", "package"],
                  env=dict(os.environ, DESTDIR=stage))
    check(code == 0, "cmake --install --component package failed")
    bundle_dir = cache_value(build, "QB_PACKAGE_BUNDLE_DIR")
    check(os.path.isabs(bundle_dir), f"the package's bundle folder {bundle_dir} is not absolute")
    bundle = stage + bundle_dir + "/Quillbay.app"
    check(os.path.isfile(os.path.join(bundle, "share", "quillbay", "installed-by-package")), "no package mark")
    check(os.access(os.path.join(bundle, "libexec", "quillbay-swap"), os.X_OK), "no swap helper in the bundle")
    link = os.path.join(stage, "usr", "bin", "quillbay")
    check(os.path.islink(link) and os.readlink(link) == bundle_dir + "/Quillbay.app/quillbay",
          f"{link} does not lead to the package's bundle")
    # Everything else the plain layout has under the prefix, under /usr.
    shipped = {os.path.relpath(p, stage) for p in files_under(stage)}
    for path in plain:
        if path.startswith("share/") or path == "bin/quillbay":
            check(os.path.join("usr", path) in shipped, f"the package lacks /usr/{path}")
    outside = sorted(p for p in shipped if not (p.startswith("usr/") or ("/" + p).startswith(bundle_dir + "/")))
    check(outside == [], f"the package puts files elsewhere: {outside}")
    entry = os.path.join(stage, "usr", "share", "applications", f"{app_id}.desktop")
    code, output = run(["desktop-file-validate", entry])
    check(code == 0 and output == "", f"desktop-file-validate: {output}")
    print(f"{len(shipped)} files and links in the package's layout")


if __name__ == "__main__":
    main(test)
