// The DES block cipher (FIPS 46-3 tables) with a selectable bit form. The
// standard form is plain DES, as every other implementation computes it; the
// enciphered file form of this system departs from it in three fixed ways
// that its files depend on (see DesForm::File).
#pragma once
#include <cstdint>

struct DesForm {
    // Bytes are taken and packed least significant bit first (bit 1 of the
    // standard's numbering is the low bit of the first byte), for key and data.
    bool lsbFirstBytes;
    // Each S-box value is written least significant bit first.
    bool lsbFirstSbox;
    // The halves are exchanged after round 16 (as the standard does).
    bool swapAfterLastRound;

    static constexpr DesForm Standard() { return {false, false, true}; }
    static constexpr DesForm File() { return {true, true, false}; }
};

// 16 subkeys of 48 bits, each in the low bits of its word.
struct DesKeySchedule {
    uint64_t subkey[16];
};

void DesMakeSchedule(const uint8_t key[8], DesForm form, DesKeySchedule* out);
// One 8-byte block; out may equal in.
void DesCryptBlock(const uint8_t in[8], uint8_t out[8], const DesKeySchedule& schedule, DesForm form, bool encipher);

// The standard's tables, 1-based bit numbers, most significant bit first.
namespace des_tables {
extern const uint8_t kIP[64];
extern const uint8_t kFP[64];
extern const uint8_t kE[48];
extern const uint8_t kP[32];
extern const uint8_t kPC1[56];
extern const uint8_t kPC2[48];
extern const uint8_t kShifts[16];
extern const uint8_t kS[8][64];  // row * 16 + column
}  // namespace des_tables
