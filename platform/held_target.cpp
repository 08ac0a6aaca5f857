#include <utility>

#include "platform/path_attributes.h"

// Moving a held target hands its handle over; each back end releases it its own way.

namespace platform {

HeldTarget::HeldTarget(HeldTarget&& other) noexcept
    : handle(std::exchange(other.handle, NotHeld)),
      attributes(other.attributes),
      path(std::move(other.path)) {}

HeldTarget& HeldTarget::operator=(HeldTarget&& other) noexcept {
    if (this != &other) {
        Release();
        handle = std::exchange(other.handle, NotHeld);
        attributes = other.attributes;
        path = std::move(other.path);
    }
    return *this;
}

}  // namespace platform
