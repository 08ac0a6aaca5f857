// The decision of blocks and the recovery of one entry, over a file and an entry held in memory:
// a job and a recovery killed at chosen points, then recovered both ways.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "engine/record/block_check.h"
#include "engine/record/left_records.h"
#include "engine/recovery/block_decision.h"
#include "engine/recovery/entry_picture.h"
#include "engine/recovery/entry_recovery.h"
#include "engine/recovery/recovery.h"
#include "faults.h"
#include "files.h"
#include "job_pause.h"
#include "platform/record_file.h"

namespace {

using work_record::Direction;
using work_record::EntryState;
constexpr std::uint64_t Block = work_record::RecordBlockSize;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t Window = std::uint64_t{work_record::WindowBlocks} * Block;
constexpr std::uint64_t Seed = 0x5eed;
constexpr std::uint32_t Entries = 4;

// The generator is seeded by the caller, so the same length and seed give the same bytes on each
// run.
std::vector<unsigned char> Plain(std::size_t length, unsigned seed) {
    std::vector<unsigned char> bytes(length);
    std::mt19937 random(seed);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
    return bytes;
}

// Takes its bytes by value, so the caller's plain copy stays as it was for later comparisons.
std::vector<unsigned char> Encoded(std::vector<unsigned char> bytes, const std::string& key) {
    XorAt(bytes, 0, KeyPattern(key));
    return bytes;
}

// The file, whose writes may be cut off after a number of bytes, as a kill cuts them.
class MemoryBytes final : public RangeBytes {
  public:
    // The budget `writable` covers the object's whole life, not one range, and the default never
    // cuts. The file is held by reference and must outlive this object.
    explicit MemoryBytes(std::vector<unsigned char>& file, std::uint64_t writable = UINT64_MAX)
        : file_(file), writable_(writable) {}
    // Drops bytes not yet put out but leaves `writable_` alone, so a cut can fall in a later range
    // than the first.
    void Start(std::uint64_t from, std::uint64_t to) override {
        at_ = from;
        end_ = to;
        pending_.clear();
    }
    // Hands out a copy, shortened at the end of the range and empty once there. The position does
    // not move here but in Changed, so two calls in a row give the same bytes. The span is valid
    // until the next call refills the buffer.
    std::span<unsigned char> Next(std::uint32_t count) override {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(count, end_ - at_));
        buffer_.assign(file_.begin() + static_cast<long>(at_),
                       file_.begin() + static_cast<long>(at_ + length));
        return buffer_;
    }
    // Only queues the bytes and moves on; the file still holds the old ones until PutOut, so a
    // kill between the two loses the change.
    void Changed(std::span<unsigned char> bytes) override {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        at_ += bytes.size();
    }
    bool PutOut() override {
        // The queued bytes end where the position now stands, so their start is found by going
        // back over their number.
        const std::uint64_t from = at_ - pending_.size();
        const auto fits =
            static_cast<std::size_t>(std::min<std::uint64_t>(writable_, pending_.size()));
        // Writes the part of the queue the budget allows. With 517 bytes left and 1,000 queued,
        // the first 517 land, the budget drops to 0 and the call returns false; any later call
        // with bytes queued then fails without writing.
        std::copy_n(pending_.begin(), fits, file_.begin() + static_cast<long>(from));
        writable_ -= fits;
        const bool whole = fits == pending_.size();
        pending_.clear();
        return whole;
    }

  private:
    std::vector<unsigned char>& file_;
    std::uint64_t writable_;
    std::uint64_t at_ = 0;
    std::uint64_t end_ = 0;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> pending_;
};

// The reader refers to the file rather than copying it, so the vector must outlive it. A read
// reaching past the end fails whole and fills nothing.
ReadFileBytes ReaderOf(const std::vector<unsigned char>& file) {
    return [&file](std::uint64_t offset, std::span<unsigned char> into) {
        if (offset + into.size() > file.size()) return false;
        std::copy_n(file.begin() + static_cast<long>(offset), into.size(), into.begin());
        return true;
    };
}

// A stand-in for the job's writer, as the record's design orders its stores: enough of it to
// leave an entry and a file as a kill at a chosen byte of each range leaves them.
struct JobStandIn {
    std::vector<unsigned char> file;
    std::vector<unsigned char> plain;
    std::string path;
    // Made value-initialised, which RunWindows needs: it takes a proof count of 0 to mean that no
    // proofs have been kept yet.
    std::unique_ptr<work_record::Entry> entry = std::make_unique<work_record::Entry>();
    std::string key;

    JobStandIn(std::size_t length, std::string jobKey)
        : file(Plain(length, 7)), key(std::move(jobKey)) {
        entry->state = static_cast<std::uint32_t>(EntryState::Transforming);
        entry->length = length;
    }

    // The range [from, to) on part index, changed over its first `changed` bytes; the window
    // in flight holds `checked` blocks from the one the changes stopped in.
    void Transform(std::size_t index, std::uint64_t from, std::uint64_t to, std::uint64_t changed) {
        work_record::Part& part = entry->parts[index];
        part = {};
        part.from = from;
        part.to = to;
        part.direction = static_cast<std::uint32_t>(Direction::Transform);
        // The furthest end of the ranges handed out so far. A file may go on beyond it: in
        // RangesOnFourThreads it comes to 6 windows of 8, and finishing must still encode the last
        // two.
        entry->takenEnd = std::max(entry->takenEnd, to);
        RunWindows(part, changed, true);
    }

    // The transform ended early: the extents written are given back one after the other, the
    // kill coming `givenBack` bytes into them all.
    void GiveBack(const std::vector<work_record::Span>& extents, std::uint64_t givenBack) {
        // Extents must match what Transform really changed, as giving back XORs them again; an
        // extent over plain bytes would encode them.
        for (std::size_t i = 0; i < extents.size(); ++i) entry->extents[i] = extents[i];
        entry->extentCount = static_cast<std::uint32_t>(extents.size());
        entry->state = static_cast<std::uint32_t>(EntryState::GivingBack);
        for (const work_record::Span& extent : extents) {
            // Part 0 is used again for each extent in turn, while the other parts keep what
            // Transform left in them.
            work_record::Part& part = entry->parts[0];
            part = {};
            part.from = extent.from;
            part.to = extent.to;
            part.direction = static_cast<std::uint32_t>(Direction::GiveBack);
            const std::uint64_t length = extent.to - extent.from;
            // No proofs are kept in this direction, because the checks are now taken over encoded
            // bytes.
            RunWindows(part, std::min(givenBack, length), false);
            // A kill exactly at an extent's end does not stop here: that extent is closed below
            // and the next one begins with 0 bytes given back.
            if (givenBack < length) return;
            givenBack -= length;
            // Raising the start to the end empties the extent, so the entry no longer claims
            // encoded bytes there.
            entry->extents[&extent - extents.data()].from = extent.to;
            part.direction = static_cast<std::uint32_t>(Direction::None);
        }
    }

    // Works window by window: checks of all its blocks first, then the change, then `reached`. A
    // stop inside a window leaves its checks and start in the part, with `reached` still at the
    // window's start. For a range from 0 and Window + 333 bytes changed, `reached` is Window and
    // the second window is in flight with 333 bytes changed.
    void RunWindows(work_record::Part& part, std::uint64_t changed, bool proofs) {
        const KeyPattern pattern(key);
        part.reached = part.from;
        for (std::uint64_t start = part.from; start < part.to; start += Window) {
            const std::uint64_t end = std::min(part.to, start + Window);
            part.windowStart = start;
            part.windowBlocks = 0;
            for (std::uint64_t offset = start; offset < end; offset += Block) {
                const std::uint64_t length = std::min(Block, end - offset);
                // Taken before the XOR below, so a check describes the block as it was; taken
                // afterwards, it could not tell how far a change got. The last block of a range
                // may be shorter.
                part.checks[part.windowBlocks++] =
                    CheckValue(std::span(file).subspan(offset, length), Seed);
            }
            // Never falls before `start`, since the loop goes on only after a window was changed
            // whole. When the changes end exactly at a window's end, the next window gets its
            // checks and 0 changed bytes.
            const std::uint64_t stop = std::min(end, part.from + changed);
            XorAt(std::span(file).subspan(start, stop - start), start, pattern);
            if (stop < end) return;
            // Proofs come from the first window finished in the entry and are not replaced later.
            // Each pairs a block's offset with its plain check, while the file now holds that
            // block encoded, so a key can be tested even when nothing in flight has changed.
            if (proofs && entry->proofCount == 0) {
                for (std::uint32_t i = 0;
                     i < work_record::FirstWindowProofs && i < part.windowBlocks; ++i)
                    entry->proofs[entry->proofCount++] = {start + i * Block, part.checks[i]};
            }
            part.reached = end;
        }
    }
};

// What the recovery is to leave: the file encoded whole, or as it was.
std::vector<unsigned char> Expected(const JobStandIn& job, RecoveryWay way,
                                    const std::vector<unsigned char>& plain) {
    return way == RecoveryWay::Finish ? Encoded(plain, job.key) : plain;
}

EntryEnd Recover(JobStandIn& job, RecoveryWay way, const std::string& key,
                 std::uint64_t writable = UINT64_MAX) {
    const KeyPattern pattern(key);
    // The picture is built anew from entry and file on each call, so a second recovery knows
    // nothing of the first but what it left in those two.
    const EntryPicture picture = PictureOf(*job.entry, Seed, pattern, ReaderOf(job.file));
    EXPECT_EQ(picture.verdict, EntryPicture::Verdict::Decided);
    MemoryBytes bytes(job.file, writable);
    return RecoverEntry(*job.entry, picture, way, Seed, pattern, bytes);
}

// Range i goes to part i and is paired with `changed[i]`, so both lists need the same length.
struct KillCase {
    const char* name;
    std::size_t length;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // (from, to)
    std::vector<std::uint64_t> changed;                           // bytes done of each range
};

class KilledJob : public testing::TestWithParam<KillCase> {};

// Killed at the chosen point, then recovered one way, the recovery itself killed at several
// points and recovered again, either way.
TEST_P(KilledJob, RecoversBothWaysAlsoAfterItsOwnKill) {
    const KillCase& kill = GetParam();
    for (const RecoveryWay first : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
        for (const RecoveryWay second : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
            // The cuts fall before any byte, inside a block, just past three blocks, just past a
            // window, and nowhere.
            for (const std::uint64_t cut :
                 {std::uint64_t{0}, std::uint64_t{517}, Block * 3 + 5, Window + 1, UINT64_MAX}) {
                SCOPED_TRACE(testing::Message() << "first " << int(first) << " second "
                                                << int(second) << " cut " << cut);
                JobStandIn job(kill.length, "Ключ7");
                const std::vector<unsigned char> plain = job.file;
                for (std::size_t i = 0; i < kill.ranges.size(); ++i)
                    job.Transform(i, kill.ranges[i].first, kill.ranges[i].second, kill.changed[i]);
                const EntryEnd end = Recover(job, first, job.key, cut);
                // Where the cut leaves room for all the writes, the recovery ends whole and its
                // entry is back at state 0, leaving nothing for a second one.
                if (end == EntryEnd::Whole) {
                    EXPECT_EQ(job.file, Expected(job, first, plain));
                    EXPECT_EQ(job.entry->state, 0u);
                    continue;
                }
                ASSERT_EQ(end, EntryEnd::Stopped);
                // Runs without a cut on what the first left. The second way alone decides the
                // result, even where the first had begun to go the other way.
                ASSERT_EQ(Recover(job, second, job.key), EntryEnd::Whole);
                EXPECT_EQ(job.file, Expected(job, second, plain));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledJob,
    testing::Values(
        KillCase{"NothingChanged", 5000, {{0, 5000}}, {0}},
        KillCase{"MidBlockOfOneThread", 3 * Window + 700, {{0, 3 * Window + 700}}, {Window + 333}},
        KillCase{"AtAWindowsEnd", 2 * Window, {{0, 2 * Window}}, {Window}},
        KillCase{"ShortFile", 10, {{0, 10}}, {3}},
        KillCase{"RangesOnFourThreads",
                 8 * Window,
                 {{0, 2 * Window},
                  {2 * Window, 4 * Window},
                  {4 * Window, 5 * Window},
                  {5 * Window, 6 * Window}},
                 {2 * Window, 1500, Window / 2 + 64, 0}}),
    [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// The recovery killed after any store it makes into the entry: at every such instant the
// entry tells the file, and a second recovery, either way, makes it whole.
TEST(KilledRecovery, AtEveryStoreLeavesTheEntryTrue) {
    // Holds copies of both, since the recovery goes on changing the live ones after the store.
    struct Instant {
        std::vector<unsigned char> file;
        work_record::Entry entry;
    };
    struct Watched {
        std::vector<unsigned char>* file;
        work_record::Entry* entry;
        std::vector<std::unique_ptr<Instant>> instants;
    };
    constexpr std::uint64_t Length = 40 * Block + 300;
    for (const bool givingBack : {false, true}) {
        for (const RecoveryWay first : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
            SCOPED_TRACE(testing::Message()
                         << "giving back " << givingBack << " first " << int(first));
            JobStandIn job(Length, "xy");
            const std::vector<unsigned char> plain = job.file;
            // The three parts are one done whole, one stopped 17 bytes into its sixth block, and
            // one not begun. The extents given back below cover just the bytes the first two
            // changed, up to 21 blocks and 17 bytes.
            job.Transform(0, 0, 16 * Block, 16 * Block);
            job.Transform(1, 16 * Block, 32 * Block, 5 * Block + 17);
            job.Transform(2, 32 * Block, Length, 0);
            if (givingBack)
                job.GiveBack({{0, 16 * Block}, {16 * Block, 21 * Block + 17}}, 3 * Block);
            Watched watched{&job.file, job.entry.get(), {}};
            // The callback is a plain function without captures, so what it needs comes through
            // the context pointer.
            WatchEntryStores(
                [](void* context) {
                    auto& seen = *static_cast<Watched*>(context);
                    seen.instants.push_back(
                        std::make_unique<Instant>(Instant{*seen.file, *seen.entry}));
                },
                &watched);
            ASSERT_EQ(Recover(job, first, job.key), EntryEnd::Whole);
            // Ended before the recoveries below, whose stores would otherwise add instants to the
            // very list being walked.
            WatchEntryStores(nullptr, nullptr);
            // Without any instant the loop would check nothing and the test would pass.
            ASSERT_FALSE(watched.instants.empty());
            for (std::size_t i = 0; i < watched.instants.size(); ++i) {
                for (const RecoveryWay second : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
                    JobStandIn again(Length, job.key);
                    again.file = watched.instants[i]->file;
                    *again.entry = watched.instants[i]->entry;
                    // An entry already let go offers no second choice: the file must be whole by
                    // then, in the first recovery's way.
                    if (again.entry->state == 0) {
                        EXPECT_EQ(again.file, Expected(again, first, plain)) << i;
                        continue;
                    }
                    ASSERT_EQ(Recover(again, second, job.key), EntryEnd::Whole) << i;
                    ASSERT_EQ(again.file, Expected(again, second, plain)) << i;
                }
            }
        }
    }
}

TEST(KilledGiveBack, IsRecoveredBothWays) {
    for (const RecoveryWay way : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
        for (const std::uint64_t givenBack : {std::uint64_t{0}, Block + 40, Window + 2 * Block}) {
            SCOPED_TRACE(testing::Message() << int(way) << " given back " << givenBack);
            JobStandIn job(4 * Window, "pw");
            const std::vector<unsigned char> plain = job.file;
            job.Transform(0, 0, 2 * Window, Window + 4096);
            job.Transform(1, 2 * Window, 4 * Window, 3 * Block);
            job.GiveBack({{0, Window + 4096}, {2 * Window, 2 * Window + 3 * Block}}, givenBack);
            ASSERT_EQ(Recover(job, way, job.key), EntryEnd::Whole);
            EXPECT_EQ(job.file, Expected(job, way, plain));
        }
    }
}

TEST(BlockDecision, TellsEveryCutAndNoOtherKey) {
    const std::vector<unsigned char> plain = Plain(Block, 3);
    const std::uint64_t check = CheckValue(plain, Seed);
    const KeyPattern key("abcd");
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{1023}, std::size_t{1024}}) {
        std::vector<unsigned char> block = plain;
        // The key is laid on at the block's offset in the file, and ChangedPrefix is given that
        // same offset so that both use the same stretch of the pattern.
        XorAt(std::span(block).first(cut), 2 * Block, key);
        EXPECT_EQ(ChangedPrefix(block, 2 * Block, check, Seed, key), cut);
        // The two keys differ in their last letter alone, so a cut of 0 or 1 byte may not tell
        // them apart.
        if (cut > 4) {
            EXPECT_EQ(ChangedPrefix(block, 2 * Block, check, Seed, KeyPattern("abce")),
                      std::nullopt);
        }
    }
    std::vector<unsigned char> written = plain;
    // One flipped bit fits neither the plain block nor any encoded prefix of it, so there is no
    // answer, even with the right key.
    written[600] ^= 1;
    EXPECT_EQ(ChangedPrefix(written, 0, check, Seed, key), std::nullopt);
}

// A wrong key is refused on the blocks in flight and on the proofs, and one that agrees with
// the job's over a few bytes is not taken for it.
TEST(EntryPicture, ShowsTheKeyOnlyWhenItIsTheJobs) {
    struct Case {
        const char* name;
        std::uint64_t changed;
        const char* key;
        EntryPicture::Verdict verdict;
        bool shown;
    };
    // The verdict and the key are judged apart. With 3 bytes changed, "abcx" gives the same bytes
    // as "abcd", so the block is decided but the key not shown; "abcdabcd" repeats to the same
    // pattern and counts as the job's key. Where exactly one window is changed, no byte in flight
    // is, and the proofs must refuse the key.
    const Case cases[] = {
        {"the job's key", Window + 5000, "abcd", EntryPicture::Verdict::Decided, true},
        {"another key, by the proofs", Window, "wxyz", EntryPicture::Verdict::Undecidable, false},
        {"another key, in flight", 5000, "wxyz", EntryPicture::Verdict::Undecidable, false},
        {"a key that agrees over 3 bytes", 3, "abcx", EntryPicture::Verdict::Decided, false},
        {"the same pattern", 40, "abcdabcd", EntryPicture::Verdict::Decided, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobStandIn job(3 * Window, "abcd");
        job.Transform(0, 0, 3 * Window, c.changed);
        const EntryPicture picture =
            PictureOf(*job.entry, Seed, KeyPattern(c.key), ReaderOf(job.file));
        EXPECT_EQ(picture.verdict, c.verdict);
        EXPECT_EQ(picture.keyShown, c.shown);
    }
}

TEST(EntryPicture, ABlockAnotherProgramWroteCannotBeDecided) {
    JobStandIn job(2 * Window, "abcd");
    job.Transform(0, 0, 2 * Window, Window + 3000);
    job.file[Window + 5000] ^= 0x55;
    const EntryPicture picture =
        PictureOf(*job.entry, Seed, KeyPattern("abcd"), ReaderOf(job.file));
    EXPECT_EQ(picture.verdict, EntryPicture::Verdict::Undecidable);
}

// Records left in a state folder of the test's own, over real files: what the recovery does with
// each of them as a user meets it.
class LeftRecord : public testing::Test {
  protected:
    // A record of the stand-in job's entries, as a job whose process died leaves it: of this
    // version, with the verifier of the first job's key, or of the first, with none.
    void Leave(std::vector<JobStandIn*> jobs, std::uint32_t version = work_record::Version) {
        platform::RecordFile record;
        ASSERT_FALSE(record.Create(work_record::RecordBytes(Entries)).Failed());
        auto& header = *reinterpret_cast<work_record::Header*>(record.Bytes());
        std::copy_n(work_record::Magic, sizeof header.magic, header.magic);
        header.version = version;
        header.entryCount = Entries;
        header.seed = Seed;
        if (version != work_record::FirstVersion)
            header.keyVerifier = KeyVerifier(jobs[0]->key, Seed);
        header.processId = 1;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            auto* entry = reinterpret_cast<work_record::Entry*>(
                record.Bytes() + sizeof(work_record::Header) + i * sizeof(work_record::Entry));
            *entry = *jobs[i]->entry;
        }
        record.LetGo();
    }

    JobStandIn& Job(const std::string& name, std::size_t length, const std::string& key) {
        auto job = std::make_unique<JobStandIn>(length, key);
        job->path = fixture::Join(folder_.Path(), name);
        fixture::WriteBytes(job->path, job->file);
        job->plain = job->file;
        // Held by pointer, so the reference returned stays good when later jobs make the vector
        // grow.
        jobs_.push_back(std::move(job));
        return *jobs_.back();
    }

    // The stand-in's entry names its file, and the file takes the bytes the kill left.
    void Named(JobStandIn& job) {
        fixture::Bytes written = job.file;
        // Call this after Transform: it writes the file as the kill left it, and the identity is
        // then read from that file.
        fixture::WriteBytes(job.path, written);
        platform::ExclusiveFile file;
        ASSERT_EQ(file.Open(job.path.c_str(), platform::LinkPolicy::Follow),
                  platform::Refusal::None);
        job.entry->device = file.Identity().device;
        job.entry->index = file.Identity().index;
        file.Close();
        // Copied without a closing zero; `pathBytes` gives the length.
        std::copy(job.path.begin(), job.path.end(), job.entry->path);
        job.entry->pathBytes = static_cast<std::uint32_t>(job.path.size());
    }

    std::size_t RecordsLeft() const { return platform::RecordPaths().size(); }

    fixture::StateFolder state_;
    fixture::TempFolder folder_;
    std::vector<std::unique_ptr<JobStandIn>> jobs_;
};

TEST_F(LeftRecord, EveryFileIsRecoveredAndTheRecordGoes) {
    for (const RecoveryWay way : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
        SCOPED_TRACE(int(way));
        JobStandIn& large = Job("large", 3 * Window + 10, "k1");
        large.Transform(0, 0, 3 * Window + 10, Window + 77);
        Named(large);
        JobStandIn& small = Job("small", 100, "k1");
        small.Transform(0, 0, 100, 40);
        Named(small);
        Leave({&large, &small});
        ASSERT_EQ(ListLeftFiles().size(), 2u);
        // Window + 77 bytes were changed, but the 77 belong to the window in flight and are not
        // counted.
        EXPECT_EQ(ListLeftFiles()[0].encodedBytes, Window);

        const RecoveryOutcome outcome = RecoverLeftFiles(way, "k1");
        EXPECT_FALSE(outcome.wrongKey);
        EXPECT_EQ(outcome.whole.size(), 2u);
        EXPECT_TRUE(outcome.kept.empty());
        for (JobStandIn* job : {&large, &small})
            EXPECT_EQ(fixture::ReadBytes(job->path), Expected(*job, way, job->plain));
        EXPECT_EQ(RecordsLeft(), 0u);
        // Ends the references `large` and `small`; the next way makes both files afresh under the
        // same names.
        jobs_.clear();
    }
}

TEST_F(LeftRecord, AWrongKeyChangesNothing) {
    JobStandIn& job = Job("file", 2 * Window, "right");
    job.Transform(0, 0, 2 * Window, Window + 4000);
    Named(job);
    Leave({&job});
    const RecoveryOutcome outcome = RecoverLeftFiles(RecoveryWay::GiveBack, "wrong");
    EXPECT_TRUE(outcome.wrongKey);
    EXPECT_EQ(fixture::ReadBytes(job.path), job.file);
    EXPECT_EQ(RecordsLeft(), 1u);
    // The refused attempt must leave the record usable, so the right key still recovers the file
    // from it.
    EXPECT_TRUE(RecoverLeftFiles(RecoveryWay::GiveBack, "right").kept.empty());
    EXPECT_EQ(fixture::ReadBytes(job.path), job.plain);
}

// Two jobs killed with two passwords: each recovery recovers the job its password is that of,
// and names the other's files as kept for their own; a password of neither changes nothing.
TEST_F(LeftRecord, EachJobIsRecoveredWithItsOwnPasswordOnly) {
    JobStandIn& first = Job("first", 2 * Window, "one");
    first.Transform(0, 0, 2 * Window, Window);
    Named(first);
    Leave({&first});
    // No byte of it written yet: only the verifier tells its key.
    JobStandIn& second = Job("second", 5000, "two");
    second.Transform(0, 0, 5000, 0);
    Named(second);
    Leave({&second});

    RecoveryOutcome outcome = RecoverLeftFiles(RecoveryWay::Finish, "three");
    EXPECT_TRUE(outcome.wrongKey);
    EXPECT_EQ(fixture::ReadBytes(first.path), first.file);
    EXPECT_EQ(fixture::ReadBytes(second.path), second.file);
    EXPECT_EQ(RecordsLeft(), 2u);

    outcome = RecoverLeftFiles(RecoveryWay::Finish, "two");
    EXPECT_FALSE(outcome.wrongKey);
    EXPECT_EQ(outcome.whole, std::vector<std::string>{second.path});
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].path, first.path);
    EXPECT_EQ(outcome.kept[0].reason, RecoveryOutcome::KeptReason::AnotherKey);
    EXPECT_EQ(fixture::ReadBytes(second.path), Encoded(second.plain, "two"));
    EXPECT_EQ(fixture::ReadBytes(first.path), first.file);
    EXPECT_EQ(RecordsLeft(), 1u);

    outcome = RecoverLeftFiles(RecoveryWay::GiveBack, "one");
    EXPECT_EQ(outcome.whole, std::vector<std::string>{first.path});
    EXPECT_TRUE(outcome.kept.empty());
    EXPECT_EQ(fixture::ReadBytes(first.path), first.plain);
    EXPECT_EQ(RecordsLeft(), 0u);
}

// A record as the first version of the program left it, made by that version: a one-thread job
// over a file of two windows and 5,000 bytes more, killed with its first two windows in the file
// and the check values of the last one's five blocks recorded (the stale check values beyond
// them, which no reader looks at, left out). Its seed, proofs and window are that job's; the
// file, its device and its path the test's own.
struct RecordBytesAt {
    std::size_t offset;
    const char* hex;
};
constexpr std::size_t FirstFormatBytes = 6359040;
constexpr RecordBytesAt FirstFormatRuns[] = {
    {0, "566573707261523101000000400000008c32ae8e38a9c3513f0f000000000000a01d3c6b"},
    {4096,
     "010000000000000000fe00000000000048a0ab0000000000881320000000000088132000000000000000000004"},
    {4296,
     "9a880009bd08d1d000000200000000007db863940567e91a0000040000000000ebcaadb88760f0ad"
     "0000060000000000126b66286bfa642c"},
    {37352, "881320000000000000002000000000000100000005000000000020"},
    {37408, "c3cae8f7faf06723ecb3fb3df5ee07a5b61a9a82aa02109b9e8d4fb6027d1c1a2ccd98b8f070bea2"},
};
constexpr std::size_t FirstFormatEntry = 4096;
constexpr std::uint64_t FirstFormatDone = 2 * MiB;
const std::string FirstFormatKey = "\xea\xeb\xfe\xf7";  // "ключ" in Windows-1251

class FirstFormatRecord : public LeftRecord {
  protected:
    void SetUp() override {
        path_ = fixture::Join(folder_.Path(), "file");
        plain_ = fixture::RandomBytes(2 * MiB + 5000, 11);
        fixture::Bytes killed = plain_;
        const fixture::Bytes done = fixture::Encoded(
            fixture::Bytes(plain_.begin(), plain_.begin() + FirstFormatDone), FirstFormatKey);
        std::copy(done.begin(), done.end(), killed.begin());
        fixture::WriteBytes(path_, killed);
        killed_ = killed;

        platform::RecordFile record;
        ASSERT_FALSE(record.Create(FirstFormatBytes).Failed());
        for (const RecordBytesAt& run : FirstFormatRuns) {
            for (std::size_t i = 0; run.hex[2 * i] != '\0'; ++i)
                record.Bytes()[run.offset + i] =
                    static_cast<unsigned char>(std::stoi(std::string(run.hex + 2 * i, 2), 0, 16));
        }
        auto& entry = *reinterpret_cast<work_record::Entry*>(record.Bytes() + FirstFormatEntry);
        platform::ExclusiveFile file;
        ASSERT_EQ(file.Open(path_.c_str(), platform::LinkPolicy::Refuse), platform::Refusal::None);
        entry.device = file.Identity().device;
        entry.index = file.Identity().index;
        file.Close();
        const std::string absolute = platform::AbsolutePath(path_.c_str());
        entry.pathBytes = static_cast<std::uint32_t>(absolute.size());
        std::copy(absolute.begin(), absolute.end(), entry.path);
        const std::string made = record.Path();
        record.LetGo();
        // Named as that version named its records.
        std::filesystem::rename(
            fixture::SystemPath(made),
            fixture::SystemPath(fixture::Join(state_.RecordFolder(), "3903-1.record")));
    }

    std::string path_;
    fixture::Bytes plain_;
    fixture::Bytes killed_;
};

TEST_F(FirstFormatRecord, IsListedAndItsFileLeftAloneByAJob) {
    const std::vector<LeftFile> left = ListLeftFiles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].file.path, platform::AbsolutePath(path_.c_str()));
    EXPECT_EQ(left[0].encodedBytes, FirstFormatDone);
    EXPECT_EQ(left[0].file.length, plain_.size());
    LoadRecordedFiles();
    platform::ExclusiveFile file;
    ASSERT_EQ(file.Open(path_.c_str(), platform::LinkPolicy::Refuse), platform::Refusal::None);
    EXPECT_TRUE(IsRecordedFile(file, path_.c_str()));
}

TEST_F(FirstFormatRecord, IsRecoveredBothWaysAndRefusesAWrongKey) {
    const RecoveryOutcome wrong = RecoverLeftFiles(RecoveryWay::Finish, "wrong");
    EXPECT_TRUE(wrong.wrongKey);
    EXPECT_EQ(fixture::ReadBytes(path_), killed_);
    for (const RecoveryWay way : {RecoveryWay::Finish, RecoveryWay::GiveBack}) {
        SCOPED_TRACE(int(way));
        if (way == RecoveryWay::GiveBack) SetUp();
        const RecoveryOutcome outcome = RecoverLeftFiles(way, FirstFormatKey);
        EXPECT_FALSE(outcome.wrongKey);
        EXPECT_EQ(outcome.whole.size(), 1u);
        EXPECT_TRUE(outcome.kept.empty());
        EXPECT_EQ(fixture::ReadBytes(path_),
                  way == RecoveryWay::Finish ? fixture::Encoded(plain_, FirstFormatKey) : plain_);
        EXPECT_EQ(RecordsLeft(), 0u);
    }
}

// A file that is no longer the one recorded is kept, and another of the same record that
// shows the key is recovered.
TEST_F(LeftRecord, AFileChangedSinceIsKeptAndTheRecordStays) {
    JobStandIn& changed = Job("changed", 5000, "key");
    changed.Transform(0, 0, 5000, 2000);
    Named(changed);
    JobStandIn& other = Job("other", 5000, "key");
    other.Transform(0, 0, 5000, 3000);
    Named(other);
    Leave({&changed, &other});
    // One byte longer, with the recorded bytes unchanged before it: 5,001 against the 5,000 in the
    // entry.
    fixture::Bytes longer = changed.file;
    longer.push_back(1);
    fixture::WriteBytes(changed.path, longer);

    const RecoveryOutcome outcome = RecoverLeftFiles(RecoveryWay::Finish, "key");
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].path, changed.path);
    EXPECT_EQ(outcome.kept[0].reason, RecoveryOutcome::KeptReason::ChangedSince);
    EXPECT_EQ(fixture::ReadBytes(changed.path), longer);
    EXPECT_EQ(fixture::ReadBytes(other.path), Encoded(other.plain, "key"));
    // The recovered file's entry is gone from the list, while the kept one holds the record in
    // place.
    ASSERT_EQ(ListLeftFiles().size(), 1u);
    EXPECT_EQ(RecordsLeft(), 1u);
}

#ifndef _WIN32
// The job may have reached its file through a link: the recovery follows it to that very file,
// and to no other put in its place.
TEST_F(LeftRecord, ALinkIsFollowedOnlyToTheFileRecorded) {
    JobStandIn& job = Job("file", 5000, "key");
    job.Transform(0, 0, 5000, 2000);
    Named(job);
    JobStandIn& other = Job("other", 5000, "key");
    const std::string link = fixture::Join(folder_.Path(), "link");
    fixture::MakeSymbolicLink(job.path, link);
    // "link" is as long as "file", so the new path covers the old one completely.
    std::copy(link.begin(), link.end(), job.entry->path);
    job.entry->pathBytes = static_cast<std::uint32_t>(link.size());
    Leave({&job});
    // Swapped after the record was left, so the recorded path now leads to another file of the
    // same length.
    std::filesystem::remove(link);
    fixture::MakeSymbolicLink(other.path, link);
    RecoveryOutcome outcome = RecoverLeftFiles(RecoveryWay::Finish, "key");
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].reason, RecoveryOutcome::KeptReason::ChangedSince);
    EXPECT_EQ(fixture::ReadBytes(other.path), other.plain);

    // With the link turned back to the recorded file, the same record, kept by the first attempt,
    // is enough to finish it.
    std::filesystem::remove(link);
    fixture::MakeSymbolicLink(job.path, link);
    outcome = RecoverLeftFiles(RecoveryWay::Finish, "key");
    EXPECT_TRUE(outcome.kept.empty());
    EXPECT_EQ(fixture::ReadBytes(job.path), Encoded(job.plain, "key"));
}
#endif

// The recovery's verdicts as one table: each case leaves the records in a state, and the recovery
// with its key keeps the file the case names, for the reason it gives.
class RecoveryVerdict;

struct Verdict {
    const char* name;
    RecoveryOutcome::KeptReason reason;
    const char* key;
    // Leaves the records and their files; returns the path of the file to be kept.
    std::function<std::string(RecoveryVerdict&)> leave;
    // What happens as the recovery is about to write its first window, if anything.
    std::function<void(RecoveryVerdict&)> atFirstWrite = nullptr;
};

void PrintTo(const Verdict& verdict, std::ostream* out) {
    *out << verdict.name;
}

class RecoveryVerdict : public LeftRecord, public testing::WithParamInterface<Verdict> {
  public:
    using LeftRecord::Job;
    using LeftRecord::Leave;
    using LeftRecord::Named;

    // One file, encoded with key over its first `changed` bytes, left in a record of its own.
    JobStandIn& LeftAlone(const std::string& name, std::uint64_t changed, const std::string& key,
                          std::uint32_t version = work_record::Version) {
        JobStandIn& job = Job(name, 5000, key);
        job.Transform(0, 0, 5000, changed);
        Named(job);
        Leave({&job}, version);
        return job;
    }

    // The one record in the state folder renamed after another process and held: as a running
    // job holds its own.
    void HoldAsARunningJob() {
        const std::vector<std::string> paths = platform::RecordPaths();
        ASSERT_EQ(paths.size(), 1u);
        const std::string other = fixture::Join(state_.RecordFolder(), "0-1.record");
        std::filesystem::rename(paths[0], other);
        ASSERT_EQ(held_.OpenLeft(other), platform::RecordFile::Opened::Yes);
    }

#ifndef _WIN32
    // No byte more may be written to any file until the test ends.
    void LimitWrites() {
        rlimit none = sizeLimit_;
        none.rlim_cur = 0;
        limited_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }

    // Another process opens the file, with the system letting it in a second after it asked.
    void LetAnotherProgramIn() {
        possible_ = fixture::PossibleHere([this] {
            fixture::LeaseBreakTime shortly(1);
            letIn_ = fixture::AskedAndWaitingForLease(*opener_, keptPath_);
        });
        letIn_ = letIn_ && opener_->Done(120000);
    }

    ~RecoveryVerdict() override {
        if (limited_) setrlimit(RLIMIT_FSIZE, &sizeLimit_);
    }

    std::unique_ptr<fixture::ActsElsewhere> opener_;
    rlimit sizeLimit_{};
    bool limited_ = false;
    bool letIn_ = false;
#endif

    platform::RecordFile held_;
    std::unique_ptr<fixture::LockedElsewhere> locked_;
    std::string keptPath_;
    bool possible_ = true;
};

const Verdict Verdicts[] = {
#ifndef _WIN32
    // Windows shares a running job's record with no one: its entries are not read at all.
    {"InWorkByRunningJob", RecoveryOutcome::KeptReason::InWorkByRunningJob, "key",
     [](RecoveryVerdict& test) {
         const std::string path = test.LeftAlone("file", 3000, "key").path;
         test.HoldAsARunningJob();
         return path;
     }},
#endif
    {"OpenElsewhere", RecoveryOutcome::KeptReason::OpenElsewhere, "key",
     [](RecoveryVerdict& test) {
         const std::string path = test.LeftAlone("file", 3000, "key").path;
         test.locked_ = std::make_unique<fixture::LockedElsewhere>(path);
         return path;
     }},
    {"OutOfReach", RecoveryOutcome::KeptReason::OutOfReach, "key",
     [](RecoveryVerdict& test) {
         const std::string path = test.LeftAlone("file", 3000, "key").path;
         std::filesystem::remove(path);
         return path;
     }},
    {"ChangedSince", RecoveryOutcome::KeptReason::ChangedSince, "key",
     [](RecoveryVerdict& test) {
         JobStandIn& job = test.LeftAlone("file", 3000, "key");
         fixture::Bytes longer = job.file;
         longer.push_back(1);
         fixture::WriteBytes(job.path, longer);
         return job.path;
     }},
    // The blocks before it in its window show the key; the block another program wrote does not
    // decide.
    {"Undecidable", RecoveryOutcome::KeptReason::Undecidable, "abcd",
     [](RecoveryVerdict& test) {
         JobStandIn& job = test.Job("file", 2 * Window, "abcd");
         job.Transform(0, 0, 2 * Window, Window + 3000);
         job.file[Window + 5000] ^= 0x55;
         test.Named(job);
         test.Leave({&job});
         return job.path;
     }},
    // Records of the first version, with no verifier: another record shows the key, and this
    // one's blocks in flight contradict it.
    {"AnotherKeyOfTheFirstVersion", RecoveryOutcome::KeptReason::AnotherKey, "key",
     [](RecoveryVerdict& test) {
         test.LeftAlone("shown", 3000, "key", work_record::FirstVersion);
         return test.LeftAlone("other", 3000, "another", work_record::FirstVersion).path;
     }},
    // Another record's verifier shows the key; this one's shows another.
    {"AnotherKey", RecoveryOutcome::KeptReason::AnotherKey, "key",
     [](RecoveryVerdict& test) {
         test.LeftAlone("shown", 3000, "key");
         return test.LeftAlone("other", 3000, "another").path;
     }},
    // Three bytes encoded, fewer than any run that pins a key down, in a record of the first
    // version, which has no verifier to show it.
    {"KeyNotShown", RecoveryOutcome::KeptReason::KeyNotShown, "key",
     [](RecoveryVerdict& test) {
         return test.LeftAlone("file", 3, "key", work_record::FirstVersion).path;
     }},
#ifndef _WIN32
    // The process may write no byte more once the recovery is about to write.
    {"WriteFailed", RecoveryOutcome::KeptReason::WriteFailed, "key",
     [](RecoveryVerdict& test) {
         getrlimit(RLIMIT_FSIZE, &test.sizeLimit_);
         return test.LeftAlone("file", 3000, "key").path;
     },
     [](RecoveryVerdict& test) { test.LimitWrites(); }},
    // The recovery held at its first write while another program opens the file, until the
    // system has let that program in.
    {"LetIn", RecoveryOutcome::KeptReason::LetIn, "key",
     [](RecoveryVerdict& test) {
         const std::string path = test.LeftAlone("file", 3000, "key").path;
         test.keptPath_ = path;
         test.opener_ = std::make_unique<fixture::ActsElsewhere>([path] {
             const int file = open(path.c_str(), O_RDWR);
             if (file < 0) _exit(1);
             close(file);
         });
         return path;
     },
     [](RecoveryVerdict& test) { test.LetAnotherProgramIn(); }},
#endif
};

TEST_P(RecoveryVerdict, KeepsTheFileForItsReason) {
    const Verdict& verdict = GetParam();
    const std::string kept = verdict.leave(*this);
    std::function<void(std::uint64_t)> atFirstWrite = [](std::uint64_t) {};
    if (verdict.atFirstWrite) atFirstWrite = [&](std::uint64_t) { verdict.atFirstWrite(*this); };
    RecoveryOutcome outcome;
    {
        const fixture::JobPause firstWrite({fixture::JobPause::Place::BeforeWrite, 1},
                                           atFirstWrite);
        outcome = RecoverLeftFiles(RecoveryWay::Finish, verdict.key);
    }
    if (!possible_) GTEST_SKIP() << "the lease-break time cannot be set here";
#ifndef _WIN32
    if (opener_ != nullptr) {
        ASSERT_TRUE(letIn_) << "the other program was not let in";
    }
#endif
    EXPECT_FALSE(outcome.wrongKey);
    ASSERT_EQ(outcome.kept.size(), 1u);
    EXPECT_EQ(outcome.kept[0].path, kept);
    EXPECT_EQ(outcome.kept[0].reason, verdict.reason);
}

INSTANTIATE_TEST_SUITE_P(Reasons, RecoveryVerdict, testing::ValuesIn(Verdicts),
                         [](const testing::TestParamInfo<Verdict>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
