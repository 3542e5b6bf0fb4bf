// The script of the local server: which frames it sends in answer to which
// frames of the client.
//
// Text, one directive a line, '#' starts a comment:
//   on TYPE            the next frame of type TYPE (decimal) from any client,
//   every TYPE         every frame of type TYPE, when no "on" block is left,
//   accept             every new connection, right after it is accepted;
//     frame TYPE HEX [count=N] [index=N] [flags=N] [marker=N] [seq=N|echo] [zlib]
//                      one frame with the body HEX ("-" for none); zlib
//                      compresses the body and sets flag bit 7
//     raw HEX          bytes as they stand
//     pause MS         the bytes after it go out MS milliseconds later
//     close            the server closes the connection
//     noread           the server stops reading the connection
//   end                closes the block.
//   rcvbuf N           the receive buffer of accepted connections, in bytes
//                      (small: a client that sends to a connection that
//                      reads nothing fills up soon);
//   relay TEXT         a connection that opens with "CONNECT " is answered
//                      with TEXT (C escapes \r \n) before frames flow;
//   ticks TOTAL PAGE   the server holds TOTAL ticks of the day for every
//                      instrument: a today's-ticks request (type 20) that no
//                      block answers gets the page from the count the request
//                      holds, at most PAGE ticks; tick i has time i, side 1,
//                      price 1000 + i, volume i + 1 and open interest 7.
// "on" blocks of one type are used in order, each once, by any connection.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ScriptAction {
    enum Kind { Bytes, Pause, Close, NoRead } kind = Bytes;
    std::string bytes;  // Bytes; frames are built when the block runs
    bool frame = false;
    uint8_t type = 0, count = 1, index = 0, flags = 0, marker = '&';
    bool echoSequence = false, zlib = false;
    uint16_t sequence = 0;
    int ms = 0;
};

struct ScriptBlock {
    std::vector<ScriptAction> actions;
};

struct Script {
    std::map<int, std::vector<ScriptBlock>> once;  // by frame type, in order
    std::map<int, ScriptBlock> every;
    ScriptBlock onAccept;
    bool hasAccept = false;
    int receiveBuffer = 0;
    std::string relayAnswer = "HTTP/1.0 200 Connection established\r\n\r\n";
    int tickTotal = -1, tickPage = 0;

    // Throws std::runtime_error with the line number on a bad line.
    static Script Parse(const std::string& text);
    // The block to run for a frame of this type, if any.
    std::optional<ScriptBlock> Take(int type);
};

std::string FromHex(const std::string& hex);
std::string ToHex(const void* data, size_t n);
