# Debian's GoogleTest libraries are built for the host; a cross build compiles them from the
# source Debian ships, and find_package(GTest) then finds these targets.
include(FetchContent)

set(VESPRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source for a cross build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
FetchContent_Declare(GTest SOURCE_DIR ${VESPRA_GOOGLETEST_SOURCE} OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(GTest)

# GTest::gtest, GTest::gmock and the rest come with the source; the names FindGTest also
# offers do not.
add_library(GTest::GTest ALIAS gtest)
add_library(GTest::Main ALIAS gtest_main)
