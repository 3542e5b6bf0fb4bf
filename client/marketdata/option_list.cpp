/*
 * Reads an XML option list through Expat and turns its text into the platform's GBK encoding where
 * needed. Parse feeds the file in chunks, and static callbacks pass each event on to the reader's
 * own hooks. CommonParser tracks the path of open elements, and OptionsXMLParser uses that path to
 * pick out the class header and the items, which GetItemValue then serves. The conversion
 * functions at the end go from UTF-8 through 16-bit units to GBK.
 */
#include "option_list.h"

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/gbk.h"

#include <expat.h>

#include <cstring>
#include <vector>

namespace UtilitySpace {
namespace {
constexpr uint32_t kChunk = 1024;

// Expat's user data: the reader and the parser whose position the hooks get.
struct Run {
    // Lives on the stack of Parse, which is enough because Expat calls the handlers only from
    // within XML_Parse.
    BaseParser* reader;
    XML_Parser parser;
    int64_t Line() const { return int64_t(XML_GetCurrentLineNumber(parser)); }
    int64_t Column() const { return int64_t(XML_GetCurrentColumnNumber(parser)); }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts)
{
    const Run* run = static_cast<const Run*>(data);
    AttributeMap map;
    // Expat passes names and values alternately, ended by a null. They are copied into the map
    // because its strings last only for the duration of the callback.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) map[atts[i]] = atts[i + 1];
    run->reader->OnStartElement(name, map, run->Line(), run->Column());
}

void XMLCALL EndElement(void* data, const XML_Char* name)
{
    const Run* run = static_cast<const Run*>(data);
    run->reader->OnEndElement(name, run->Line(), run->Column());
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length)
{
    const Run* run = static_cast<const Run*>(data);
    // Expat's text has no terminating zero, so the length decides where it ends. One stretch of
    // text may arrive in several calls.
    run->reader->OnCharacterData(std::string(text, size_t(length > 0 ? length : 0)), run->Line(), run->Column());
}
}  // namespace

bool BaseParser::Parse(const char* path)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    Run run{this, parser};
    XML_SetUserData(parser, &run);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);

    const int32_t f = path ? FileOpen(path, "rb") : -1;
    if (f <= 0) {
        XML_ParserFree(parser);
        // A file that cannot be opened returns false without OnError being called, so a reader
        // learns of it only from the result.
        return false;
    }
    bool failed = false;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const uint32_t got = FileRead(f, buffer.data(), 1, kChunk);
        // A short read marks the end. A file of exactly 2048 bytes takes a third read of 0 bytes,
        // and that empty final call lets Expat check that the document is complete.
        const bool final = got < kChunk;
        if (XML_Parse(parser, buffer.data(), int(got), final ? 1 : 0) == XML_STATUS_ERROR) {
            // Must come before XML_ParserFree, since the line and column are asked of the parser.
            // What the hooks collected before the error stays in the reader.
            OnError(run.Line(), run.Column());
            failed = true;
            break;
        }
        if (final) break;
    }
    XML_ParserFree(parser);
    FileClose(f);
    return !failed;
}

void BaseParser::OnStartElement(const std::string&, const AttributeMap&, int64_t, int64_t) {}
void BaseParser::OnEndElement(const std::string&, int64_t, int64_t) {}
void BaseParser::OnCharacterData(const std::string&, int64_t, int64_t) {}
void BaseParser::OnError(int64_t, int64_t) {}

void CommonParser::OnStartElement(const std::string& name, const AttributeMap&, int64_t, int64_t)
{
    // The path grows by one step per open element: "/Root" becomes "/Root/List" when List opens.
    path += "/";
    path += name;
}

void CommonParser::OnEndElement(const std::string&, int64_t, int64_t)
{
    // Undoes the step of the matching start. Cutting at the last slash removes exactly one
    // element, as an XML name cannot contain a slash.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.erase(slash);
}

void CommonParser::OnCharacterData(const std::string&, int64_t, int64_t) {}

void CommonParser::OnError(int64_t, int64_t) { failed = 1; }

// A missing attribute and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string CommonParser::GetAttribute(const AttributeMap& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : Utf8ToAnsi(it->second);
}

void OptionsXMLParser::OnStartElement(const std::string& name, const AttributeMap& attributes, int64_t line,
                                      int64_t column)
{
    if (path == "/Root" && name == "Class") {
        market = GetAttribute(attributes, "Market");
        std::vector<std::string> halves, date, time;
        SplitString(GetAttribute(attributes, "DateTime").c_str(), " ", halves);
        // "2019-03-05 09:30:00" gives two halves of three parts each. With any other count
        // fileTime keeps its former value.
        if (halves.size() == 2) {
            SplitString(halves[0].c_str(), "-", date);
            SplitString(halves[1].c_str(), ":", time);
            if (date.size() == 3 && time.size() == 3)
                fileTime.Set(LeadingDecimal(date[0].c_str()), LeadingDecimal(date[1].c_str()),
                             LeadingDecimal(date[2].c_str()), LeadingDecimal(time[0].c_str()),
                             LeadingDecimal(time[1].c_str()), LeadingDecimal(time[2].c_str()));
        }
    } else if (path == "/Root/List" && name == "Item") {
        // Keyed by the converted code, while the attributes are stored unconverted. A later Item
        // with the same code replaces the earlier one.
        items[GetAttribute(attributes, "Code")] = attributes;
    }
    // Called last because the tests above need the path of the parent. Had the step been added
    // first, a Class would see "/Root/Class" and match nothing.
    CommonParser::OnStartElement(name, attributes, line, column);
}

// The code must be given in the converted form used as the key, but the value comes back as
// stored, in UTF-8. An unknown code and an unknown attribute both give an empty string.
std::string OptionsXMLParser::GetItemValue(const std::string& code, const char* attribute) const
{
    auto item = items.find(code);
    if (item == items.end()) return {};
    auto value = item->second.find(attribute);
    return value == item->second.end() ? std::string() : value->second;
}

}  // namespace UtilitySpace

std::u16string Utf8ToWide(const std::string& utf8)
{
    std::u16string out;
    const size_t n = utf8.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b0 = (unsigned char)utf8[i];
        if (b0 < 0x80) {
            out.push_back(char16_t(b0));
            continue;
        }
        // Three-byte sequences yield one unit: E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = 0x4E2D.
        // Other bytes from 0x80 up produce no output.
        if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n) {
            const unsigned char b1 = (unsigned char)utf8[i + 1], b2 = (unsigned char)utf8[i + 2];
            if (b1 >= 0x80 && b1 <= 0xBF && b2 >= 0x80 && b2 <= 0xBF) {
                out.push_back(char16_t(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
                // Skipped only when both following bytes fit, so after a broken lead the next
                // bytes are read afresh: E4 41 42 still gives "AB".
                i += 2;
            }
        }
    }
    return out;
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    // The wide text back to well-formed UTF-8 for the platform's GBK
    // conversion; a lone surrogate has no character and becomes '?', as an
    // unmappable character does.
    std::string valid;
    for (char16_t c : Utf8ToWide(utf8)) {
        if (c < 0x80) {
            valid.push_back(char(c));
        } else if (c < 0x800) {
            // Utf8ToWide yields this range only from overlong three-byte forms. E0 83 A9 becomes
            // 0xE9 there and is written here in its proper form, C3 A9.
            valid.push_back(char(0xC0 | (c >> 6)));
            valid.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            valid.push_back('?');
        } else {
            valid.push_back(char(0xE0 | (c >> 12)));
            valid.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            valid.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    std::string gbk = Utf8ToGbk(valid);
    // The text ends at its first zero, as a converted C string does.
    gbk.resize(std::strlen(gbk.c_str()));
    return gbk;
}
