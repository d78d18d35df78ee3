#pragma once

namespace tovirel {

// Ends the process with code once the program has shut itself down: every
// window, worker and watch destroyed and their threads joined (but a worker
// the system holds, which the exit does not wait for). On Windows the
// process is ended there and then, without the runtime libraries' detach,
// which has nothing left to do by then (files, connections and the settings
// are closed and written): under Wine that detach (the C++ runtime's,
// waiting on a lock of the threads library) now and then never ended, with
// nothing but the main thread and the system's RPC thread left, mostly
// after the loader had been stopped while it waited on the server; and a
// worker left running would die in the middle of whatever it holds.
// Elsewhere it returns code, for main to return.
int endProcess(int code);

} // namespace tovirel
