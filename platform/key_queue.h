// The keys a window or a page has taken in and the program has not read yet:
// those typed ahead, and apart from them those typed during cuttable work
// (platform/work.h), which the work takes through work_key.
#pragma once

#include <cstddef>
#include <deque>

namespace plat {

struct KeyQueue {
    std::deque<int> keys;
    bool in_work = false;
    std::deque<int> work_keys;
};

// Typed-ahead keys beyond this many are dropped, as a keyboard buffer would.
constexpr std::size_t kMaxQueuedKeys = 1024;

void queue_key(KeyQueue& q, int key);
// The next key for a read: typed-ahead keys first, then those of the work.
bool take_key(KeyQueue& q, int& key);
bool keys_waiting(const KeyQueue& q);
void clear_keys(KeyQueue& q);
void begin_work_keys(KeyQueue& q);
void end_work_keys(KeyQueue& q);
// The next key typed during the work, -1 when none.
int take_work_key(KeyQueue& q);

}  // namespace plat
