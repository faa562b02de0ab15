// The printed order sheet. Its upper half is a page image of text rows, each
// item placed at a fixed row and column (character positions, not printer
// coordinates); the lower half, the feedback section with date and signature
// line, runs on as free lines after it. Also the checks that come before
// printing and the reminder that follows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "order/order_value.h"

namespace volmar {

// A grid of text rows, numbered from 1, each at least 100 characters wide
// (columns numbered from 1). Widths count characters, not UTF-8 bytes.
// The sheet starts with 60 blank rows and grows when text is put below them
// or past column 100: a long entry keeps its whole text in its own row.
class OrderSheet final {
public:
    static constexpr int Rows = 60;
    static constexpr int Columns = 100;

    OrderSheet();

    // Every row becomes 100 blanks; rows added beyond the first 60 go.
    void Clear();

    // Copies `text` into `row` so that its first character lands in `column`,
    // overwriting what was there. An empty text changes nothing; rows and
    // columns below 1 are ignored.
    void PutText(int row, int column, std::string_view text);

    // Row `row` (from 1) as UTF-8; blanks for a row the sheet does not have.
    [[nodiscard]] std::string Row(int row) const;
    // The number of rows the sheet holds now: 60, or more where it grew.
    [[nodiscard]] int RowCount() const;

private:
    std::vector<std::u32string> m_rows;
};

// The order sheet to print: the grid rows 1 to the last row used (each of at
// least 100 characters, trailing blanks included), then the feedback lines.
struct ComposedOrderSheet {
    std::vector<std::string> GridRows;
    std::vector<std::string> FeedbackLines;
};

// The columns the items of the sheet are placed in.
inline constexpr int VendorColumn = 12;
inline constexpr int SenderColumn = 14;
inline constexpr int UnitPriceColumn = 60;
inline constexpr int LineSumColumn = 74;

// The rows of the vendor's postal address, rows 8 to 13 at column 12.
[[nodiscard]] const std::vector<std::string>& VendorAddress();

// Composes the sheet from `order`. Lines whose quantity field holds no digit
// are left out; the end price on the sheet is recomputed from the quantities
// and the shipping share.
[[nodiscard]] ComposedOrderSheet ComposeOrderSheet(const OrderValue& order);

// What stops a print: the first failing check, in the order they run.
enum class OrderCheck {
    Ready,
    NoOrder,   // the end price panel is empty
    NoName,    // User_Name has length 0 (blanks count as content)
    NoStreet,  // User_Strasse
    NoTown,    // User_Ort
};

[[nodiscard]] OrderCheck CheckOrder(const OrderValue& order);
// The warning text of a failed check ("\n\r" separates its lines).
[[nodiscard]] std::string CheckMessage(OrderCheck check);
// The notebook page the form shows after a failed check: 0 "Bestellung"
// for the missing order, 1 "Adresse" for the address fields.
[[nodiscard]] int CheckPage(OrderCheck check);

// The reminder after printing, by the payment item (0 cheque, 1 cash on
// delivery, 2 cash); "\n\r" separates its lines.
[[nodiscard]] std::string ReminderText(int zahlungsArt);

}  // namespace volmar
