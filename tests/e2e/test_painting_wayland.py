"""On screen natively on Wayland, in the rendering mode the app picks itself: the start page is
drawn on weston's output (painting.py has the case)."""

import painting
from harness import main

if __name__ == "__main__":
    main(lambda args: painting.run(args, ["wayland"]))
