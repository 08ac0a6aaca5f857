/*
 * Compares the paths pair by pair as text, in both directions, since the outer path may be given
 * before or after the inner one.
 */
#include "cli/overlap.h"

#include "platform/path_limits.h"

namespace {

bool Inside(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    std::string prefix = outer;
    // The separator keeps "/a/bc" from counting as inside "/a/b"; a root such as "/" already ends
    // with one.
    if (prefix.empty() || prefix.back() != platform::PathSeparator) {
        prefix += platform::PathSeparator;
    }
    return inner.starts_with(prefix);
}

}  // namespace

std::optional<std::size_t> FirstOverlapping(const std::vector<std::string>& canonical) {
    for (std::size_t later = 1; later < canonical.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (Inside(canonical[later], canonical[earlier]) ||
                Inside(canonical[earlier], canonical[later])) {
                return later;
            }
        }
    }
    return std::nullopt;
}
