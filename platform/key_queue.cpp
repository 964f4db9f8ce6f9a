/*
 * Keeps two first-in, first-out queues, with in_work choosing which one a new key joins. Calls to
 * begin_work_keys and end_work_keys bracket the work.
 */
#include "platform/key_queue.h"

namespace plat {

void queue_key(KeyQueue& q, int key) {
    std::deque<int>& to = q.in_work ? q.work_keys : q.keys;
    // The limit holds for each queue separately; a full one drops the new key, not its oldest.
    if (to.size() < kMaxQueuedKeys) to.push_back(key);
}

bool take_key(KeyQueue& q, int& key) {
    std::deque<int>& from = !q.keys.empty() ? q.keys : q.work_keys;
    if (from.empty()) return false;
    key = from.front();
    from.pop_front();
    return true;
}

bool keys_waiting(const KeyQueue& q) { return !q.keys.empty() || !q.work_keys.empty(); }

void clear_keys(KeyQueue& q) {
    q.keys.clear();
    q.work_keys.clear();
}

void begin_work_keys(KeyQueue& q) {
    q.in_work = true;
    q.work_keys.clear();
}

void end_work_keys(KeyQueue& q) {
    q.in_work = false;
    // Keys the work never took are discarded here.
    q.work_keys.clear();
}

int take_work_key(KeyQueue& q) {
    if (!q.in_work || q.work_keys.empty()) return -1;
    const int key = q.work_keys.front();
    q.work_keys.pop_front();
    return key;
}

}  // namespace plat
