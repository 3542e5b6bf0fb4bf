/*
 * Keeps one shared queue that points into the installed runner's own task table, so queued tasks
 * reach it directly. The runner is not owned: install null or another one before it is destroyed.
 */
#include "autoorders/script_queue.h"

ScriptQueue& AutoOrderQueue()
{
    static ScriptQueue queue;
    return queue;
}

void UseOrderScriptRunner(OrderScriptRunner* runner)
{
    ScriptQueue& q = AutoOrderQueue();
    if (!runner) {
        q = ScriptQueue();
        return;
    }
    q.tasks = &runner->OrderScripts;
    q.start = [runner] { runner->StartOrderScripts(); };
    q.run = [runner] { runner->RunOrderScripts(); };
}

bool QueueScript(const OrderScript& task)
{
    EArray<OrderScript>* tasks = AutoOrderQueue().tasks;
    return tasks && tasks->Add(task) >= 0;
}

bool ScriptQueueEmpty()
{
    const EArray<OrderScript>* tasks = AutoOrderQueue().tasks;
    return !tasks || tasks->GetCount() == 0;
}
