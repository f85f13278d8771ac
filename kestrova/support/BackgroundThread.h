#pragma once
// A thread that lives as long as the program and runs the tasks given to it, one after another.
// A task given to it starts on the other core within microseconds; a thread made for the task
// is first placed on its maker's core and waits there until the maker pauses, which on two cores
// costs a save of a large table its second thread.

#include <functional>

namespace kestrova {

// Queues `task` for the background thread. False when no thread can be had: the task is then
// not run, and the caller does the work itself.
bool runInBackground(std::function<void()> task);

}  // namespace kestrova
