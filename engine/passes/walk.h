#pragma once

// The walk, the top of the passes (engine/passes/) below the job's run. Applies the action of
// the current pass (AddFileSize while MeasurePass is set, TransformFile
// otherwise) to the file TargetPath names, or to every file of the folder it names and of all
// its sub-folders, depth first. Entries whose names begin with "." are skipped, and so are
// symbolic links, devices, FIFOs and sockets met inside the folder; a device, FIFO or socket
// named as the target is counted as skipped. TargetPath is as it was when the walk returns,
// after a stop too. Returns 0.
int WalkTarget(int depth);

struct JobSettings;
// The same at depth 0, as the job's settings say; WalkTarget(0) walks as JobSettings{} says.
int WalkTarget(const JobSettings& settings);

// Set by a job that walks several targets in one pass, for every target after the first: a
// file with several names met under an earlier target is then still known, so that it is
// handled once per pass, not once per target (twice would restore it).
extern bool WalkContinuesPass;
