// The headings, labels and number formats of the seven figures, shared by the
// tree window and the report program so that both say the same.
#pragma once

#include <array>
#include <string>

#include "tree/directory_table.h"

namespace volmar {

inline constexpr const char* CurrentDirectoryHeading = " AKTUELLES VERZEICHNIS";
inline constexpr const char* AllDirectoriesHeading = " ALLE VERZEICHNISSE";
inline constexpr const char* ClusterSizeHeading = " CLUSTERGRÖSSE";

// The figures in the order they are shown: FilesAkt, BytesAkt, TatsBytesAkt
// (under the current directory's heading), then AnhAeste, FilesGes, BytesGes,
// TatsBytesGes (under the heading of all directories).
enum class Figure { FilesAkt, BytesAkt, TatsBytesAkt, AnhAeste, FilesGes, BytesGes, TatsBytesGes };
inline constexpr int FigureCount = 7;
inline constexpr int CurrentDirectoryFigures = 3;

[[nodiscard]] const char* FigureLabel(Figure figure);

// The figure's value as shown: counts with FormatThousands, byte sums with
// FormatRealThousands.
[[nodiscard]] std::string FormatFigure(const FigureValues& values, Figure figure);

// Whether the figure's value differs from the one last shown.
[[nodiscard]] bool FigureChanged(const TreeFigures& figures, Figure figure);
// Stores the figure's value as the one last shown.
void MarkFigureShown(TreeFigures& figures, Figure figure);

}  // namespace volmar
