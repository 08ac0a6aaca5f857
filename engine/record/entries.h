#pragma once

// The rules by which the record's layout (work_record_layout.h) is read, stated once for the job
// that writes a record and for every reader of one: where an entry sits, whether it is in use,
// the bytes of its file it tells as encoded, and how it names a program let into its file.

#include <cstdint>

#include "engine/record/byte_spans.h"
#include "engine/record/work_record_layout.h"
#include "platform/exclusive_file.h"

namespace work_record {

inline Entry& EntryAt(unsigned char* record, std::uint32_t slot) {
    return reinterpret_cast<Entry*>(record + sizeof(Header))[slot];
}

inline const Entry& EntryAt(const unsigned char* record, std::uint32_t slot) {
    return reinterpret_cast<const Entry*>(record + sizeof(Header))[slot];
}

// The job that writes the record publishes an entry's state after everything else in it.
inline bool InUse(const Entry& entry) {
    return __atomic_load_n(&entry.state, __ATOMIC_ACQUIRE) !=
           static_cast<std::uint32_t>(EntryState::Free);
}

// The bytes of the file that its entry tells as encoded, its windows in flight aside. Where the
// fields disagree with each other, as no job writes them, the reading counts more bytes as
// encoded: a part transforming counts from its own first byte even where reached says less, a
// part giving back only up to its end, and an extent past the file's length whole.
ByteSpans EncodedSpans(const Entry& entry);

// Names the program the system let into the file, its name cut to fit, before its process: a
// reader that finds the process finds the name.
void NameProgramLetIn(Entry& entry, const platform::OtherProgram& program);

}  // namespace work_record
