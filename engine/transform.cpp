#include "engine/transform.h"

#include <set>
#include <utility>

#include "engine/job.h"
#include "engine/left_undone.h"
#include "platform/exclusive_file.h"

bool TargetInsideFolder = false;

namespace {

// The key restarts at every block, so every block is combined with the same pattern: the key
// repeated over BlockSize bytes. Rebuilt only when the key changes; it starts as the pattern of
// the empty key, all zeros.
unsigned char KeyPattern[BlockSize];
std::string PatternKey;

// Only files with several names are recorded, so the record stays empty on ordinary trees.
std::set<std::pair<std::uint64_t, std::uint64_t>> LinkedFilesSeen;

const unsigned char* PatternForKey() {
    if (PatternKey == Key) return KeyPattern;
    for (std::uint32_t i = 0; i < BlockSize; ++i) {
        KeyPattern[i] = Key.empty() ? 0 : static_cast<unsigned char>(Key[i % Key.size()]);
    }
    PatternKey = Key;
    return KeyPattern;
}

bool SeenBefore(const platform::FileIdentity& identity) {
    if (identity.links <= 1) return false;
    return !LinkedFilesSeen.emplace(identity.device, identity.index).second;
}

platform::FileHandle OpenTarget() {
    auto links = TargetInsideFolder ? platform::LinkPolicy::Refuse : platform::LinkPolicy::Follow;
    platform::FileHandle file = platform::OpenExclusive(TargetPath, links);
    if (file == platform::NoFile) {
        NoteRefusedFile();
    } else if (SeenBefore(platform::IdentityOf(file))) {
        platform::CloseFile(file);
        return platform::NoFile;
    }
    return file;
}

}  // namespace

void ForgetLinkedFiles() {
    LinkedFilesSeen.clear();
}

void XorBlock(unsigned char* buffer, std::uint32_t length) {
    const unsigned char* pattern = PatternForKey();
    for (std::uint32_t i = 0; i < length; ++i) buffer[i] ^= pattern[i];
    if (++BlockCount == BlocksPerStep) {
        JobWindow->StepProgress(1);
        BlockCount = 0;
    }
}

void TransformFile() {
    platform::FileHandle file = OpenTarget();
    if (file == platform::NoFile) return;
    unsigned char block[BlockSize];
    std::uint32_t count = platform::ReadBlock(file, block, BlockSize);
    while (count > 0) {
        platform::MoveBack(file, count);
        XorBlock(block, count);
        platform::WriteBlock(file, block, count);
        if (count < BlockSize) break;
        count = platform::ReadBlock(file, block, BlockSize);
    }
    platform::CloseFile(file);
    if (platform::TransformEndedEarly()) NotePartlyDoneFile();
}

void AddFileSize() {
    platform::FileHandle file = OpenTarget();
    if (file == platform::NoFile) return;
    TotalSize += platform::FileSizeLow(file);
    platform::CloseFile(file);
}
