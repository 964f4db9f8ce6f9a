// Long work the user may cut short. A level construction runs inside a
// cuttable scope; the polls of the work (every compute_tick, every work_pause)
// look at the keys typed meanwhile: Esc throws WorkCut, which unwinds to the
// caller of run_cuttable (uncommitted record writers remove their temporaries,
// so a level file keeps the previous level whole); any other key is taken by
// the work and never answers the question after it.
#pragma once

namespace plat {

// Thrown by a poll of cuttable work when the user pressed Esc.
struct WorkCut {};

// Marks the dynamic extent of cuttable work. Keys typed before it began stay
// queued for whatever reads keys next; keys typed while it runs belong to it,
// and those it did not read are dropped when it ends.
struct WorkScope {
    WorkScope();
    ~WorkScope();
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
};

// Runs work() as cuttable work: true when it ran to its end, false when the
// user cut it with Esc.
template <typename Work>
bool run_cuttable(Work&& work) {
    try {
        const WorkScope scope;
        work();
    } catch (const WorkCut&) {
        return false;
    }
    return true;
}

// The work's result is in place (its files committed): from here to the end
// of the work Esc no longer cuts it and is taken like any other key.
void work_committed();
// A key read while the work waits for one (read_key): Esc cuts the work,
// any other key is returned.
int work_read_key();
// One poll of the work for keys typed meanwhile (compute_tick calls it);
// outside cuttable work it does nothing.
void work_poll();
// Whether a key other than Esc was typed during the current work so far.
bool work_key_typed();
// A pause of the work of up to ms milliseconds that a key typed meanwhile ends
// at once; then one poll. True when a key other than Esc has been typed during
// the work (now or before); Esc throws WorkCut.
bool work_pause(int ms);

}  // namespace plat
