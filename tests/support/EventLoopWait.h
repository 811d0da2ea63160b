#pragma once

#include <functional>

// Waits until done() holds or milliseconds passed, running this thread's event loop as the
// application does: calls that other threads make into this one are answered as they arrive,
// not between the pauses of a polling wait. True when done() held.
bool waitInEventLoop(const std::function<bool()>& done, int milliseconds);
