// The DES core against independent DES (published vectors, OpenSSL's legacy
// provider), the bit form of the enciphered files, and the file form itself.
#include "foundation/des_core.h"
#include "foundation/file_cipher.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Takes two digits at a time, so "0E32" gives the bytes 14 and 50. An odd last digit is dropped,
// because the loop needs i + 1 inside the text, and a pair with no hex digit makes std::stoi
// throw.
std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that a byte of 0x80 or more shifts to an index from 8 to
    // 15. With a signed char, 0xAB would shift to a negative index. The upper-case digits match
    // the spelling of the vector table, so the texts compare directly.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The pointer goes into the string's own storage. It holds while the string lives and is not
// resized, so a temporary may be passed only within one full expression.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string RandomBytes(std::mt19937& rng, size_t n)
{
    std::string s(n, '\0');
    // The generators are seeded with constants by the tests, so the same keys and data come up on
    // each run and a failure can be repeated.
    for (char& c : s) c = char(rng() & 0xFF);
    return s;
}

// ECB under OpenSSL's own DES (the legacy provider), no padding.
std::string Openssl(const TempTree& tree, const char* cipher, const std::string& key, const std::string& data)
{
    std::string in = tree.Path("data/openssl.in"), out = tree.Path("data/openssl.out");
    WriteBytes(in, data);
    // The name is shared by all calls in one tree. Without the removal, a failed run would leave
    // the previous call's bytes to be read as this call's answer.
    fs::remove(out);
    // With -nopad the output is as long as the input, so the data must be whole blocks of 8.
    // Naming a provider turns off the automatic load of the default one, hence both are named.
    std::string cmd = std::string("openssl enc -") + cipher + " -provider legacy -provider default -nopad -K " +
                      ToHex(key) + " -in '" + in + "' -out '" + out + "' 2>&1";
    int rc = std::system(cmd.c_str());
    // A failure is recorded but does not stop here, since the function returns a value. The
    // command text in the message lets the call be repeated by hand.
    EXPECT_EQ(rc, 0) << cmd;
    return ReadBytes(out);
}

// Makes one key schedule and runs each 8-byte block through it on its own, in either direction.
// The data size must be a multiple of 8: with 12 bytes, the second call would start at offset 8
// and run 4 bytes past the end of both strings.
std::string CoreEcb(const std::string& key, const std::string& data, DesForm form, bool encipher)
{
    DesKeySchedule ks;
    DesMakeSchedule(U8(key), form, &ks);
    std::string out(data.size(), '\0');
    for (size_t i = 0; i < data.size(); i += 8)
        DesCryptBlock(U8(data) + i, reinterpret_cast<uint8_t*>(out.data()) + i, ks, form, encipher);
    return out;
}

// A second, deliberately plain encipherment written bit by bit from the
// standard's description, with the file form's three departures as switches.
// It is checked against OpenSSL in the standard form below, and then tells
// whether the core's departures are the ones described.
std::string ReferenceEncipher(const std::string& key8, const std::string& block8, DesForm form)
{
    using namespace des_tables;
    // Spreads bytes into one int per bit. The byte 0x01 becomes 0,0,0,0,0,0,0,1 in the standard
    // order and 1,0,0,0,0,0,0,0 with lsbFirstBytes. Key and block both pass through here, so the
    // switch acts on both.
    auto bitsOf = [&](const std::string& bytes) {
        std::vector<int> bits;
        for (unsigned char c : bytes)
            for (int j = 0; j < 8; ++j) bits.push_back(form.lsbFirstBytes ? (c >> j) & 1 : (c >> (7 - j)) & 1);
        return bits;
    };
    // The tables number the bits from 1, hence the - 1. The output has n bits whatever the input
    // length, so the same code selects (64 to 56 bits) and expands (32 to 48 bits).
    auto permute = [](const std::vector<int>& in, const uint8_t* table, int n) {
        std::vector<int> out(n);
        for (int k = 0; k < n; ++k) out[k] = in[table[k] - 1];
        return out;
    };
    // 56 of the 64 key bits survive this selection and the parity bits drop out. The two halves of
    // 28 are rotated separately, so they must not be joined before the rotation.
    std::vector<int> cd = permute(bitsOf(key8), kPC1, 56);
    std::vector<int> c(cd.begin(), cd.begin() + 28), d(cd.begin() + 28, cd.end());
    std::vector<std::vector<int>> subkeys;
    for (int round = 0; round < 16; ++round) {
        // The rotations add up: c and d carry over from round to round, and each subkey is picked
        // from the state reached so far.
        for (int s = 0; s < kShifts[round]; ++s) {
            std::rotate(c.begin(), c.begin() + 1, c.end());
            std::rotate(d.begin(), d.begin() + 1, d.end());
        }
        std::vector<int> joined(c);
        joined.insert(joined.end(), d.begin(), d.end());
        subkeys.push_back(permute(joined, kPC2, 48));
    }
    std::vector<int> x = permute(bitsOf(block8), kIP, 64);
    std::vector<int> l(x.begin(), x.begin() + 32), r(x.begin() + 32, x.end());
    for (int round = 0; round < 16; ++round) {
        // The right half grows to 48 bits to meet the 48-bit subkey; s then collects 4 bits from
        // each of the 8 boxes, which is 32 again.
        std::vector<int> e = permute(r, kE, 48), s;
        for (int i = 0; i < 48; ++i) e[i] ^= subkeys[round][i];
        for (int box = 0; box < 8; ++box) {
            const int* b = &e[6 * box];
            // The two outer bits choose the row and the four inner bits the column. For
            // 1,0,1,1,0,1 the row is 2 + 1 = 3 and the column is 4 + 2 = 6, so the entry is 3 * 16
            // + 6 = 54.
            int v = kS[box][(2 * b[0] + b[5]) * 16 + 8 * b[1] + 4 * b[2] + 2 * b[3] + b[4]];
            // A box value of 1 is appended as 0,0,0,1, or as 1,0,0,0 with lsbFirstSbox. The order
            // matters because kP then moves the single bits.
            for (int j = 0; j < 4; ++j) s.push_back(form.lsbFirstSbox ? (v >> j) & 1 : (v >> (3 - j)) & 1);
        }
        std::vector<int> f = permute(s, kP, 32);
        for (int i = 0; i < 32; ++i) f[i] ^= l[i];
        // The old right half must move to l before r is overwritten, else both halves would hold
        // the new value.
        l = r;
        r = f;
    }
    // The loop has already exchanged the halves in round 16. Putting r first undoes that exchange,
    // which is what lets the same network decipher with the subkeys in reverse. pre is a copy, so
    // appending to it leaves l and r alone.
    std::vector<int> pre = form.swapAfterLastRound ? r : l;
    const std::vector<int>& second = form.swapAfterLastRound ? l : r;
    pre.insert(pre.end(), second.begin(), second.end());
    std::vector<int> y = permute(pre, kFP, 64);
    std::string out(8, '\0');
    // Packs the bits with the same order that bitsOf read them in: bit j of a byte sets 1 << j
    // with lsbFirstBytes and 0x80 >> j without.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            if (y[8 * i + j]) out[i] = char(out[i] | (form.lsbFirstBytes ? 1 << j : 0x80 >> j));
    return out;
}

}  // namespace

TEST(DesCore, PublishedVectors)
{
    // FIPS 46 worked example and NBS/NIST known-answer entries.
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const Case& c : cases) {
        std::string key = FromHex(c.key), plain = FromHex(c.plain);
        std::string got = CoreEcb(key, plain, DesForm::Standard(), true);
        EXPECT_EQ(ToHex(got), c.cipher) << c.key << " " << c.plain;
        // Deciphers the core's own output, not the table's, so the way back is checked even for a
        // vector whose encipherment fails.
        EXPECT_EQ(ToHex(CoreEcb(key, got, DesForm::Standard(), false)), c.plain);
    }
}

TEST(DesCore, StandardFormAgreesWithOpenssl)
{
    TempTree tree;
    std::mt19937 rng(46);
    for (int k = 0; k < 8; ++k) {
        // 64 blocks for each of 8 keys, with one run of the program per key. Whole blocks are
        // needed both by -nopad and by CoreEcb.
        std::string key = RandomBytes(rng, 8), data = RandomBytes(rng, 8 * 64);
        std::string expected = Openssl(tree, "des-ecb", key, data);
        // Stops the test if the program could not run or wrote a short file; the comparisons below
        // would otherwise decipher and cut a text of the wrong length.
        ASSERT_EQ(expected.size(), data.size());
        EXPECT_EQ(ToHex(CoreEcb(key, data, DesForm::Standard(), true)), ToHex(expected)) << ToHex(key);
        EXPECT_EQ(CoreEcb(key, expected, DesForm::Standard(), false), data);
        // The reference below is checked against OpenSSL the same way.
        EXPECT_EQ(ToHex(ReferenceEncipher(key, data.substr(0, 8), DesForm::Standard())), ToHex(expected.substr(0, 8)));
    }
    // Two-key triple DES (encipher, decipher, encipher) of the cipher object.
    for (int k = 0; k < 4; ++k) {
        // 16 key bytes are two DES keys; the first serves for both encipher steps and the second
        // for the decipher step between them.
        std::string key = RandomBytes(rng, 16), data = RandomBytes(rng, 8 * 32);
        for (char& ch : key)
            if (!ch) ch = 1;  // a key text ends at its first zero byte
        // The constructor takes the key as zero-terminated text. With the zero bytes replaced
        // above all 16 characters count, which the check on IsTriple confirms before anything is
        // compared.
        CDesEnc des(key.c_str(), DesForm::Standard());
        ASSERT_TRUE(des.IsTriple());
        std::string got(data.size(), '\0');
        // Source and target are separate buffers here, while the round trip over the key lengths
        // below works in place; both uses have to hold.
        des.EncryptBuffer(reinterpret_cast<uint8_t*>(got.data()), U8(data), uint32_t(data.size()));
        EXPECT_EQ(ToHex(got), ToHex(Openssl(tree, "des-ede-ecb", key, data)));
        std::string back(data.size(), '\0');
        des.DecryptBuffer(reinterpret_cast<uint8_t*>(back.data()), U8(got), uint32_t(got.size()));
        EXPECT_EQ(back, data);
    }
}

TEST(DesCore, ByteBitOrderIsStandardDesOnReversedBytes)
{
    // The file form's bit order alone: reversing the bits of every byte of
    // key, input and output turns it into plain DES, checked by OpenSSL.
    TempTree tree;
    // Takes its text by value, so key and data stay as they are for the core's own call. Bit j
    // moves to place 7 - j: 0x01 becomes 0x80 and 0x03 becomes 0xC0.
    auto reverse = [](std::string s) {
        for (char& c : s) {
            unsigned char b = c, r = 0;
            for (int j = 0; j < 8; ++j) r = (unsigned char)(r | ((b >> j) & 1) << (7 - j));
            c = char(r);
        }
        return s;
    };
    std::mt19937 rng(1977);
    std::string key = RandomBytes(rng, 8), data = RandomBytes(rng, 8 * 16);
    DesForm bitOrderOnly{true, false, true};
    // Reversing twice gives the starting byte back, so the reversal around OpenSSL's output
    // returns it to the bit order the core writes.
    EXPECT_EQ(ToHex(CoreEcb(key, data, bitOrderOnly, true)), ToHex(reverse(Openssl(tree, "des-ecb", reverse(key), reverse(data)))));
}

TEST(DesCore, EveryFormAgreesWithTheReferenceAndRoundTrips)
{
    std::mt19937 rng(7);
    // Counting from 0 to 7 runs through each combination of the three switches. 5, for example,
    // gives {true, false, true}, the form of the previous test. The number in the message tells
    // which combination failed.
    for (int bits = 0; bits < 8; ++bits) {
        DesForm form{bool(bits & 1), bool(bits & 2), bool(bits & 4)};
        for (int n = 0; n < 24; ++n) {
            std::string key = RandomBytes(rng, 8), block = RandomBytes(rng, 8);
            std::string got = CoreEcb(key, block, form, true);
            ASSERT_EQ(ToHex(got), ToHex(ReferenceEncipher(key, block, form))) << "form " << bits;
            ASSERT_EQ(CoreEcb(key, got, form, false), block) << "form " << bits;
        }
    }
    // The file form differs from plain DES.
    std::string key = "ABCDEFGH", block = "12345678";
    EXPECT_NE(CoreEcb(key, block, DesForm::File(), true), CoreEcb(key, block, DesForm::Standard(), true));
}

TEST(DesCore, BufferRoundTripsForEveryKeyLength)
{
    std::mt19937 rng(3);
    const std::string text = "0123456789abcdefGHIJ";
    for (size_t len = 1; len <= 16; ++len) {
        // No form is given, so this runs the constructor's default. Keys of 1 to 8 characters give
        // single DES and 9 to 16 triple; short keys must work without being filled up by the
        // caller.
        CDesEnc des(text.substr(0, len).c_str());
        EXPECT_EQ(des.IsTriple(), len > 8);
        // Whole blocks only, from none at all to 1280. Zero has to be accepted and leave the empty
        // buffer alone.
        for (uint32_t n : {0u, 8u, 16u, 80u, 10240u}) {
            std::string data = RandomBytes(rng, n), buf = data;
            auto* p = reinterpret_cast<uint8_t*>(buf.data());
            des.EncryptBuffer(p, p, n);  // in place
            // An empty buffer equals itself, so a change can be asked for only when there are
            // bytes.
            if (n) {
                EXPECT_NE(buf, data);
            }
            des.DecryptBuffer(p, p, n);
            EXPECT_EQ(buf, data) << len << " " << n;
        }
    }
}

// ---------------------------------------------------------------- file form

namespace {

// The paths are built from tree by their default initializers, which run in the order of
// declaration, so tree has to stay the first member. Each object has its own tree, which is why a
// test can hold two of them side by side.
struct CipherFiles {
    TempTree tree;
    std::string plain = tree.Path("data/plain.bin");
    std::string enc = tree.Path("data/plain.enc");
    std::string out = tree.Path("data/plain.out");

    // Files left in data/ other than the given ones (no temporary leftovers).
    int OtherFiles(std::initializer_list<std::string> known) const
    {
        int n = 0;
        // The iterator joins the folder's path with each name, so an entry equals a known text
        // only if that was made by Path of this same tree.
        for (const auto& e : fs::directory_iterator(tree.Path("data"))) {
            bool listed = false;
            for (const auto& k : known) listed = listed || e.path() == k;
            n += !listed;
        }
        return n;
    }
};

// Reads four bytes with the lowest first: 00 28 00 00 is 0x2800, or 10240. The uint8_t step keeps
// a byte of 0x80 or more from spreading its sign over the upper bits. The text must have at least
// at + 4 bytes.
uint32_t U32At(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace

TEST(FileCipher, EmptySourceGivesHeaderOnly)
{
    CipherFiles f;
    WriteBytes(f.plain, "");
    CDesEnc des("K3y-of-16-chars!");
    ASSERT_TRUE(des.EncryptFile(f.plain.c_str(), f.enc.c_str()));
    std::string enc = ReadBytes(f.enc);
    // The header is 4 bytes of version, 4 of plain length and 16 of key field, so the body starts
    // at 24. The size is asserted first because the reads below would otherwise run past a short
    // file.
    ASSERT_EQ(enc.size(), 24u);
    EXPECT_EQ(U32At(enc, 0), 1u);
    EXPECT_EQ(U32At(enc, 4), 0u);
    // The key field is the key text enciphered under itself.
    uint8_t field[16];
    des.DecryptBuffer(field, U8(enc) + 8, 16);
    // The 16 bytes have no terminating zero, so the length is given.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 16), "K3y-of-16-chars!");
    ASSERT_TRUE(des.DecryptFile(f.enc.c_str(), f.out.c_str()));
    // An empty result is still a success: the target must be there with no bytes in it, unlike
    // after a failed call.
    EXPECT_TRUE(Exists(f.out));
    EXPECT_EQ(ReadBytes(f.out), "");
}

TEST(FileCipher, ChunkBoundariesRoundTrip)
{
    std::mt19937 rng(10240);
    // The sizes lie on and beside the 8-byte block and multiples of 10240, where a short last
    // piece or an extra empty one would show.
    for (uint32_t n : {1u, 7u, 8u, 10239u, 10240u, 10241u, 20480u, 20483u}) {
        CipherFiles f;
        std::string data = RandomBytes(rng, n);
        WriteBytes(f.plain, data);
        CDesEnc des("chenglan");
        ASSERT_TRUE(des.EncryptFile(f.plain.c_str(), f.enc.c_str())) << n;
        std::string enc = ReadBytes(f.enc);
        // The body is rounded up to whole blocks: 10241 bytes take (10241 + 7) / 8 = 1281 blocks,
        // or 10248 bytes, and 10272 with the header.
        EXPECT_EQ(enc.size(), 24 + (n + 7) / 8 * 8) << n;
        // The header keeps the length before padding. That is how deciphering can cut the last
        // block: 7 bytes fill an 8-byte body and come back as 7.
        EXPECT_EQ(U32At(enc, 4), n);
        ASSERT_TRUE(des.DecryptFile(f.enc.c_str(), f.out.c_str())) << n;
        EXPECT_EQ(ReadBytes(f.out), data) << n;
        EXPECT_EQ(f.OtherFiles({f.plain, f.enc, f.out}), 0);
    }
}

TEST(FileCipher, ElectronicCodebookRepeatsEqualBlocks)
{
    CipherFiles f;
    // Three blocks of 8, the first and third equal. With the header they stand at 24, 32 and 40,
    // and the file has 48 bytes.
    WriteBytes(f.plain, "SAMEBLK!otherblkSAMEBLK!");
    CDesEnc des("abcdefgh");
    ASSERT_TRUE(des.EncryptFile(f.plain.c_str(), f.enc.c_str()));
    std::string enc = ReadBytes(f.enc);
    ASSERT_EQ(enc.size(), 48u);
    EXPECT_EQ(enc.substr(24, 8), enc.substr(40, 8));
    EXPECT_NE(enc.substr(24, 8), enc.substr(32, 8));
    EXPECT_EQ(enc.find("SAMEBLK!"), std::string::npos);
}

TEST(FileCipher, KeyLengthsAndWrongKeys)
{
    CipherFiles f;
    std::string data(5000, 'q');
    WriteBytes(f.plain, data);
    // first8 is the front half of long16, and other differs from it in the last character alone. A
    // check that looked at the first 8 characters only would accept both.
    CDesEnc long16("0123456789ABCDEF"), first8("01234567"), other("0123456789ABCDEX");
    EXPECT_TRUE(long16.IsTriple());
    EXPECT_FALSE(first8.IsTriple());
    ASSERT_TRUE(long16.EncryptFile(f.plain.c_str(), f.enc.c_str()));

    struct Case {
        const char* name;
        CDesEnc* des;
    } wrong[] = {{"first 8 characters", &first8}, {"other 16 characters", &other}};
    for (const Case& c : wrong) {
        // No target yet: none is created.
        EXPECT_FALSE(c.des->DecryptFile(f.enc.c_str(), f.out.c_str())) << c.name;
        EXPECT_FALSE(Exists(f.out)) << c.name;
        // An existing target survives a wrong key untouched.
        WriteBytes(f.out, "previous contents");
        EXPECT_FALSE(c.des->DecryptFile(f.enc.c_str(), f.out.c_str())) << c.name;
        EXPECT_EQ(ReadBytes(f.out), "previous contents") << c.name;
        // Clears the target so that the next key again starts with none.
        fs::remove(f.out);
        EXPECT_EQ(f.OtherFiles({f.plain, f.enc}), 0) << c.name;
    }
    // Single DES under the first 8 characters is a different cipher.
    CipherFiles g;
    WriteBytes(g.plain, data);
    ASSERT_TRUE(first8.EncryptFile(g.plain.c_str(), g.enc.c_str()));
    // Compares the bodies only. The key fields in front differ with the key and would hide equal
    // bodies.
    EXPECT_NE(ReadBytes(g.enc).substr(24), ReadBytes(f.enc).substr(24));
    // The right key still opens the file, so the refused attempts left the source as it was.
    ASSERT_TRUE(long16.DecryptFile(f.enc.c_str(), f.out.c_str()));
    EXPECT_EQ(ReadBytes(f.out), data);
}

TEST(FileCipher, DamagedSourcesFailAndKeepTheTarget)
{
    CipherFiles f;
    std::string data(29997, 'z');  // the last block holds 5 bytes and 3 of pad
    WriteBytes(f.plain, data);
    CDesEnc des("0123456789ABCDEF");
    ASSERT_TRUE(des.EncryptFile(f.plain.c_str(), f.enc.c_str()));
    const std::string good = ReadBytes(f.enc);

    std::string version2 = good;
    version2[0] = 2;
    // 29997 bytes take 3750 blocks, a body of 30000; taking 8 bytes off leaves whole blocks, so
    // the cut can be told only from the length in the header.
    std::string shortBody = good.substr(0, good.size() - 8);
    std::string longer = good;
    // 29997 is 0x752D, so the low byte goes from 0x2D to 0x35 without a carry. The claimed 30005
    // bytes would need a body of 30008, and 30000 are there.
    longer[4] = char(uint8_t(longer[4]) + 8);  // claims 8 bytes more than the body holds
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"version 2", version2},
                 {"header cut", good.substr(0, 23)},
                 {"body cut", shortBody},
                 {"body cut inside its last block", good.substr(0, good.size() - 3)},
                 {"length beyond body", longer},
                 {"plain text", std::string(100, 'x')}};
    for (const Case& c : cases) {
        WriteBytes(f.enc, c.bytes);
        WriteBytes(f.out, "keep me");
        EXPECT_FALSE(des.DecryptFile(f.enc.c_str(), f.out.c_str())) << c.name;
        EXPECT_EQ(ReadBytes(f.out), "keep me") << c.name;
        EXPECT_EQ(f.OtherFiles({f.plain, f.enc, f.out}), 0) << c.name;
    }
    // A missing source creates nothing either way.
    fs::remove(f.out);
    EXPECT_FALSE(des.EncryptFile(f.tree.Path("data/none").c_str(), f.out.c_str()));
    EXPECT_FALSE(des.DecryptFile(f.tree.Path("data/none").c_str(), f.out.c_str()));
    EXPECT_FALSE(Exists(f.out));
    // Enciphering replaces an existing target only when complete.
    WriteBytes(f.enc, "old");
    ASSERT_TRUE(des.EncryptFile(f.plain.c_str(), f.enc.c_str()));
    // The same key and text give the same file byte for byte, as nothing random or dated goes in,
    // so the whole file can be compared.
    EXPECT_EQ(ReadBytes(f.enc), good);
}
