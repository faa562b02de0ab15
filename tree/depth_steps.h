// The steps of the depth buttons of the tree window: the smaller button goes
// down by one, by two above 10 and by four above 30; the larger one goes up
// alike and stops at 100. So the deep, wide settings are crossed quickly and
// the narrow ones near the root one by one.
#pragma once

namespace volmar {

// The TreeDepth the smaller button gives from `depth`; `depth` itself at 1
// or below, where the button does nothing.
[[nodiscard]] int SmallerTreeDepth(int depth);

// The TreeDepth the larger button gives from `depth`, at most 100; `depth`
// itself at 100 or above, where the button does nothing.
[[nodiscard]] int LargerTreeDepth(int depth);

}  // namespace volmar
