#pragma once

#include "platform/path_attributes.h"

// The walk, the top of the passes (engine/passes/) below the job's run. Applies the action of
// the current pass (AddFileSize while MeasurePass is set, TransformFile
// otherwise) to the file TargetPath names, or to every file of the folder it names and of all
// its sub-folders, depth first. Entries whose names begin with "." are skipped, and so are
// symbolic links, devices, FIFOs and sockets met inside the folder; a device, FIFO or socket
// named as the target is counted as skipped. TargetPath is as it was when the walk returns,
// after a stop too. Returns 0.
int WalkTarget(int depth);

struct JobSettings;
// The same at depth 0, as the job's settings say, from the target its plan holds, whose path
// or pattern TargetPath is; null: TargetPath as it is looked up now. WalkTarget(0) walks so, as
// JobSettings{} says.
int WalkTarget(const JobSettings& settings, const platform::HeldTarget* start = nullptr);

// Set by a job that walks several targets in one pass, for every target after the first: what
// was met under an earlier target is then still known, so that it is handled once per pass, not
// once per target (twice would restore it).
extern bool WalkContinuesPass;
