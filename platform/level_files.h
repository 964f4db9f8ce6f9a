// A program's two level files, held for a whole run of levels. Two kinds of
// pair share it: a level streamed from the first file into the second and
// then made the first as well ("oldjulia"/"newjulia"), and two files written
// side by side in one scan ("screen0" and its blue copy "screen1"). Either
// way the pair is locked ("<first>.lock") from the first level to the last,
// so a second instance in the directory never reads, replaces or removes
// what the first one writes, and what a killed run left behind is removed
// (a pair left between the replacements of its two files set right first)
// under the lock before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/record_stream.h"
#include "platform/work.h"

namespace plat {

struct LevelFiles {
    std::string first, second;
    std::size_t record_size = 1;
    FileLock lock;
    bool held = false;  // false: another process has the pair, nothing may be written
    int level = 0;      // shown in the window title while a level is built
};

// Takes the pair's lock, settles a pair change a kill left half done (both
// files at one level again) and removes leftover temporaries of both files.
// When another process holds it, returns false at once, touching nothing.
bool level_files_take(LevelFiles& f, const std::string& first, const std::string& second, std::size_t record_size);
// "the level files are in use by another program" (busy_text): the one line
// a program shows when level_files_take says no.
extern const StoreSubject kLevelFilesSubject;
std::string level_files_busy_text();

// The next level of a streamed pair: every record of the first file in order
// goes to step, the records it puts become the second file, and then the
// first too. Until the level is complete the first file keeps the previous
// level whole (a failure, a kill, an exception out of step or out of
// compute_tick); no temporary stays behind, and both files hold the same
// level after any failure (after a kill, once the next level_files_take has
// settled them).
void level_files_step(LevelFiles& f, LevelStepFn step, void* context);
// A level of a streamed pair that the caller writes (the first level of a
// run): the records put into the writer become both files at the commit,
// with the same guarantees as a step.
RecordWriter level_files_begin(const LevelFiles& f);
void level_files_commit(const LevelFiles& f, RecordWriter& level);
// The same with the records handed over in batches of up to `batch`, where
// they lie in the reader's buffer, for steps that spread a batch over the
// processor's cores (parallel_parts).
using LevelBatchFn = void (*)(void* context, const uint8_t* records, std::size_t count, RecordWriter& out);
void level_files_step_batches(LevelFiles& f, std::size_t batch, LevelBatchFn step, void* context);

// Runs part(context, begin, end) over pieces of [0, count) on the
// processor's cores, at least min_piece items a piece, and returns when all
// are done; a small count runs on this thread alone. part must write nothing
// but its own piece of the data (no screen, no files, no compute_tick); an
// exception out of a piece is rethrown here once all pieces have ended.
using PartFn = void (*)(void* context, std::size_t begin, std::size_t end);
void parallel_parts(std::size_t count, std::size_t min_piece, PartFn part, void* context);

// A side-by-side pair: both writers are committed together, so that after any
// failure both files hold the same level (after a kill, once the next
// level_files_take has settled them), or the next level_files_check reports
// the mismatch. second may be an unused writer (only the first file
// is written then).
void level_files_commit_both(const LevelFiles& f, RecordWriter& first, RecordWriter& second);
// Whether the side-by-side files hold the same number of records; the file
// error "... hold different levels" when they do not.
void level_files_check(const LevelFiles& f);

// The window title while a level is built ("level 5, files 2 x 12.0 MB"),
// from the bytes the level has so far; title_work("") when it is done.
void level_files_show(const LevelFiles& f, int files, uint64_t bytes);

// A run of levels: step() builds the next level as cuttable work (its files
// through the pair), then shown() shows it and asks for the one after, until
// shown() says no or Esc cuts a level. level counts the levels that stand: it
// is one more while a level is built (files.level, for the title) and steps
// back when the level is cut. False when the run ended with a cut level.
template <typename Level, typename Step, typename Shown>
bool level_run(LevelFiles& f, Level& level, Step&& step, Shown&& shown) {
    for (;;) {
        ++level;
        f.level = static_cast<int>(level);
        if (!run_cuttable(step)) {
            --level;
            return false;
        }
        if (!shown()) return true;
    }
}

}  // namespace plat
