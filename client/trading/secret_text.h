// A secret typed by the user (the trade password of a login), kept in a
// fixed buffer that is zeroed when it is freed and compared in constant time.
#pragma once
#include <cstddef>

class TSecretText {
public:
    explicit TSecretText(const char* text);
    ~TSecretText();
    TSecretText(const TSecretText&) = delete;
    TSecretText& operator=(const TSecretText&) = delete;
    // Equal to typed, compared over the whole buffer.
    bool Equals(const char* typed) const;
    const char* c_str() const { return text_; }
    // The buffer itself, for checks that it was wiped.
    const char* Bytes() const { return text_; }
    static constexpr size_t kRoom = 64;
    // Zeroes n bytes in a way the compiler keeps.
    static void Wipe(char* bytes, size_t n);

private:
    char text_[kRoom] = {};
    size_t length_ = 0;
};
