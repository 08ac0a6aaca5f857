#include "engine/record/entries.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace work_record {

ByteSpans EncodedSpans(const Entry& entry) {
    ByteSpans encoded;
    const auto state = static_cast<EntryState>(entry.state);
    if (state == EntryState::Transforming) {
        encoded.Add(0, std::min(entry.takenEnd, entry.length));
        for (const Part& part : entry.parts) {
            if (static_cast<Direction>(part.direction) == Direction::Transform)
                encoded.Remove(std::max(part.reached, part.from), part.to);
        }
    } else if (state == EntryState::GivingBack) {
        const std::uint32_t count = std::min(entry.extentCount, ExtentsPerFile);
        for (std::uint32_t i = 0; i < count; ++i)
            encoded.Add(entry.extents[i].from, entry.extents[i].to);
        for (const Part& part : entry.parts) {
            if (static_cast<Direction>(part.direction) == Direction::GiveBack)
                encoded.Remove(part.from, std::min(part.reached, part.to));
        }
    }
    return encoded;
}

void NameProgramLetIn(Entry& entry, const platform::OtherProgram& program) {
    const std::size_t bytes = std::min<std::size_t>(program.name.size(), ProgramNameBytes - 1);
    std::memcpy(entry.letInProgram, program.name.data(), bytes);
    entry.letInProgram[bytes] = '\0';
    std::atomic_ref<std::uint64_t>(entry.letInProcess)
        .store(program.process, std::memory_order_release);
}

}  // namespace work_record
