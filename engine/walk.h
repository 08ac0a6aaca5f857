#pragma once

// Applies the action of the current pass (AddFileSize while MeasurePass is set, TransformFile
// otherwise) to the file TargetPath names, or to every file of the folder it names and of all
// its sub-folders, depth first. Entries whose names begin with "." are skipped, and so are
// symbolic links, devices, FIFOs and sockets met inside the folder; a device, FIFO or socket
// named as the target is counted as skipped. TargetPath is as it was when the walk returns,
// after a stop too. Returns 0.
int WalkTarget(int depth);

// Set by a job that walks several targets in one pass, for every target after the first: a
// file with several names met under an earlier target is then still known, so that it is
// handled once per pass, not once per target (twice would restore it).
extern bool WalkContinuesPass;

// Set, the walk enters no sub-folder on another file system than the folder it was started on
// (a mount point below it, another drive mounted in a folder): it is left out, like a name
// beginning with ".".
extern bool WalkStaysOnFileSystem;
