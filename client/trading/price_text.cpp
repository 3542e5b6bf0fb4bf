#include "trading/price_text.h"

#include <cstring>

void TrimPriceZeros(char* text)
{
    if (!text || !std::strchr(text, '.')) return;
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0') text[--n] = 0;
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
}
