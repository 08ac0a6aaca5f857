/*
 * Accepts a drop by idle state, item count and path length together.
 */
#include "forms/path_drop.h"

bool TakesDroppedPath(const StartControl& control, std::size_t droppedItems, std::size_t pathUnits,
                      std::size_t boxUnits) {
    return control.IsIdle() && droppedItems == 1 && pathUnits > 0 && pathUnits <= boxUnits;
}
