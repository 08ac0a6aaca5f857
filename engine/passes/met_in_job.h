#pragma once

// Every file and folder a pass of the job has met, by identity (device and inode; volume serial
// and file index on Windows), shared by the pass's threads: one met a second time (a hard link,
// one moved ahead of the walk, a folder mounted a second time inside the tree) is left alone,
// since transforming it twice would restore it. Plain pairs of numbers, so that the set can be
// written out as it grows. 21 to 43 bytes per file met, up to about 50 while a table grows.

#include "platform/path_attributes.h"

// As a pass starts; a job over several targets forgets nothing between them.
void ForgetMetIdentities();
// True the first time an identity is met in the pass, false every time after. An identity the
// platform could not tell (all zero) is always met for the first time.
bool MeetOnce(const platform::NodeIdentity& identity);
