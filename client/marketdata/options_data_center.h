// The option data centre as the quote stream feeds it: one 144-byte record
// per known option, keyed by the instrument handle's 32-bit value. Only the
// fields the quote records carry are written here. It also knows which
// underlying each option is written on, as the chain builder records it.
#pragma once
#include "marketdata/common_data_center.h"
#include "marketdata/stkptr.h"

#include <cstdint>
#include <map>

#pragma pack(push, 1)
struct OptionsData {
    uint8_t bytes[144];
};
#pragma pack(pop)
static_assert(sizeof(OptionsData) == 144);

class OptionsDataCenter : public CommonDataCenter {
public:
    OptionsDataCenter();
    ~OptionsDataCenter() override;
    OptionsDataCenter(const OptionsDataCenter&) = delete;
    OptionsDataCenter& operator=(const OptionsDataCenter&) = delete;

    // The centre of the process: the one the registry holds under id 1,
    // else (before the registry made one, after it freed it) an empty
    // stand-in, so a reader never meets a null centre.
    static OptionsDataCenter* GetCenter();

    // Posts progress 1 to the window (may be null) and loads the centre
    // afresh for the market tables in use.
    void Load(HWND window) override;

    // Known options; a field for an option not known is dropped.
    OptionsData* Find(int32_t stock);
    OptionsData* Add(int32_t stock);
    void Clear()
    {
        options.clear();
        optionUnderlying.clear();
    }

    // Writes width bytes of value at position of the option's record.
    void SetOptionsField(int32_t stock, int position, const void* value, int width);
    // The expiry date as a packed date (day bits 11-15, month 16-19, year
    // 20-31) at position 56, and byte 60 set to 1.
    void SetExpiryDate(int32_t stock, uint32_t packedDate);

    // Records the underlying of an option.
    void SetUnderlying(const STKPTR& option, const STKPTR& underlying);
    // The instrument record of the option's underlying; null when the
    // option has no underlying recorded or the underlying is gone.
    const STKINFO* GetUnderlyingRecord(const STKPTR& option) const;
    // Whether any option is recorded as written on the instrument.
    bool HasOptionsOn(const STKPTR& underlying) const;

private:
    std::map<int32_t, OptionsData> options;
    // Keyed by market and instrument index (the type is not part of it).
    std::map<uint32_t, STKPTR> optionUnderlying;
};
