// Everything the order sheet is composed from, as the order form holds it:
// the texts of its fields and the captions its calculation last wrote. The
// dialog gathers an OrderValue from its controls; the sheet composition reads
// nothing else. Texts are UTF-8, taken unchanged from the controls.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "order/order_calc.h"

namespace volmar {

// Marks a radio group with no item selected.
inline constexpr int NoSelection = -1;

// One catalogue line as the order page shows it.
struct OrderLineEntry {
    std::string Quantity{EmptyQuantity};  // the quantity field as held, three characters
    std::string Description;              // caption of the Bez label
    std::string UnitPrice;                // caption of the EinzelDM label
    std::string LineSum;                  // caption of the Summe label, as last computed
};

// The sender fields of the "Adresse" page.
struct SenderAddress {
    std::string KDNNummer;
    std::string Firma;
    std::string Name;
    std::string Strasse;
    std::string Ort;
    std::string Land{"Deutschland"};
    std::string Tel;
    std::string Fax;
    std::string DFUENet;
    std::string DFUEAdr;
};

// The optional details of the "freiw. Angaben" page: the selected item of
// each radio group (NoSelection when none), the check boxes, and the texts
// of the "other" edits.
struct OptionalDetails {
    int PCTyp = NoSelection;
    std::string PCTypEdit;
    int System = NoSelection;
    std::string SystemEdit;
    bool Drives3 = false;
    bool Drives5 = false;
    bool DrivesCDROM = false;
    bool Driveselse = false;
    std::string DriveselseEdit;
    int Videocard = NoSelection;
    std::string VideocardEdit;
    int VideoMem = NoSelection;
    int VideoRes = NoSelection;
    std::string VideoResEdit;
    int VideoColors = NoSelection;
    std::string VideoColorsEdit;
};

struct OrderValue {
    std::string EndSumme;  // caption of the end price panel; empty: nothing ordered
    std::array<OrderLineEntry, CatalogueLineCount> Lines;
    int Versandkostenanteil = 0;  // 0 "plus 6,- DM (EG)", 1 "plus 12,- DM (nicht EG)"
    int ZahlungsArt = 0;          // 0 cheque, 1 cash on delivery, 2 cash enclosed
    SenderAddress Sender;
    OptionalDetails Details;
    // The feedback memos, each as its lines as displayed (word wrap applied).
    std::vector<std::string> MemoMeckerGOOD;
    std::vector<std::string> MemoMeckerBAD;
    std::vector<std::string> MemoMeckerIDEE;
    std::string Date;  // today's date in the system's short date format
};

// The quantity field texts of `order` in catalogue order.
[[nodiscard]] QuantityTexts QuantitiesOf(const OrderValue& order);

}  // namespace volmar
