"""On screen, in the rendering mode the app picks itself: the window minimised and brought back,
the app hidden and shown again, F11 in and out, and a page's element in fullscreen and out
(painting.py has the cases)."""

import painting
from harness import main

if __name__ == "__main__":
    main(lambda args: painting.run(args, ["minimise", "second-launch", "full-screen", "element-full-screen"]))
