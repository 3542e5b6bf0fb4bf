// Settlement statements of the ledger layout (other kinds), which hands floating statements on come from the
// trading library as text files: any bytes must parse into the statement
// tables without reading or writing past a field.
#include "autoorders/statement_parsers.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StatementTables tables;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ParseLedgerStatement(in, tables);
    // A second day over what the first left.
    std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
    ParseLedgerStatement(again, tables);
    return 0;
}
