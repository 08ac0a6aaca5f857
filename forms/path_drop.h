#pragma once

#include <cstddef>

#include "forms/start_control.h"

// One file or folder dropped on the idle main window puts its path into the path box; it
// starts nothing. Several items, or a path longer than the box holds (boxUnits UTF-16 units,
// as both boxes count), are refused: cut, a path may name one of its parent folders.
bool TakesDroppedPath(const StartControl& control, std::size_t droppedItems, std::size_t pathUnits,
                      std::size_t boxUnits);
