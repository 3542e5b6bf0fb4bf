// The configuration folder's files during a login: single files with a
// progress step, the files the server's list "sysdnlst.ini" names (option
// lists moved on to their market's data folder), and the block files under
// "..\cfg\Block", of which only the changed ones are fetched.
#pragma once
#include "login_downloads.h"

#include <cstdint>

// Posts the progress step to the window, then downloads name into "..\cfg".
bool DownloadConfigFile(LoginExchange& link, HWND progress, const char* name, int progressValue);

// Downloads every file named in section [SYSCFG] of the list (the key's
// number added to base gives its progress step); names that are not safe
// file names or longer than 31 characters are skipped. "<MKT>_option.xml"
// (any letter case) moves on to "..\data\<MKT>\option.xml". Always 1.
int DownloadSystemFiles(LoginExchange& link, HWND progress, const char* listPath, int base);

// The block files: true when every step succeeded.
bool DownloadBlocks(LoginExchange& link);
// The block type list: bytes written, 0 when the server sent no new list,
// -1 on failure. *changed (when given) tells whether a new list came.
int DownloadBlockTypes(LoginExchange& link, bool* changed);
// The index of one block type into "Block%d.idx.tmp": as above.
int DownloadBlockIndex(LoginExchange& link, uint8_t typeId, bool* changed);

// A batch of member-file requests: up to 10 entries from byte 10 of a
// 512-byte area.
struct BlockBatch {
    uint8_t area[512] = {};
};
// Adds a member-file request to the batch and sends it when 10 are held,
// last is set, or flush is set and the batch holds any; the new count, -1
// on failure. The answer's member files are written as "..\cfg\Block\%u.dat".
int RequestBlockMembers(LoginExchange& link, uint8_t typeId, uint32_t fileNumber, BlockBatch& batch, int count,
                        bool last, bool flush);

// Splits joined member-file data into files, {u8, u32 block file number at
// byte 1, u16 member count m at byte 5} and m 23-byte members each; an
// incomplete last file is dropped. Each whole file goes to write (false
// stops: the result is then false).
bool SplitMemberFiles(const uint8_t* data, size_t size,
                      bool (*write)(void* context, uint32_t number, const uint8_t* file, size_t fileSize),
                      void* context);
