#pragma once

namespace platform {

struct PathAttributes {
    bool exists = false;
    bool isDirectory = false;
};

// What the path names, following links. A path holding a wildcard ('*' or '?') names nothing, nor
// does the root folder of a POSIX system, however it is spelt.
PathAttributes AttributesOf(const char* path);

}  // namespace platform
