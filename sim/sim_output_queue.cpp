/*
 * Keeps outgoing bytes with their due times and hands them out once the time the caller passes in
 * has reached them. Send and Inject append nothing earlier than lastDueNs_, so due times never
 * decrease along the queue, and the reading methods rely on that order.
 */
#include "sim/sim_output_queue.h"

#include <algorithm>

qint64 SimOutputQueue::ByteTimeNs(qint64 bytes) const {
    if (baud_ <= 0)
        return 0;
    // Multiplying before dividing keeps the precision: one byte at 9600 baud takes 1041666 ns.
    return bytes * 10 * qint64(1000000000) / baud_;
}

qint64 SimOutputQueue::Send(const QByteArray& bytes, qint64 earliestNs) {
    const qint64 start = std::max(earliestNs, lastDueNs_);
    qint64 due = start;
    for (int i = 0; i < bytes.size(); ++i) {
        // Counted from the start rather than byte by byte, so rounding does not add up: the third
        // byte at 9600 baud is due after 3125000 ns, not 3 * 1041666 = 3124998.
        due = start + ByteTimeNs(i + 1);
        bytes_.push_back(OutByte{quint8(bytes[i]), due});
    }
    lastDueNs_ = due;
    return start;
}

void SimOutputQueue::Inject(const QByteArray& bytes, qint64 nowNs) {
    const qint64 due = std::max(nowNs, lastDueNs_);
    for (char c : bytes)
        bytes_.push_back(OutByte{quint8(c), due});
    lastDueNs_ = due;
}

void SimOutputQueue::Clear() {
    bytes_.clear();
    lastDueNs_ = 0; // nothing is on the line any more
}

int SimOutputQueue::ReadyCount(qint64 nowNs) const {
    // Finds the first byte due later than nowNs, so a byte due exactly now counts, as it does in
    // TakeByte.
    const auto it = std::upper_bound(bytes_.begin(), bytes_.end(), nowNs,
                                     [](qint64 t, const OutByte& b) { return t < b.dueNs; });
    return int(it - bytes_.begin());
}

bool SimOutputQueue::TakeByte(qint64 nowNs, quint8& byte) {
    if (bytes_.empty() || bytes_.front().dueNs > nowNs)
        return false;
    byte = bytes_.front().byte;
    bytes_.pop_front();
    return true;
}

QByteArray SimOutputQueue::TakeReady(qint64 nowNs) {
    QByteArray bytes;
    while (!bytes_.empty() && bytes_.front().dueNs <= nowNs) {
        bytes.append(char(bytes_.front().byte));
        bytes_.pop_front();
    }
    return bytes;
}

qint64 SimOutputQueue::NextDueNs() const {
    return bytes_.empty() ? -1 : bytes_.front().dueNs;
}

qint64 SimOutputQueue::BatchDueNs(int maxBytes) const {
    if (bytes_.empty())
        return -1;
    // Two byte times leave room for rounding between neighbours, while a longer pause ends the
    // run. Unpaced, the gap is 0 and only bytes due at the same instant belong together.
    const qint64 gap = 2 * ByteTimeNs(1);
    const size_t last = std::min<size_t>(size_t(std::max(maxBytes, 1)), bytes_.size());
    size_t i = 1;
    while (i < last && bytes_[i].dueNs - bytes_[i - 1].dueNs <= gap)
        ++i;
    return bytes_[i - 1].dueNs;
}
