// Yield: lets the window system deliver every pending event (repaints, clicks,
// events of other windows), then returns. Long work calls it at fixed points
// so the program stays alive on one thread.
#pragma once

namespace volmar {

void Yield();

}  // namespace volmar
