/*
 * Computes the next tree depth by cumulative corrections, each test seeing the value the one
 * before left.
 */
#include "tree/depth_steps.h"

#include "tree/tree_lines.h"

namespace volmar {

int SmallerTreeDepth(int depth)
{
    if (depth <= MinTreeDepth)
        return depth;
    int d = depth - 1;
    if (d > 10)
        d -= 1;
    if (d > 30)
        d -= 2;
    return d;
}

int LargerTreeDepth(int depth)
{
    if (depth >= MaxTreeDepth)
        return depth;
    int d = depth + 1;
    if (d > 10)
        d += 1;
    // From 29: 30, 31, then 33.
    if (d > 30)
        d += 2;
    return d > MaxTreeDepth ? MaxTreeDepth : d;
}

}  // namespace volmar
