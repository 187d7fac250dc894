"""On screen, in the rendering mode the app picks itself: the start page's first paint (against
the engine's own picture of it), typing into the focused text area, an alert opened and
answered, and the window resized (painting.py has the cases)."""

import painting
from harness import main

if __name__ == "__main__":
    main(lambda args: painting.run(args, ["first-paint", "typing", "alert", "resize"]))
