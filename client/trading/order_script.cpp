/*
 * Holds the process-wide order queue and one replaceable runner; starting or driving a run calls
 * the installed function, and does nothing while none is set.
 */
#include "trading/order_script.h"

#include <utility>

namespace {
OrderScriptRunner& Runner()
{
    static OrderScriptRunner runner;
    return runner;
}
}  // namespace

EArray<OrderScript>& OrderScripts()
{
    static EArray<OrderScript> queue(32);
    return queue;
}

void StartOrderScripts()
{
    if (Runner().start) Runner().start();
}

void RunOrderScripts()
{
    if (Runner().run) Runner().run();
}

void InstallOrderScriptRunner(OrderScriptRunner runner) { Runner() = std::move(runner); }
