/*
 * Sorts files into kinds by name and mode bits, and gives each kind its German label and its
 * colour. FileKindOf tries three tests in a fixed order: a versioned library name, then the
 * ending, then the execute bits; the first that answers decides. No file is opened, so the
 * contents play no part. The only state is a lookup table built from Endings on the first call and
 * just read afterwards.
 */
#include "treemap/file_kinds.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

namespace volmar {

namespace {

// One row of the table below. Text must be lower case, because FileKindOf lowers the name's ending
// before it compares.
struct Ending {
    const char* Text;
    FileKind Kind;
};

// Lower-case endings without the dot.
constexpr Ending Endings[] = {
    {"jpg", FileKind::Images},     {"jpeg", FileKind::Images},    {"png", FileKind::Images},
    {"gif", FileKind::Images},     {"bmp", FileKind::Images},     {"tif", FileKind::Images},
    {"tiff", FileKind::Images},    {"webp", FileKind::Images},    {"svg", FileKind::Images},
    {"heic", FileKind::Images},    {"ico", FileKind::Images},     {"xcf", FileKind::Images},
    {"psd", FileKind::Images},     {"raw", FileKind::Images},     {"cr2", FileKind::Images},
    {"nef", FileKind::Images},     {"dng", FileKind::Images},     {"xpm", FileKind::Images},
    {"mp4", FileKind::Video},      {"mkv", FileKind::Video},      {"avi", FileKind::Video},
    {"mov", FileKind::Video},      {"wmv", FileKind::Video},      {"webm", FileKind::Video},
    {"mpg", FileKind::Video},      {"mpeg", FileKind::Video},     {"m4v", FileKind::Video},
    {"flv", FileKind::Video},      {"vob", FileKind::Video},      {"3gp", FileKind::Video},
    {"ogv", FileKind::Video},      {"mts", FileKind::Video},
    {"mp3", FileKind::Audio},      {"flac", FileKind::Audio},     {"ogg", FileKind::Audio},
    {"oga", FileKind::Audio},      {"wav", FileKind::Audio},      {"m4a", FileKind::Audio},
    {"aac", FileKind::Audio},      {"opus", FileKind::Audio},     {"wma", FileKind::Audio},
    {"mid", FileKind::Audio},      {"midi", FileKind::Audio},     {"aiff", FileKind::Audio},
    {"voc", FileKind::Audio},
    {"zip", FileKind::Archives},   {"tar", FileKind::Archives},   {"gz", FileKind::Archives},
    {"tgz", FileKind::Archives},   {"bz2", FileKind::Archives},   {"xz", FileKind::Archives},
    {"zst", FileKind::Archives},   {"7z", FileKind::Archives},    {"rar", FileKind::Archives},
    {"iso", FileKind::Archives},   {"deb", FileKind::Archives},   {"rpm", FileKind::Archives},
    {"img", FileKind::Archives},   {"lz", FileKind::Archives},    {"lzma", FileKind::Archives},
    {"lz4", FileKind::Archives},   {"cab", FileKind::Archives},   {"apk", FileKind::Archives},
    {"qcow2", FileKind::Archives}, {"vdi", FileKind::Archives},   {"vmdk", FileKind::Archives},
    {"squashfs", FileKind::Archives}, {"snap", FileKind::Archives}, {"pack", FileKind::Archives},
    {"so", FileKind::Programs},    {"a", FileKind::Programs},     {"o", FileKind::Programs},
    {"ko", FileKind::Programs},    {"exe", FileKind::Programs},   {"dll", FileKind::Programs},
    {"com", FileKind::Programs},   {"bin", FileKind::Programs},   {"elf", FileKind::Programs},
    {"jar", FileKind::Programs},   {"class", FileKind::Programs}, {"pyc", FileKind::Programs},
    {"wasm", FileKind::Programs},  {"appimage", FileKind::Programs}, {"efi", FileKind::Programs},
    {"pdf", FileKind::Documents},  {"doc", FileKind::Documents},  {"docx", FileKind::Documents},
    {"odt", FileKind::Documents},  {"ods", FileKind::Documents},  {"odp", FileKind::Documents},
    {"xls", FileKind::Documents},  {"xlsx", FileKind::Documents}, {"ppt", FileKind::Documents},
    {"pptx", FileKind::Documents}, {"txt", FileKind::Documents},  {"md", FileKind::Documents},
    {"rtf", FileKind::Documents},  {"tex", FileKind::Documents},  {"epub", FileKind::Documents},
    {"html", FileKind::Documents}, {"htm", FileKind::Documents},  {"csv", FileKind::Documents},
    {"ps", FileKind::Documents},   {"djvu", FileKind::Documents}, {"xml", FileKind::Documents},
};

// The length of "squashfs" and "appimage", the longest texts in Endings. It sizes the stack buffer
// in FileKindOf and bounds what is looked up there, so a longer ending added to the table is not
// found until this is raised.
constexpr std::size_t LongestEnding = 8;

}  // namespace

FileKind FileKindOf(std::string_view name, std::uint32_t mode)
{
    // Asked for most files of a scan: the ending is looked up in a hash
    // table, lower-cased on the stack.
    static const std::unordered_map<std::string_view, FileKind> byEnding = [] {
        // The keys are views of the string literals in Endings, which live as long as the program,
        // so no text is copied. Should an ending be listed twice, emplace keeps the first.
        std::unordered_map<std::string_view, FileKind> table;
        for (const Ending& e : Endings)
            table.emplace(e.Text, e.Kind);
        return table;
    }();
    // A library keeps its version behind the ending: libfoo.so.6.1.
    const std::size_t so = name.rfind(".so.");
    // This must come before the ending lookup, which would see only "1" in libfoo.so.6.1. A name
    // that begins with ".so." has nothing in front of it and goes on to the next tests.
    if (so != std::string_view::npos && so > 0)
        return FileKind::Programs;
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts: backup.tar.gz is looked up as "gz". A dot at the start marks a
    // hidden file, not an ending, so ".png" is not an image. The length check also keeps the loop
    // below inside the buffer; a name ending in a dot has length 0 and finds nothing.
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot - 1 <= LongestEnding) {
        char ending[LongestEnding];
        const std::size_t length = name.size() - dot - 1;
        // The cast to unsigned char matters: names may hold bytes above 127, and tolower is
        // undefined for negative values other than EOF.
        for (std::size_t i = 0; i < length; ++i)
            ending[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[dot + 1 + i])));
        // The buffer has no closing zero, so the view needs its length.
        const auto found = byEnding.find(std::string_view(ending, length));
        // A known ending wins over the execute bits: notes.txt with mode 0755 stays a document. An
        // unknown one falls through to them.
        if (found != byEnding.end())
            return found->second;
    }
    // A regular file that anyone may run and that has no telling ending.
    constexpr std::uint32_t RegularFile = 0100000;
    // The type bits are compared as a whole, since other types share single bits with them. Mode
    // 0100755 leaves 0100000 and has execute bits, so it is a program; a directory, 040755, is
    // not, and neither is the unknown mode 0.
    constexpr std::uint32_t TypeMask = 0170000;
    if ((mode & TypeMask) == RegularFile && (mode & 0111) != 0)
        return FileKind::Programs;
    return FileKind::Other;
}

const char* FileKindLabel(FileKind kind)
{
    // No default label, so compilers that check enum switches can point out a kind added without a
    // text. Other leaves the switch for the return at the end.
    switch (kind) {
    case FileKind::Images: return "Bilder";
    case FileKind::Video: return "Videos";
    case FileKind::Audio: return "Musik und Klänge";
    case FileKind::Archives: return "Archive und Abbilder";
    case FileKind::Programs: return "Programme und Bibliotheken";
    case FileKind::Documents: return "Dokumente";
    case FileKind::Other: break;
    }
    return "Sonstige";
}

// Must give a colour for the same kinds as FileKindLabel gives texts; a kind missing here would be
// painted like Other.
std::uint32_t FileKindColour(FileKind kind)
{
    switch (kind) {
    case FileKind::Images: return 0x4CAF50;
    case FileKind::Video: return 0x8E5EC2;
    case FileKind::Audio: return 0xF0A030;
    case FileKind::Archives: return 0xC0504D;
    case FileKind::Programs: return 0x3F7FD0;
    case FileKind::Documents: return 0xE6D04A;
    case FileKind::Other: break;
    }
    return 0x7FB8B0;
}

}  // namespace volmar
