/*
 * Reads a script into a Script and hands out its blocks. Parse goes line by line with a pointer to
 * the open block: action lines are appended to that block until "end" clears the pointer. The
 * helpers decode single words and throw runtime_error, which Parse throws again with the line
 * number in front. Take later uses up the "on" blocks, so it changes the Script and has no lock of
 * its own.
 */
#include "script.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

std::string FromHex(const std::string& hex)
{
    // Words are split at spaces, so an empty body needs a visible sign for options to follow it.
    if (hex == "-") return std::string();
    if (hex.size() % 2) throw std::runtime_error("odd hex length");
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair = hex.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character it can't use: for "4g" end points at the 'g', not at
        // the terminator.
        if (*end) throw std::runtime_error("bad hex");
        out.push_back(char(v));
    }
    return out;
}

// Two lowercase digits a byte, high half first, which FromHex reads back. The unsigned pointer
// keeps bytes from 0x80 up from giving negative indexes.
std::string ToHex(const void* data, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

namespace {
// A backslash takes the next character with it: r and n become control characters, any other
// stands for itself, so two backslashes give one. A lone backslash at the end is kept.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out.push_back(c == 'r' ? '\r' : c == 'n' ? '\n' : c);
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8. A word missing from the line
// arrives here empty; strtol alone would pass it as 0, hence the test for empty.
int Number(const std::string& s)
{
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end) throw std::runtime_error("bad number " + s);
    return int(v);
}
}  // namespace

Script Script::Parse(const std::string& text)
{
    Script script;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    ScriptBlock* current = nullptr;
    try {
        while (std::getline(in, line)) {
            ++lineNo;
            // The cut comes before any word is read, so relay text can't hold a '#' either.
            if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::string word;
            if (!(words >> word)) continue;
            if (word == "relay") {
                // The text may hold spaces, so the rest of the line is taken whole; only the
                // spaces in front are dropped.
                std::string rest;
                std::getline(words, rest);
                script.relayAnswer = Unescape(rest.substr(rest.find_first_not_of(' ')));
            } else if (word == "rcvbuf") {
                std::string n;
                words >> n;
                script.receiveBuffer = Number(n);
            } else if (word == "ticks") {
                std::string total, page;
                words >> total >> page;
                script.tickTotal = Number(total);
                script.tickPage = Number(page);
                if (script.tickTotal < 0 || script.tickPage <= 0) throw std::runtime_error("bad ticks");
            } else if (word == "on" || word == "every" || word == "accept") {
                // Blocks don't nest. The one-line settings above leave the open block alone and
                // are accepted inside one too.
                if (current) throw std::runtime_error("block not ended");
                if (word == "accept") {
                    script.hasAccept = true;
                    current = &script.onAccept;
                } else {
                    std::string type;
                    words >> type;
                    int t = Number(type);
                    if (word == "on") {
                        // The pointer into the vector stays good while the block is open: only
                        // another "on" could grow the vector, and that is refused until "end".
                        script.once[t].emplace_back();
                        current = &script.once[t].back();
                    } else {
                        // A second "every" of the same type finds the same block and adds its
                        // actions after the earlier ones.
                        current = &script.every[t];
                    }
                }
            } else if (word == "end") {
                if (!current) throw std::runtime_error("end without block");
                current = nullptr;
            } else {
                if (!current) throw std::runtime_error("action outside a block");
                ScriptAction a;
                if (word == "frame") {
                    std::string type, hex;
                    words >> type >> hex;
                    a.frame = true;
                    a.type = uint8_t(Number(type));
                    a.bytes = FromHex(hex);
                    std::string option;
                    while (words >> option) {
                        auto eq = option.find('=');
                        std::string name = option.substr(0, eq);
                        std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
                        if (name == "count") a.count = uint8_t(Number(value));
                        else if (name == "index") a.index = uint8_t(Number(value));
                        else if (name == "flags") a.flags = uint8_t(Number(value));
                        else if (name == "marker") a.marker = uint8_t(Number(value));
                        else if (name == "seq" && value == "echo") a.echoSequence = true;
                        else if (name == "seq") a.sequence = uint16_t(Number(value));
                        else if (name == "zlib") a.zlib = true;
                        else throw std::runtime_error("unknown option " + option);
                    }
                } else if (word == "raw") {
                    std::string hex;
                    words >> hex;
                    a.bytes = FromHex(hex);
                } else if (word == "pause") {
                    std::string ms;
                    words >> ms;
                    a.kind = ScriptAction::Pause;
                    a.ms = Number(ms);
                } else if (word == "close") {
                    a.kind = ScriptAction::Close;
                } else if (word == "noread") {
                    a.kind = ScriptAction::NoRead;
                } else {
                    throw std::runtime_error("unknown directive " + word);
                }
                current->actions.push_back(a);
            }
        }
        if (current) throw std::runtime_error("block not ended at the end");
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("script line " + std::to_string(lineNo) + ": " + e.what());
    }
    return script;
}

// With two "on 5" blocks and an "every 5", calls for type 5 give the first, the second, then a
// copy of the "every" block each time. A used-up type keeps its empty vector in the map, so
// finding the key is not enough.
std::optional<ScriptBlock> Script::Take(int type)
{
    auto it = once.find(type);
    if (it != once.end() && !it->second.empty()) {
        ScriptBlock b = std::move(it->second.front());
        it->second.erase(it->second.begin());
        return b;
    }
    auto e = every.find(type);
    if (e == every.end()) return std::nullopt;
    return e->second;
}
