// Column evaluation of a variable's expression over a range of bars.
#pragma once
#include "vm_index.h"

// Fills out[start..end) and returns true when the expression can be
// evaluated column by column with the same values as bar by bar; false
// (nothing written) otherwise.
bool ComputeColumn(CVmIndexExpression* e, IndexCalcContext* base, uint32_t start, uint32_t end, double* out);
// Before the variable at `position` is computed column by column: the
// recursive averages (EMA, SMA) of it and of the next few variables whose
// arguments are already computed run side by side in one loop over the
// bars, their divisions overlapping; their columns then serve those calls.
void PrefetchRecursions(CVmIndexVariable* variable, int32_t position, IndexCalcContext* base, uint32_t start,
                        uint32_t end);
// Columns shared between identical calls live for one evaluation pass over
// one series: the evaluator resets them before and after each pass.
void ResetFormulaColumnPass();
// Tests compare both ways of evaluating.
void SetFormulaColumnsEnabled(bool enabled);
