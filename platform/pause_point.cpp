#include "platform/pause_point.h"

namespace platform {

PauseHook TestPauseHook = nullptr;

}  // namespace platform
