/*
 * Answers InUse whatever the refusal, with no system error consulted.
 */
#include "platform/exclusive_file.h"

namespace platform {

Refusal LastRefusal() {
    return Refusal::InUse;
}

}  // namespace platform
