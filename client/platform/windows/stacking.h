// Stacking of the program's top-level windows where no window manager keeps
// it. Internal to the platform layer.
#pragma once

namespace winimpl {
// Installs what keeps top-most windows above the others and the modal
// window above the windows it blocks (once; EnsureApp calls it).
void KeepStackingOrder();
}  // namespace winimpl
