#pragma once

// A set of a file's bytes, the record's (engine/record/) and the recovery's count of what is
// encoded.

#include <cstdint>
#include <vector>

#include "engine/record/work_record_layout.h"

// As sorted spans that neither touch nor overlap.
class ByteSpans {
  public:
    void Add(std::uint64_t from, std::uint64_t to);
    void Remove(std::uint64_t from, std::uint64_t to);
    // The spans of [from, to) that are in the set.
    ByteSpans Within(std::uint64_t from, std::uint64_t to) const;
    // The spans of [from, to) that are not.
    ByteSpans Gaps(std::uint64_t from, std::uint64_t to) const;
    std::uint64_t Bytes() const;
    const std::vector<work_record::Span>& Spans() const { return spans_; }
    auto begin() const { return spans_.begin(); }
    auto end() const { return spans_.end(); }
    bool Empty() const { return spans_.empty(); }
    bool operator==(const ByteSpans&) const = default;

  private:
    std::vector<work_record::Span> spans_;
};

namespace work_record {
inline bool operator==(const Span& a, const Span& b) {
    return a.from == b.from && a.to == b.to;
}
}  // namespace work_record
