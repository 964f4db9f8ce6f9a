// Taking a store's lock on behalf of the user, and saying in one line, in the
// program's own words for the store, that another program has it.
#pragma once

#include <string>

#include "kit/kit.h"
#include "platform/files.h"

namespace kit {

// "<busy_text>; press any key", then a key is awaited. On a picture it stands
// on the prompt line (cell 1 of line 2, the strip cleared before and after)
// in colour (negative: the current drawing colour); on the console on a line
// of its own.
void say_busy(Kit& k, const plat::StoreSubject& subject, int colour = -1);
// The console form alone, for a caller that is always on the console.
void say_busy_on_console(const plat::StoreSubject& subject);

// Takes the lock of the store name (plat::store_lock: a short change of
// another instance is waited for with the window live); when another program
// keeps it, says so with say_busy and the lock is busy.
plat::FileLock take_store_lock(Kit& k, const std::string& name, const plat::StoreSubject& subject,
                               int colour = -1);

}  // namespace kit
