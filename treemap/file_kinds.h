// The kinds of file the picture colours: a small fixed table of groups,
// each known by the endings of its files' names (and, for programs without
// an ending, by their execute bits). The colours live here too, so that the
// window and the page in the browser paint alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace volmar {

enum class FileKind : std::uint8_t { Images, Video, Audio, Archives, Programs, Documents, Other };

inline constexpr int FileKindCount = 7;

// The group of a file named `name` (its bytes, any case) with mode bits
// `mode` (0: not known).
[[nodiscard]] FileKind FileKindOf(std::string_view name, std::uint32_t mode);

// The legend's German name of a group: "Bilder", "Programme und Bibliotheken".
[[nodiscard]] const char* FileKindLabel(FileKind kind);

// Colours as 0xRRGGBB.
[[nodiscard]] std::uint32_t FileKindColour(FileKind kind);
// The tile of a directory's files too small for tiles of their own.
inline constexpr std::uint32_t RestColour = 0xC8C8C8;
inline constexpr const char* RestLabel = "kleine Dateien zusammen";
// The same tile where it holds no file, only what the directories in it
// take themselves.
inline constexpr const char* DirectorySpaceLabel = "Platz der Verzeichnisse selbst";
// A directory's ground, seen between its tiles and where it is too small
// to show what it holds.
inline constexpr std::uint32_t DirectoryColour = 0x9AA4AE;

}  // namespace volmar
