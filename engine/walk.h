#pragma once

// Applies the action of the current pass (AddFileSize while MeasurePass is set, TransformFile
// otherwise) to the file TargetPath names, or to every file of the folder it names and of all
// its sub-folders, depth first. Entries whose names begin with "." are skipped, and so are
// symbolic links, devices, FIFOs and sockets met inside the folder; a device, FIFO or socket
// named as the target is counted as skipped. TargetPath is as it was when the walk returns,
// after a stop too. Returns 0.
int WalkTarget(int depth);
