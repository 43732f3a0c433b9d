/*
 * Numbers frames as they are recorded and trims from the front, so the ring holds consecutive
 * serials ending at total_ - 1.
 */
#include "link_trace.h"

#include <algorithm>

LinkTraceRecorder::LinkTraceRecorder(int capacity, qint64 byteBudget)
    : capacity_(std::max(1, capacity)), byteBudget_(std::max<qint64>(0, byteBudget)) {}

void LinkTraceRecorder::Record(const TraceEntry& entry) {
    TraceEntry& kept = ring_.emplace_back(entry);
    kept.serial = total_++;
    heldBytes_ += kept.bytes.size();
    // The newest entry stays even when it alone is over the budget.
    while (ring_.size() > 1 && (int(ring_.size()) > capacity_ || heldBytes_ > byteBudget_)) {
        heldBytes_ -= ring_.front().bytes.size();
        ring_.pop_front();
    }
}

const TraceEntry& LinkTraceRecorder::At(int i) const {
    return ring_[size_t(i)];
}

// After five records in a ring of three, oldest is 2: asking from 0 appends 2, 3 and 4 and returns
// 5. A number at or past total_ appends nothing.
quint64 LinkTraceRecorder::CopySince(quint64 from, QVector<TraceEntry>& out) const {
    const quint64 oldest = total_ - quint64(ring_.size());
    for (quint64 n = std::max(from, oldest); n < total_; ++n)
        out.append(ring_[size_t(n - oldest)]);
    return total_;
}

// With the ring empty, oldest in CopySince equals total_, so a reader's last number stays usable.
void LinkTraceRecorder::Clear() {
    ring_.clear();
    heldBytes_ = 0;
}
