// The statement parsers: each cuts one day's settlement statement (GBK text)
// of its trading system's layout into the statement tables, adding to what
// earlier days of the range left there. Each parse starts with every section
// closed, so a statement that ends inside a section cannot pass its state on
// to the next day; lines of any length are read whole.
#pragma once
#include "statement_tables.h"

#include <istream>

// Layout 0: table rows framed by vertical bars.
void ParseFramedStatement(std::istream& in, StatementTables& tables);
// Layout 1: blank-separated rows that begin with a date.
void ParseDatedRowStatement(std::istream& in, StatementTables& tables);
// Any other layout: blank-separated columns under "客户帐单_" headings; a
// floating statement is handed over to ParseFloatingStatement whole.
void ParseLedgerStatement(std::istream& in, StatementTables& tables);
void ParseFloatingStatement(std::istream& in, StatementTables& tables);

// The parser of the trading system's kind, on the file at path; a file that
// cannot be opened adds nothing.
void ParseStatementFile(int tradeSystemKind, const char* path, StatementTables& tables);
