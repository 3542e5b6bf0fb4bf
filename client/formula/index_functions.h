// The table of the formula language's built-in functions, its lookups, the
// calling helpers every built-in uses, and the per-call-site state that the
// series functions keep between bars (nodes from three buffer pools).
#pragma once
#include "vm_index.h"

#include <cmath>
#include <cstdint>

class EBufferPool;

// Flags of an entry.
constexpr uint32_t FUNC_LOOKS_AHEAD = 1;
constexpr uint32_t FUNC_WHOLE_SERIES = 2;

struct IndexFunctionEntry {
    char name[16];
    uint32_t flags;
    int32_t minArgs;
    int32_t maxArgs;
    IndexFunctionRoutine function;
    uint8_t category;
    char help[1024];
};

int32_t GetIndexFunctionCount();
bool GetIndexFunctionEntry(int32_t index, IndexFunctionEntry* entry);
bool FindIndexFunctionEntry(const char* name, IndexFunctionEntry* entry);
bool FindIndexFunctionEntryN(const char* text, int32_t length, IndexFunctionEntry* entry);
IndexFunctionRoutine FindIndexFunction(const char* name);
IndexFunctionRoutine FindIndexFunctionN(const char* text, int32_t length);
// The entry itself (no copy), or null; for the compiler's hot path.
const IndexFunctionEntry* LookupIndexFunction(const char* text, int32_t length);
// Category name shown by the function picker (0 "全部").
const char* IndexFunctionCategoryName(int32_t category);

// ---- Calling helpers -------------------------------------------------------

// The k-th argument (0 first) of a call, or null.
inline CVmIndexFunctionParam* FormulaArg(CVmIndexFunctionParam* first, int k)
{
    while (first && k-- > 0) first = first->next;
    return first;
}
// The argument's value at the context's current bar.
inline double ArgValue(CVmIndexFunctionParam* arg, IndexCalcContext* c) { return arg ? arg->Evaluate(c) : 0.0; }
// The argument's value at bar j, through a copy of the context.
double ArgValueAt(CVmIndexFunctionParam* arg, const IndexCalcContext* c, uint32_t bar);
// Truncation toward zero of a double to a 32-bit integer, with NaN, infinite
// and out-of-range values clamped through a 64-bit range check first (the
// bare conversion is undefined for them).
int32_t FormulaTrunc(double v);
uint32_t FormulaTruncUnsigned(double v);
// "Rounded": add 0.5, then truncate toward zero.
inline int32_t FormulaRound(double v) { return FormulaTrunc(v + 0.5); }
// A comparison operator (OP_LT .. OP_NE) as 1 or 0. With a NaN operand ">",
// ">=" and "=" give 1, "<", "<=" and "<>" give 0. The one rule for both
// evaluators, bar by bar and column by column.
inline double FormulaCompare(uint8_t op, double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return op == OP_GT || op == OP_GE || op == OP_EQ ? 1.0 : 0.0;
    switch (op) {
    case OP_LT: return a < b ? 1.0 : 0.0;
    case OP_GT: return a > b ? 1.0 : 0.0;
    case OP_LE: return a <= b ? 1.0 : 0.0;
    case OP_GE: return a >= b ? 1.0 : 0.0;
    case OP_EQ: return a == b ? 1.0 : 0.0;
    case OP_NE: return a != b ? 1.0 : 0.0;
    default: return 0.0;
    }
}

// ---- Buffer pools and state nodes -----------------------------------------

// The header every state node starts with.
struct FormulaStateHeader {
    int32_t passSerial;
    FormulaStateHeader* next;
    const void* site;  // the call's first argument object
    uint32_t lastBar;
    uint32_t ringStart;
};

constexpr uint32_t WINDOW_RING = 1024;
constexpr uint32_t WIDE_WINDOW_RING = 8192;
constexpr uint32_t CROSS_RING = 512;

// The nodes of the ring functions. Pool buffer sizes follow these records,
// so they hold on any pointer width.
struct WindowStateNode {
    FormulaStateHeader h;
    double running;   // running sum, weighted sum or extreme
    uint32_t length;  // window length n the values were stored for (0: whole history)
    uint32_t stored;  // values in the ring
    double ring[WINDOW_RING];
};
struct WideStateNode {
    FormulaStateHeader h;
    uint32_t length;
    uint32_t stored;
    double ring[WIDE_WINDOW_RING];
};
struct CrossStateNode {
    FormulaStateHeader h;
    uint32_t stored;
    double a[CROSS_RING];
    double b[CROSS_RING];
};
constexpr uint32_t MaxOf(uint32_t a, uint32_t b) { return a > b ? a : b; }
constexpr uint32_t WINDOW_POOL_BUFFER = MaxOf(sizeof(WindowStateNode), sizeof(CrossStateNode));
constexpr uint32_t WIDE_WINDOW_POOL_BUFFER = sizeof(WideStateNode);
struct SarStateNode {
    FormulaStateHeader h;
    int32_t state;
    double extreme;
    double factor;
    double last;
};
struct ValueStateNode {
    FormulaStateHeader h;
    double last;
};
struct ZigPoint {
    uint32_t bar;
    int32_t price;
};
struct ZigStateNode {
    FormulaStateHeader h;
    uint32_t pointCount;
    ZigPoint* points;  // MemAlloc
};
struct BitmapStateNode {
    FormulaStateHeader h;
    uint8_t* bits;  // MemAlloc
};
constexpr uint32_t STATE_POOL_BUFFER =
    MaxOf(MaxOf(sizeof(SarStateNode), sizeof(ValueStateNode)), MaxOf(sizeof(ZigStateNode), sizeof(BitmapStateNode)));

void InitFormulaBufferPools();
void FreeFormulaBufferPools();
EBufferPool* FormulaWindowPool();
EBufferPool* FormulaWideWindowPool();
EBufferPool* FormulaStatePool();

// One process-wide list of nodes of one stateful function.
class FormulaStateList {
public:
    using ReleaseHook = void (*)(FormulaStateHeader* node);
    FormulaStateList(EBufferPool* (*pool)(), ReleaseHook release = nullptr) : poolOf(pool), release(release) {}

    // Drops every node when the first one belongs to another pass.
    void Flush(int32_t passSerial);
    FormulaStateHeader* Find(const void* site) const;
    // A fresh node (not linked) or null when the pool has none.
    FormulaStateHeader* Take();
    void Append(FormulaStateHeader* node);
    void Remove(FormulaStateHeader* node);  // unlinks and frees
    void FreeNode(FormulaStateHeader* node);
    void Clear();
    int32_t Count() const;
    FormulaStateHeader* Head() const { return head; }

private:
    EBufferPool* (*poolOf)();
    ReleaseHook release;
    FormulaStateHeader* head = nullptr;
    FormulaStateHeader* tail = nullptr;
};

// The state lists of the stateful functions, for tests: the number of live
// nodes of the list that MA (and SUM, COUNT, ...) use.
int32_t FormulaStateNodeCount(const char* functionName);
// Shows the evaluation's out-of-memory message at bar 0 only.
void FormulaOutOfMemoryAtBar(const IndexCalcContext* c);
