#pragma once

// How one open file is transformed, the passes' level (engine/passes/) below the pass actions and
// above the ranges and the block passes, decided here alone: whole on this thread; or, a large file
// in the page cache, in ranges on several threads, changed in place through a shared mapping
// or, where the file cannot be mapped, through each thread's window. A file not in the cache
// stays whole on one thread, reading ahead at the disk's speed. Whichever way, the file ends
// done whole or given back over every part written.

#include "engine/passes/job_settings.h"
#include "engine/record/work_record.h"
#include "platform/exclusive_file.h"

// record: the file's entry in the job's record, null where the job keeps none.
FileOutcome TransformOpenFile(platform::ExclusiveFile& file, const JobSettings& settings,
                              FileInRecord* record = nullptr);
