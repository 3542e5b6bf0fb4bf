// CDesEnc: whole files enciphered under a key text, single DES for a key
// text of up to 8 characters and two-key triple DES (encipher, decipher,
// encipher) for a longer one, block by block (electronic codebook).
//
// File form (little-endian):
//   0  u32 form version, 1
//   4  u32 length of the plain file
//   8  the 16-byte key field, enciphered under itself as two blocks
//   24 the plain data enciphered, its length rounded up to a multiple of 8
// The key field lets a reader check that the file was written under its key.
#pragma once
#include "des_core.h"

#include <cstdint>

class CDesEnc {
public:
    // Key text of 1 to 16 characters; longer texts keep their first 16. The
    // form is that of the enciphered files unless told otherwise.
    explicit CDesEnc(const char* keyText, DesForm form = DesForm::File());
    virtual ~CDesEnc();

    // True when the whole target was written. The target is replaced only on
    // success; on failure an existing target is left as it was.
    bool EncryptFile(const char* sourcePath, const char* targetPath);
    // True when the header matched this key and the whole plain file was
    // restored. On failure (wrong key, foreign file, short body) an existing
    // target is left as it was and no new one is created.
    bool DecryptFile(const char* sourcePath, const char* targetPath);

    // length is a multiple of 8 (a shorter tail is left alone); out may
    // equal in.
    void EncryptBuffer(uint8_t* out, const uint8_t* in, uint32_t length) const;
    void DecryptBuffer(uint8_t* out, const uint8_t* in, uint32_t length) const;

    bool IsTriple() const { return triple != 0; }

    static constexpr uint32_t kChunk = 10240;
    static constexpr uint32_t kHeaderSize = 24;

private:
    void SetKey(const char* keyText);
    void CryptBlock(const uint8_t in[8], uint8_t out[8], const DesKeySchedule& schedule, bool encipher) const;

    DesForm form;
    int32_t triple = 0;
    uint8_t key[16] = {};
    DesKeySchedule first{};
    DesKeySchedule second{};
};
