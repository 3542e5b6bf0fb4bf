// The one table of quote-list columns (ids 0-87): each id's caption and how
// its numeric value comes from the market tables. The quote lists, the
// ranking view, the option board and the chart side panels all read it; the
// value of every visible cell is computed on every quote, so the computation
// allocates nothing and formats no text.
#pragma once
#include "marketdata/stkptr.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t COLUMN_COUNT = 88;
// Zero-padded GBK captions by column id.
extern const char ColumnCaptions[COLUMN_COUNT][16];

// 1 and the value in *value when the column has a number for the
// instrument; 0 when it has none. Column 31 copies the 4-byte quote time
// into the first four bytes of *value.
int32_t GetColumnValue(STKPTR stock, int32_t column, double* value);

struct STKINFO;
struct STKREAL;
struct BONDENTRY;
// The net basis of a bond against one bond-futures contract (code and
// conversion factor x 10^6), and its annualised form; 0 = none.
double CalcNetBasis(const STKINFO* bond, const STKREAL* quote, const BONDENTRY* record, const char* code,
                    int32_t factor);
double CalcNetBasisAnnualised(const STKINFO* bond, const STKREAL* quote, const BONDENTRY* record, const char* code,
                              int32_t factor);

// The option measures of columns 74-75 and 82-87, and the raw strike of
// column 81, as the option calculator answers them. The options subsystem
// installs its answers; until then the option columns have no value.
// Greeks: the pushed values of the option record that have no column.
enum class OptionGreek : int32_t { Gamma, Rho, Theta, Vega };
struct OptionMeasureLookup {
    bool (*measure)(int32_t column, const STKPTR& stock, double* out) = nullptr;
    int32_t (*strike)(const STKPTR& stock) = nullptr;
    // The option's terms: 76-78 packed dates (expiry, first and last
    // exercise), 79 exercise style (0-2), 80 exercise ratio.
    bool (*term)(int32_t column, const STKPTR& stock, int32_t* out) = nullptr;
    bool (*greek)(OptionGreek which, const STKPTR& stock, double* out) = nullptr;
    // The option's short name ("C2800"), empty when it has none.
    void (*shortName)(const STKPTR& stock, char* out, size_t size) = nullptr;
};
void SetOptionMeasureLookup(const OptionMeasureLookup& lookup);

// The term of an option column 76-80 for the instrument; false without one.
// Without an installed answer the expiry date still comes from the option
// data (loaded, or as the quote stream pushed it).
bool OptionTermOf(const STKPTR& stock, int32_t column, int32_t* out);
// The installed answers for the option values that have no column, and the
// short name; false and an empty name without them.
bool OptionGreekOf(const STKPTR& stock, OptionGreek which, double* out);
void OptionShortName(const STKPTR& stock, char* out, size_t size);
