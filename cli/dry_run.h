#pragma once

#include <cstdint>

#include "cli/cli_texts.h"
#include "platform/exclusive_file.h"

// The listing of a dry run: one line on stdout for every file the measuring pass looks at.
namespace dry_run {

void Begin(const CliTexts& texts);
// Set as the measuring pass's listener; called from several threads.
void ListFile(const char* path, platform::Refusal why, std::uint64_t length);
std::uint32_t FilesToChange();
std::uint32_t FilesToLeaveAlone();

}  // namespace dry_run
