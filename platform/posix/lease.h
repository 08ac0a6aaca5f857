#pragma once

// The open file's lease and its break: how the file is had alone, how another program's asking
// for it is seen and answered, and whether the system has let that program in.

#include <cstdint>

#include "platform/exclusive_file.h"

namespace platform::posix {

using State = ExclusiveFile::State;

inline int Fd(const State& file) {
    return static_cast<int>(file.handle);
}

// Takes the lease, or where the file system gives none, the locks; false, with the refusal,
// when the file cannot be had alone.
bool ClaimAsTheOnlyUser(int fd, bool& leased, std::uint64_t& breaksSeen, Refusal& refusal);

// This thread works on the file from now on, or no longer.
void StartLooking(State& file);
void StopLooking(const State& file);

// Whether another program has asked for the file.
bool AskedFor(State& held);
// Whether the system has let another program into the file: then nothing more is written to it.
bool LetIn(State& current);
// Whether this thread has been held since it last looked at the lease, long enough to look again.
bool HeldSinceLastLook();
// Whether the calling thread, held for a while since it last looked at the lease of the file it
// works on, now finds that the system has let another program into it.
bool LetInAfterHold();
// Another program got in before the close: one the writes stopped for, or one let in after the
// last write, which found the file whole, done or given back.
bool LetInMeanwhile(State& current);

// How a file another program asks for is answered: the transform goes on, what was written is
// given back, or nothing more is written, the program having been let in.
enum class Answer { GoOn, GiveBack, WriteNothing };
// The file's threads between them have written `done` bytes. end: ends the transform on every
// thread of the file; false, with nothing changed, while the transform is being given back
// already.
Answer AnswerAskingProgram(State& current, std::uint64_t done, bool (*end)(State&));

}  // namespace platform::posix
