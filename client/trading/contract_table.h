// The tradeable contracts of the logged-in account: one record per
// instrument of the trading library's list that the market tables know,
// sorted by instrument handle, with the account's order defaults for its
// product; the product groups of the contract boxes; the account's short
// names for contracts and the quick-hand panel's shortcut keys.
#pragma once
#include "trading/trade_records.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TradeCodeIndex;

class ContractTable {
public:
    ContractTable() = default;
    ~ContractTable();
    ContractTable(const ContractTable&) = delete;
    ContractTable& operator=(const ContractTable&) = delete;

    CContractInfo* Items() { return items; }
    const CContractInfo* Items() const { return items; }
    int32_t Count() const { return count; }

    // Replaces the whole table by a copy of the records, sorted by instrument
    // handle (market, type, instrument index). False, and the old table and
    // its count kept, when the new block cannot be allocated.
    bool Replace(const CContractInfo* records, int32_t n);
    // Frees the table; the count becomes 0.
    void Clear();
    // Sorts by instrument handle and rebuilds the look-ups (after records
    // were changed in place).
    void Sort();

    // The first record in table order whose code equals code ignoring
    // letter case; null when none.
    CContractInfo* FindByCode(const char* code);
    // The first record in table order with that instrument handle.
    CContractInfo* FindByHandle(const StockHandle& stock);

private:
    void Reindex();
    CContractInfo* items = nullptr;
    int32_t count = 0;
    std::unordered_map<std::string, int32_t> byCode;
    std::unordered_map<uint32_t, int32_t> byHandle;
};

// The process-wide table.
extern ContractTable Contracts;

// The tradeable contract of a code, ignoring letter case (null when none).
CContractInfo* FindContractInfo(const char* code);
// The key of a contract's per-product settings: the whole code when it is
// longer than 6 characters, else its leading letters (cu1405 -> cu). The text
// lives in one buffer that the next call overwrites.
const char* ContractProductKey(const CContractInfo* contract);
// The product group label of a contract into out (zero-filled first):
// "其它" for a code of more than 12 characters, else the letters, a blank
// (two after a single letter) and the instrument's name up to its first
// blank or digit. Null, with only the letters in out, when the handle has no
// instrument record.
const char* ProductGroupLabel(const CContractInfo* contract, char out[32]);

// The contract record of one instrument of the library's list, with the
// order defaults of the account's settings file (path; "" reads defaults).
// False when no contract-mapping market knows the code. A pass over the
// whole list hands in its code index: without one every code walks every
// instrument of the mapping markets.
bool MakeContractRecord(const CVemoInstrumentField& instrument, const std::string& accountSettings,
                        CContractInfo& out, TradeCodeIndex* codes = nullptr);
// Rebuilds the product groups (ProductGroups) from the table: neighbouring
// contracts with the same label form one group.
void RebuildProductGroups();
// The handle the contract-mapping markets give a code now; keep when no
// market knows it.
StockHandle RemappedHandle(const char* code, const StockHandle& keep, TradeCodeIndex* codes = nullptr);
// Maps the handles of the table's contracts and of the positions again
// (after a market's instrument table was reloaded) and re-sorts the table.
void RemapContractHandles();

// The account's files (user folder\<account>\...), "" for an account that is
// no plain folder name.
std::string AccountFile(const char* account, const char* name);

// Short names ([ShortCut] sc1, sc2, ... of the account's Consign.ini).
void LoadShortContractNames(const char* account);
void SaveShortContractNames(const char* account);

// The quick-hand panel's shortcut keys (OptionShortcut.dat). Loading empties
// the array first, then reads the file, or writes the default set when
// there is none.
void LoadOptionShortcuts(const char* account);
// Writes every record; false when the file cannot be created.
bool SaveOptionShortcuts(const char* account);
// The first record with the key gives its action and number; both 0 when
// there is none. Either output may be null.
void GetOptionShortcut(uint8_t key, char* action, int32_t* number);
// Changes the first record with the key, or appends one, then saves.
bool SetOptionShortcut(const char* account, uint8_t key, char action, int32_t number);
// The default set (slots 0-8).
extern const OptionShortcut kDefaultOptionShortcuts[9];
