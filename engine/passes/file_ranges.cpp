#include "engine/passes/file_ranges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <thread>

#include "engine/job.h"
#include "engine/passes/block_pass.h"
#include "engine/record/work_record.h"
#include "platform/word_wait.h"

static_assert(MostMappedRangeThreads <= static_cast<int>(work_record::PartsPerFile),
              "every thread of a file needs a part of its own in the record");
static_assert(std::tuple_size_v<decltype(RangesDone::written)> <= work_record::ExtentsPerFile,
              "every part written needs an extent of its own in the record");

namespace {

constexpr int MostHelpers = MostMappedRangeThreads - 1;
// One file at a time on each file thread, and on the walk's own.
constexpr int MostLenders = 9;

// A file's entry word: whether it is open for help, and how many helpers are inside.
constexpr std::uint32_t OpenForHelp = 1U << 31;
constexpr std::uint32_t HelpersInside = OpenForHelp - 1;

// The next range's number, and in the top bit whether the transform has ended early. Both in
// one word, so that once the bit is set no range is taken any more: the ranges begun are
// exactly the first ones, and only those in work when it was set can be unfinished.
constexpr std::uint64_t EndedEarly = 1ULL << 63;

struct RangeJob {
    std::atomic<bool> taken{false};
    std::atomic<std::uint32_t> entry{0};
    platform::ExclusiveFile* file = nullptr;
    bool mapped = false;
    FileInRecord* record = nullptr;
    std::uint64_t length = 0;
    std::uint64_t rangeBytes = 0;
    std::uint64_t rangeCount = 0;
    // Read by a file thread that may look at the job while it is being set up for a file.
    std::atomic<std::uint32_t> mostHelpers{0};
    std::atomic<std::uint64_t> next{0};
    // The part of each range left unwritten when the transform ended early: at most one per
    // thread at work then.
    std::atomic<int> unfinishedCount{0};
    std::array<Extent, MostMappedRangeThreads> unfinished{};
};

// Never freed, so that a file thread looking for ranges to help with never meets a job that
// has gone; a job is taken for one file at a time.
RangeJob Jobs[MostLenders];
std::atomic<int> JobsLent{0};
thread_local bool OnFileThread = false;

RangeJob* TakeJob() {
    for (RangeJob& job : Jobs) {
        if (!job.taken.exchange(true, std::memory_order_acquire)) return &job;
    }
    return nullptr;
}

bool TakeRange(RangeJob& job, Extent& range) {
    RangeTaking taking(job.record);
    std::uint64_t next = job.next.load();
    do {
        if ((next & EndedEarly) != 0 || next >= job.rangeCount) return false;
    } while (!job.next.compare_exchange_weak(next, next + 1));
    range.from = next * job.rangeBytes;
    range.to = std::min(job.length, range.from + job.rangeBytes);
    taking.Took(range.from, range.to);
    return true;
}

// A range done through the mapping lets go of its pages as it ends: no more of the file stays
// mapped than the ranges in work.
bool PassOverRange(const platform::FileMapping* mapping, platform::ExclusiveFile& file,
                   const Extent& range, std::uint64_t& writtenEnd) {
    if (mapping == nullptr) return BlockPassOverWindowedRange(range.from, range.to, writtenEnd);
    const bool whole = BlockPassOverMappedRange(*mapping, file, range.from, range.to, writtenEnd);
    mapping->Release(range.from, static_cast<std::size_t>(range.to - range.from));
    return whole;
}

// Each thread maps the file for itself; where that fails, its ranges go through its window.
void WorkOnRanges(RangeJob& job) {
    if (!JoinRanges(job.record)) return;
    platform::FileMapping mapping;
    const bool mapped = job.mapped && mapping.Map(*job.file);
    Extent range{};
    while (TakeRange(job, range)) {
        std::uint64_t writtenEnd = range.from;
        if (PassOverRange(mapped ? &mapping : nullptr, *job.file, range, writtenEnd)) continue;
        const int slot = job.unfinishedCount.fetch_add(1);
        job.unfinished[static_cast<std::size_t>(slot)] = {std::max(range.from, writtenEnd),
                                                          range.to};
        job.next.fetch_or(EndedEarly);
        break;
    }
    LeaveRecord();
    CountFileBlocks();
}

bool Enter(RangeJob& job) {
    std::uint32_t entry = job.entry.load(std::memory_order_acquire);
    while ((entry & OpenForHelp) != 0 &&
           (entry & HelpersInside) < job.mostHelpers.load(std::memory_order_relaxed)) {
        if (job.entry.compare_exchange_weak(entry, entry + 1, std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

void HelpWith(RangeJob& job) {
    job.file->Join();
    WorkOnRanges(job);
    job.file->Leave();
    job.entry.fetch_sub(1, std::memory_order_release);
    platform::WakeAllWaiting(job.entry);
}

// No helper enters once it is closed; those inside finish the range at hand and leave.
void CloseToHelp(RangeJob& job) {
    std::uint32_t entry = job.entry.fetch_and(~OpenForHelp, std::memory_order_acquire);
    entry &= ~OpenForHelp;
    while ((entry & HelpersInside) != 0) {
        platform::WaitWhileEqual(job.entry, entry);
        entry = job.entry.load(std::memory_order_acquire);
    }
}

// Helpers of their own, for a file that is not on a folder's file threads.
struct OwnHelpers {
    std::array<std::thread, MostHelpers> threads;
    int count = 0;

    void Start(RangeJob& job) {
        try {
            for (; count < static_cast<int>(job.mostHelpers.load()); ++count) {
                threads[static_cast<std::size_t>(count)] = std::thread([&job] {
                    if (Enter(job)) HelpWith(job);
                    platform::ReleaseThreadsWindow();
                });
            }
        } catch (const std::system_error&) {
            // The helpers that did start, and this thread, do every range.
        }
    }

    void Join() {
        for (int i = 0; i < count; ++i) threads[static_cast<std::size_t>(i)].join();
    }
};

// What was written is every range taken, less what each unfinished one left unwritten.
RangesDone WrittenParts(RangeJob& job) {
    RangesDone done;
    done.whole = (job.next.load() & EndedEarly) == 0;
    if (done.whole) return done;
    const std::uint64_t taken = std::min(job.next.load() & ~EndedEarly, job.rangeCount);
    const std::uint64_t end = std::min(job.length, taken * job.rangeBytes);
    const auto unfinished = job.unfinished.begin();
    const auto unfinishedEnd = unfinished + job.unfinishedCount.load();
    std::sort(unfinished, unfinishedEnd,
              [](const Extent& a, const Extent& b) { return a.from < b.from; });
    std::uint64_t from = 0;
    auto add = [&done](std::uint64_t start, std::uint64_t stop) {
        if (start < stop)
            done.written[static_cast<std::size_t>(done.writtenCount++)] = {start, stop};
    };
    for (auto gap = unfinished; gap != unfinishedEnd; ++gap) {
        add(from, gap->from);
        from = gap->to;
    }
    add(from, end);
    return done;
}

// Windows need only whole blocks; a mapping's windows begin on whole pages too.
void Prepare(RangeJob& job, const RangePlan& plan) {
    job.file = plan.file;
    job.mapped = plan.mapped;
    job.record = plan.record;
    job.length = plan.file->Length();
    const std::uint64_t unit =
        plan.mapped ? std::uint64_t{platform::FileMapping::PageBytes} : BlockSize;
    const std::uint64_t longest = std::min(plan.rangeBytes, job.length / LeastRanges);
    job.rangeBytes = std::max<std::uint64_t>(longest / unit, 1) * unit;
    job.rangeCount = (job.length + job.rangeBytes - 1) / job.rangeBytes;
    const int most = plan.mapped ? MostMappedRangeThreads : MostWindowedRangeThreads;
    job.mostHelpers.store(static_cast<std::uint32_t>(std::clamp(plan.threads, 1, most) - 1),
                          std::memory_order_relaxed);
    job.next.store(0);
    job.unfinishedCount.store(0);
}

RangesDone RunLent(RangeJob& job, const RangePlan& plan) {
    Prepare(job, plan);
    OwnHelpers helpers;
    job.entry.store(OpenForHelp, std::memory_order_release);
    if (OnFileThread) {
        JobsLent.fetch_add(1);
    } else {
        helpers.Start(job);
    }
    WorkOnRanges(job);
    CloseToHelp(job);
    if (OnFileThread) JobsLent.fetch_sub(1);
    helpers.Join();
    return WrittenParts(job);
}

}  // namespace

RangesDone RunRangePlan(const RangePlan& plan) {
    RangeJob* job = TakeJob();
    if (job == nullptr) {
        // More files at once than there are threads: this one goes on this thread alone.
        RangeJob alone;
        Prepare(alone, plan);
        WorkOnRanges(alone);
        return WrittenParts(alone);
    }
    const RangesDone done = RunLent(*job, plan);
    job->taken.store(false, std::memory_order_release);
    return done;
}

void MarkAsFileThread() {
    OnFileThread = true;
}

bool HelpWithLentRanges() {
    if (JobsLent.load(std::memory_order_relaxed) == 0) return false;
    for (RangeJob& job : Jobs) {
        if (Enter(job)) {
            HelpWith(job);
            return true;
        }
    }
    return false;
}
