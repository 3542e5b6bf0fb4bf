// The task queue the automatic orders that are fired here (condition
// orders, the lists' quick actions) append to, and the runner's start and
// run: the order-script runner's, installed by the main window.
#pragma once
#include "autoorders/order_scripts.h"

#include <functional>

struct ScriptQueue {
    EArray<OrderScript>* tasks = nullptr;  // null: nothing can be queued
    std::function<void()> start;           // a run over a queue that was empty
    std::function<void()> run;             // drives a running queue on
};
ScriptQueue& AutoOrderQueue();
// Points the queue at a runner (null: none).
void UseOrderScriptRunner(OrderScriptRunner* runner);
// Appends a task; false when there is no queue or it cannot grow.
bool QueueScript(const OrderScript& task);
bool ScriptQueueEmpty();
