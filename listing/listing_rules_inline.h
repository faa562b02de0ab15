// The record walk of tree/listing_rules.h, inline since it runs for every
// entry of every directory.
#pragma once

#include <dirent.h>
#include <cstring>

namespace volmar::listing {

// Steps through the buffer by the length each record carries. `visit` gets a pointer into
// `buffer`, not a copy, so a name to be kept must be copied before the buffer is refilled.
template <typename Visit>
void ForEachRecord(const char* buffer, std::size_t length, Visit&& visit)
{
    constexpr std::size_t LengthOffset = offsetof(struct dirent64, d_reclen);
    constexpr std::size_t NameOffset = offsetof(struct dirent64, d_name);
    std::size_t position = 0;
    while (position + NameOffset < length) {
        const char* record = buffer + position;
        unsigned short recordLength = 0;
        std::memcpy(&recordLength, record + LengthOffset, sizeof recordLength);
        // A zero length would leave `position` unchanged and the loop would never end.
        if (recordLength == 0)
            break;
        // Moves on before the name is tested, so the `continue` below cannot meet the same record
        // again.
        position += recordLength;
        const char* name = record + NameOffset;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        visit(name);
    }
}

}  // namespace volmar::listing
