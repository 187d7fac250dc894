"""On screen, in the rendering mode the app picks itself: a popup with a focused field through a
link and a form post, a 1280 x 900 screen, GDK_SCALE=2, and the one session in the C locale
(painting.py has the cases)."""

import painting
from harness import main

if __name__ == "__main__":
    main(lambda args: painting.run(args, ["popup", "screen-1280x900", "scale-2", "c-locale"]))
