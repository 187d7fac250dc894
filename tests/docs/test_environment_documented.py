"""Every environment variable the app reads is in the README and the manual page.

The names are taken from the string literals of src/ that look like the app's own variables
(QB_...) or the engine's switches the app reads (WEBKIT_...)."""

import os
import re
import sys

source = sys.argv[1]
names = set()
for folder, _, files in os.walk(os.path.join(source, "src")):
    for name in files:
        if name.endswith((".cpp", ".h")):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                names.update(re.findall(r'"((?:QB|WEBKIT)_[A-Z0-9_]+)"', f.read()))

if not names:
    sys.exit("found no environment variable in src/: the pattern no longer matches the code")
missing = []
for document in ("README.md", os.path.join("packaging", "quillbay.1")):
    with open(os.path.join(source, document), encoding="utf-8") as f:
        text = f.read()
    missing += [f"{document}: {name}" for name in sorted(names) if not re.search(rf"\b{name}\b", text)]
if missing:
    sys.exit("environment variables the app reads but the documents do not name:\n" + "\n".join(missing))
print(f"{len(names)} variables, all documented")
