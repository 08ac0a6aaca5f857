#include "engine/record/byte_spans.h"

#include <algorithm>

void ByteSpans::Add(std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    std::vector<work_record::Span> joined;
    for (const work_record::Span& span : spans_) {
        if (span.to < from || span.from > to) {
            joined.push_back(span);
        } else {
            from = std::min(from, span.from);
            to = std::max(to, span.to);
        }
    }
    joined.push_back({from, to});
    std::sort(
        joined.begin(), joined.end(),
        [](const work_record::Span& a, const work_record::Span& b) { return a.from < b.from; });
    spans_ = std::move(joined);
}

void ByteSpans::Remove(std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    std::vector<work_record::Span> left;
    for (const work_record::Span& span : spans_) {
        if (span.to <= from || span.from >= to) {
            left.push_back(span);
            continue;
        }
        if (span.from < from) left.push_back({span.from, from});
        if (span.to > to) left.push_back({to, span.to});
    }
    spans_ = std::move(left);
}

ByteSpans ByteSpans::Within(std::uint64_t from, std::uint64_t to) const {
    ByteSpans inside;
    for (const work_record::Span& span : spans_) {
        inside.Add(std::max(span.from, from), std::min(span.to, to));
    }
    return inside;
}

ByteSpans ByteSpans::Gaps(std::uint64_t from, std::uint64_t to) const {
    ByteSpans gaps;
    gaps.Add(from, to);
    for (const work_record::Span& span : spans_) gaps.Remove(span.from, span.to);
    return gaps;
}

std::uint64_t ByteSpans::Bytes() const {
    std::uint64_t bytes = 0;
    for (const work_record::Span& span : spans_) bytes += span.to - span.from;
    return bytes;
}
