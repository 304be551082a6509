#include "cli/StopSignals.h"

#include <csignal>

namespace cli {
namespace {

std::atomic<bool> g_stopRequested{false};

void requestStop(int)
{
    g_stopRequested.store(true);
}

} // namespace

const std::atomic<bool>& stopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // The handler runs once for each signal; the next one has its default
    // effect.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
    return g_stopRequested;
}

} // namespace cli
