/*
 * Maps each figure to its label and to the field that holds its value, so that formatting,
 * comparing and copying share one lookup. A field is either a count or a byte sum, and the
 * non-null member pointer tells which. FigureChanged() and MarkFigureShown() work as a pair on the
 * last shown values and a mask with one bit per figure.
 */
#include "tree/figure_labels.h"

#include "drives/format.h"

namespace volmar {

namespace {

// Counts are 64-bit numbers, the byte sums exact sums. Both kinds are
// compared and copied through one view of the seven fields.
struct FigureField {
    std::int64_t FigureValues::*Count = nullptr;
    ByteSum FigureValues::*Real = nullptr;
};

[[nodiscard]] unsigned MaskOf(Figure figure)
{
    // AnhAeste, for instance, has the value 3 and so gets bit 8.
    return 1u << static_cast<unsigned>(figure);
}

FigureField FieldOf(Figure figure)
{
    switch (figure) {
    case Figure::FilesAkt: return {&FigureValues::FilesAkt, nullptr};
    case Figure::BytesAkt: return {nullptr, &FigureValues::BytesAkt};
    case Figure::TatsBytesAkt: return {nullptr, &FigureValues::TatsBytesAkt};
    case Figure::AnhAeste: return {&FigureValues::AnhAeste, nullptr};
    case Figure::FilesGes: return {&FigureValues::FilesGes, nullptr};
    case Figure::BytesGes: return {nullptr, &FigureValues::BytesGes};
    case Figure::TatsBytesGes: return {nullptr, &FigureValues::TatsBytesGes};
    }
    return {};
}

}  // namespace

const char* FigureLabel(Figure figure)
{
    switch (figure) {
    case Figure::FilesAkt: return "Dateien aktuell";
    case Figure::BytesAkt: return "Bytes aktuell";
    case Figure::TatsBytesAkt: return "Tatsächliche Bytes";
    case Figure::AnhAeste: return "Anhängende Äste";
    case Figure::FilesGes: return "Dateien gesamt";
    case Figure::BytesGes: return "Bytes gesamt";
    // Same text as TatsBytesAkt; only the heading above tells the two apart.
    case Figure::TatsBytesGes: return "Tatsächliche Bytes";
    }
    return "";
}

std::string FormatFigure(const FigureValues& values, Figure figure)
{
    const FigureField field = FieldOf(figure);
    return field.Count ? FormatThousands(values.*field.Count) : FormatRealThousands(values.*field.Real);
}

bool FigureChanged(const TreeFigures& figures, Figure figure)
{
    // A figure not yet marked counts as changed whatever its value, so a first count of 0 is still
    // reported although it may equal the stored one.
    if ((figures.ShownMask & MaskOf(figure)) == 0)
        return true;
    const FigureField field = FieldOf(figure);
    if (field.Count)
        return figures.*field.Count != figures.Shown.*field.Count;
    return !(figures.*field.Real == figures.Shown.*field.Real);
}

void MarkFigureShown(TreeFigures& figures, Figure figure)
{
    // The bit and the copied value belong together: without the bit, FigureChanged() would keep
    // answering true.
    figures.ShownMask |= MaskOf(figure);
    const FigureField field = FieldOf(figure);
    if (field.Count)
        figures.Shown.*field.Count = figures.*field.Count;
    else
        figures.Shown.*field.Real = figures.*field.Real;
}

}  // namespace volmar
