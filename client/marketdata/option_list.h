// The exchanges' option list files ("option.xml" in a market's data folder):
// per underlying contract (its alias under "Code"), the terms the option
// codes do not carry, "T3003" the exercise style and "T3006" the exercise
// ratio. Read with expat through a small reader framework: a base that
// drives expat and turns its callbacks into hooks, a common reader that
// tracks the element path, and the option list reader.
#pragma once
#include "date_time.h"

#include <cstdint>
#include <map>
#include <string>

namespace UtilitySpace {

using AttributeMap = std::map<std::string, std::string>;

class BaseParser {
public:
    virtual ~BaseParser() = default;
    // True when the file opened and expat read it to its end without error.
    // A file that does not open calls no hook; an XML error calls OnError
    // once, with expat's line (from 1) and column (from 0).
    bool Parse(const char* path);

    virtual void OnStartElement(const std::string& name, const AttributeMap& attributes, int64_t line,
                                int64_t column);
    virtual void OnEndElement(const std::string& name, int64_t line, int64_t column);
    virtual void OnCharacterData(const std::string& text, int64_t line, int64_t column);
    virtual void OnError(int64_t line, int64_t column);
};

class CommonParser : public BaseParser {
public:
    void OnStartElement(const std::string& name, const AttributeMap& attributes, int64_t line,
                        int64_t column) override;
    void OnEndElement(const std::string& name, int64_t line, int64_t column) override;
    void OnCharacterData(const std::string& text, int64_t line, int64_t column) override;
    void OnError(int64_t line, int64_t column) override;

    // The attribute's value in GBK; empty when there is none.
    static std::string GetAttribute(const AttributeMap& attributes, const char* name);

    std::string path;  // "/Root/List" while inside List under Root
    int32_t failed = 0;
};

class OptionsXMLParser : public CommonParser {
public:
    void OnStartElement(const std::string& name, const AttributeMap& attributes, int64_t line,
                        int64_t column) override;

    // The raw (UTF-8) value of the item's attribute; empty when the item or
    // the attribute is missing.
    std::string GetItemValue(const std::string& code, const char* attribute) const;

    std::string market;    // "Market" of Class, in GBK
    DATETIME fileTime{};   // "DateTime" of Class
    // Code (GBK) -> every attribute of the item, as expat gave them.
    std::map<std::string, AttributeMap> items;
};

}  // namespace UtilitySpace

// UTF-8 to 16-bit text: one-byte and three-byte sequences convert; every
// other byte (two- and four-byte sequences, stray continuation bytes) drops.
std::u16string Utf8ToWide(const std::string& utf8);
// Utf8ToWide, then to the system's code page (GBK).
std::string Utf8ToAnsi(const std::string& utf8);
