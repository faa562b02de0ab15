// Building the order form's pages "Adresse", "freiw. Angaben", "Meckerecke"
// and "Drucken"; the catalogue page and the wiring are in order_dialog.cpp.
#include "order/order_dialog.h"

#include <iterator>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "order/order_controls.h"
#include "order/radio_group.h"
#include "platform/qt_text.h"
#include "platform/windows.h"

namespace volmar {

using namespace order_controls;

// Works from one table: each entry yields a named edit, which is stored in its dialog member and
// placed with its caption. The edits are created in table order, which is also the order Qt's
// default tab chain follows, so reordering the entries changes the layout and the keyboard path
// together.
void TBestellDialog::BuildAddressPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(6);
    // The fields top to bottom; a field marked `Beside` shares the row of
    // the one before it.
    struct Field {
        const char* Name;
        const char* Caption;
        // A pointer to member, so one loop can fill a different member of the dialog for each
        // entry.
        QLineEdit* TBestellDialog::*Edit;
        // Must be false for the first entry, since a shared row is opened only by the field before
        // it.
        bool Beside;
    };
    static const Field fields[] = {
        {"User_KDNNummer", "Kundennummer (falls bekannt)", &TBestellDialog::User_KDNNummer, false},
        {"User_Firma", "Firma", &TBestellDialog::User_Firma, false},
        {"User_Name", "Name / Ansprechpartner", &TBestellDialog::User_Name, false},
        {"User_Strasse", "Stra\u00DFe / Postfach", &TBestellDialog::User_Strasse, false},
        {"User_Ort", "Plz / Ort", &TBestellDialog::User_Ort, false},
        {"User_Land", "Land", &TBestellDialog::User_Land, false},
        {"User_Tel", "Telefon", &TBestellDialog::User_Tel, false},
        {"User_Fax", "Fax", &TBestellDialog::User_Fax, true},
        {"User_DFUENet", "DF\u00DC \u00FCber Netzwerk (z.B. CIS/Fido/...)", &TBestellDialog::User_DFUENet, false},
        {"User_DFUEAdr", "DF\u00DC Adresse", &TBestellDialog::User_DFUEAdr, true},
    };
    // The shared row opened last. It is still null for the fields before the first pair and is not
    // used until a pair has set it.
    QHBoxLayout* row = nullptr;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const Field& field = fields[i];
        QLineEdit* edit = MakeEdit(page, field.Name);
        this->*field.Edit = edit;
        QVBoxLayout* captioned = Captioned(page, QString::fromUtf8(field.Caption), edit);
        // Looks one entry ahead, because the row must exist before its first field is added. At i
        // = 6 (User_Tel) the next entry, User_Fax, is marked, so a row is opened and the telephone
        // goes into it; at i = 7 the fax joins that row, and no new one opens because User_DFUENet
        // is unmarked. A marked field followed by another marked one would open a new row for
        // itself, so the table can describe pairs but not triples. The bounds test comes first to
        // keep the last entry from reading past the table.
        if (i + 1 < std::size(fields) && fields[i + 1].Beside) {
            row = new QHBoxLayout;
            row->setSpacing(12);
            layout->addLayout(row);
        }
        // A field alone in its row stands in the page's column itself, so
        // a narrow one keeps to the left edge.
        if (field.Beside || (i + 1 < std::size(fields) && fields[i + 1].Beside))
            row->addLayout(captioned);
        else
            layout->addLayout(captioned);
    }
    // These two lines use members that the loop above has just set, so they cannot move ahead of
    // it.
    User_KDNNummer->setMaximumWidth(200);
    // The same default as SenderAddress::Land in order_value.h; change both together.
    User_Land->setText(QStringLiteral("Deutschland"));
    // The stretch takes the spare height, which keeps the fields together at the top and the
    // navigation row at the bottom.
    layout->addStretch(1);

    BitBtn6 = MakeBackButton(page, "BitBtn6");
    BitBtn3 = MakeNextButton(page, "BitBtn3");
    layout->addLayout(NavigationRow(BitBtn6, BitBtn3));
}

// Returns the finished box with `page` as its Qt parent, so the page deletes it; the caller still
// has to add it to a layout. The check boxes are independent of each other, unlike the radio
// groups around them, so several drives can be chosen at once.
QGroupBox* TBestellDialog::BuildDrivesGroup(QWidget* page)
{
    auto* box = new QGroupBox(QStringLiteral(" Laufwerke "), page);
    box->setObjectName(QStringLiteral("GroupBox3"));
    auto* drives = new QGridLayout(box);
    drives->setContentsMargins(6, 2, 6, 2);
    drives->setHorizontalSpacing(8);
    drives->setVerticalSpacing(0);
    // Each check box and its cell: column by column, "anderes" last with its edit.
    struct Check {
        const char* Name;
        const char* Caption;
        QCheckBox* TBestellDialog::*Box;
        // Row and Column are used only by the loop's addWidget call. For "anderes" they merely
        // record the cell; its real place is set by the addLayout call further down.
        int Row;
        int Column;
    };
    static const Check checks[] = {
        {"Choice_Drives3", "3\u00BD\" Laufwerk", &TBestellDialog::Choice_Drives3, 0, 0},
        {"Choice_Drives5", "5\u00BC\" Laufwerk", &TBestellDialog::Choice_Drives5, 1, 0},
        {"Choice_DrivesCDROM", "CD-ROM", &TBestellDialog::Choice_DrivesCDROM, 0, 1},
        {"Choice_Driveselse", "anderes", &TBestellDialog::Choice_Driveselse, 1, 1},
    };
    for (const Check& check : checks) {
        auto* control = new QCheckBox(QString::fromUtf8(check.Caption), box);
        control->setObjectName(QString::fromLatin1(check.Name));
        this->*check.Box = control;
        // "anderes" is created and stored like the others but not placed here, because its cell
        // has to hold a row made of the check box and its edit.
        if (check.Box != &TBestellDialog::Choice_Driveselse)
            drives->addWidget(control, check.Row, check.Column);
    }
    Choice_DriveselseEdit = MakeOtherEdit(box, "Choice_DriveselseEdit", 0);
    auto* other = new QHBoxLayout;
    other->setSpacing(2);
    // Stretch 0 against 1: the check box keeps its natural width and the edit takes the rest of
    // the cell. Choice_Driveselse is valid here only because the loop has already run.
    other->addWidget(Choice_Driveselse, 0);
    other->addWidget(Choice_DriveselseEdit, 1);
    drives->addLayout(other, 1, 1);
    drives->setColumnStretch(0, 1);
    drives->setColumnStretch(1, 1);
    return box;
}

// Stacks the notice, the radio groups and the drives box from top to bottom. The order of the
// build calls mirrors the order in which DetailTexts in order_sheet.cpp prints the details, so the
// form and the sheet read alike.
void TBestellDialog::BuildDetailsPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(2);

    auto* infoBox = new QFrame(page);
    infoBox->setObjectName(QStringLiteral("Freiw_Ang_InfoBox"));
    infoBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    infoBox->setToolTip(QStringLiteral("...Bitte lesen und ausf\u00FCllen!"));
    auto* info = new QVBoxLayout(infoBox);
    info->setContentsMargins(8, 2, 8, 2);
    info->setSpacing(0);
    // Each sentence gets a label of its own and so stays on its own centred line.
    for (const char* line : {"Die Angaben auf dieser Seite sind freiwillig.",
                             "Sie dienen als Grundlage zur Entwicklung weiterer Programme."})
        info->addWidget(MakeLabel(QString::fromUtf8(line), infoBox, Qt::AlignCenter));
    layout->addWidget(infoBox);

    // The groups top to bottom; video card and video memory share a row,
    // with the drives' check boxes before them.
    using D = TBestellDialog;
    // The position of an item in its list is its meaning: DetailTexts picks the printed text by
    // index, so item 2 of Choice_PCTyp, "80386", has to stay third in both places. Where a group
    // has an edit, its last item is the "other" one, index 5 for Choice_PCTyp and 3 for
    // Choice_VideoRes. Choice_VideoMem has no edit, and its six items are all fixed texts.
    // Inserting or moving an item means changing order_sheet.cpp as well.
    static const RadioGroupLayout groups[] = {
        {"Choice_PCTyp", " Rechnertyp ", {"8086 / 8088 / NEC V20", "80286", "80386", "80486", "Pentium (tm)", ""},
         3, &D::Choice_PCTyp, "Choice_PCTypEdit", 15, &D::Choice_PCTypEdit},
        {"Choice_System", " Betriebssystem ",
         {"MS-Dos / PC-Dos / PTS-Dos", "DR Dos / Novell-DOS", "OS/2 (Warp)", "Window \u00B495 (\u00B496)",
          "Windows NT", ""},
         2, &D::Choice_System, "Choice_SystemEdit", 20, &D::Choice_SystemEdit},
        {"Choice_Videocard", " Videokarte ", {"Hercules", "EGA", "VGA", "SVGA", "8514/A", ""}, 2,
         &D::Choice_Videocard, "Choice_VideocardEdit", 15, &D::Choice_VideocardEdit},
        {"Choice_VideoMem", " Videospeicher ", {"kein Ahnung", "256 kB", "512 kB", "   1 MB", "   2 MB", "\u00FCber 2 MB"},
         2, &D::Choice_VideoMem},
        {"Choice_VideoRes", " meistens benutzte Aufl\u00F6sung unter Windows ",
         {"  640 x 400 Pixel", "  800 x 600 Pixel", "1024 x 768 Pixel", "andere"}, 2, &D::Choice_VideoRes,
         "Choice_VideoResEdit", 20, &D::Choice_VideoResEdit},
        {"Choice_VideoColors", " meistens bennutzte Farbtiefe unter Windows ",
         {"       16 Farben", "     256 Farben", "32.000 Farben", "65.000 Farben", "TrueColor", "andere"}, 2,
         &D::Choice_VideoColors, "Choice_VideoColorsEdit", 20, &D::Choice_VideoColorsEdit},
    };
    // The groups are addressed by their index in the table, so a new entry anywhere but at the end
    // shifts the numbers used below.
    layout->addWidget(BuildRadioGroup(page, groups[0]));
    layout->addWidget(BuildRadioGroup(page, groups[1]));
    layout->addWidget(BuildDrivesGroup(page));
    auto* video = new QHBoxLayout;
    // Equal stretch factors divide the width evenly between the two groups.
    video->addWidget(BuildRadioGroup(page, groups[2]), 1);
    video->addWidget(BuildRadioGroup(page, groups[3]), 1);
    layout->addLayout(video);
    layout->addWidget(BuildRadioGroup(page, groups[4]));
    layout->addWidget(BuildRadioGroup(page, groups[5]));
    layout->addStretch(1);

    BitBtn7 = MakeBackButton(page, "BitBtn7");
    BitBtn4 = MakeNextButton(page, "BitBtn4");
    layout->addLayout(NavigationRow(BitBtn7, BitBtn4));
}

// Builds three memos that share the page's spare height equally. Their wrapping matters beyond the
// screen: OrderValue takes each memo as the lines displayed, so the width and wrap settings chosen
// here decide where the printed lines break.
void TBestellDialog::BuildFeedbackPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(3);
    // Each memo under its caption.
    struct Memo {
        const char* Name;
        const char* Caption;
        // The member may bear the struct's own name only while the struct has no user-declared
        // constructor; adding one would make this a compile error.
        QPlainTextEdit* TBestellDialog::*Memo;
    };
    static const Memo memos[] = {
        {"MemoMeckerGOOD", "Das finde ich gut am Programm:", &TBestellDialog::MemoMeckerGOOD},
        {"MemoMeckerBAD", "Das gef\u00E4llt mir am Programm gar nicht:", &TBestellDialog::MemoMeckerBAD},
        {"MemoMeckerIDEE",
         "und das gibt\u00B4s noch nicht f\u00FCr Windows - k\u00F6nnte ich aber gebrauchen:",
         &TBestellDialog::MemoMeckerIDEE},
    };
    for (const Memo& entry : memos) {
        auto* memo = new QPlainTextEdit(page);
        memo->setObjectName(QString::fromLatin1(entry.Name));
        // A scroll bar that is always present keeps the text width constant. If it appeared only
        // when needed, the lines would wrap anew as soon as the text outgrew the memo.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Breaks between words where possible and inside a word only when it is wider than the
        // memo, so no line runs out of view.
        memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Tab moves on to the next control, as in every field of the form;
        // a tab character would only misalign the printed line.
        memo->setTabChangesFocus(true);
        this->*entry.Memo = memo;
        layout->addWidget(MakeLabel(QString::fromUtf8(entry.Caption), page));
        layout->addWidget(memo, 1);
        layout->addSpacing(4);
    }

    BitBtn10 = MakeBackButton(page, "BitBtn10");
    BitBtn9 = MakeNextButton(page, "BitBtn9");
    layout->addLayout(NavigationRow(BitBtn10, BitBtn9));
}

// The last page: a thank-you panel, the large print button, the printer and cancel buttons, and a
// way back. The buttons are only created and stored here; nothing on this page connects them to an
// action.
void TBestellDialog::BuildPrintPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 6);
    layout->setSpacing(12);

    auto* panel2 = new QLabel(QStringLiteral("Vielen Dank f\u00FCr Ihre Bestellung!"), page);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel2->setLineWidth(2);
    panel2->setAlignment(Qt::AlignCenter);
    panel2->setMinimumHeight(48);
    QFont thanks = SansFont(14);
    thanks.setBold(true);
    thanks.setItalic(true);
    panel2->setFont(thanks);
    layout->addWidget(panel2);
    layout->addStretch(1);

    AusdruckBTN = MakeButton(page, "AusdruckBTN", QStringLiteral(" Bestellschein &drucken"),
                             QStringLiteral("Bestellschein sofort ausdrucken"), QStyle::SP_FileIcon);
    QFont large = SansFont(14);
    large.setBold(true);
    AusdruckBTN->setFont(large);
    AusdruckBTN->setIconSize(QSize(32, 32));
    AusdruckBTN->setMinimumHeight(72);
    // Stretches of 1, 4 and 1 centre the print button and give it about two thirds of the row.
    auto* printRow = new QHBoxLayout;
    printRow->addStretch(1);
    printRow->addWidget(AusdruckBTN, 4);
    printRow->addStretch(1);
    layout->addLayout(printRow);

    BitBtn1 = MakeButton(page, "BitBtn1", QStringLiteral("Drucker wechseln"),
                         QStringLiteral("aktuellen Drucker wechseln"), QStyle::SP_FileDialogListView);
    AbbruchBeendenBTN = MakeButton(page, "AbbruchBeendenBTN", QStringLiteral("Abbruch"),
                                   QStringLiteral("Bestell-Dialog abbrechen/schlie\u00DFen"),
                                   QStyle::SP_DialogCancelButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {BitBtn1, AbbruchBeendenBTN}) {
        button->setMinimumHeight(32);
        // Only the second button gets extra space before it, which sets cancelling apart from
        // changing the printer.
        if (button == AbbruchBeendenBTN)
            buttons->addSpacing(16);
        buttons->addWidget(button, 2);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Twice the stretch used above the print button, so the buttons sit above the middle of the
    // free space.
    layout->addStretch(2);

    BitBtn8 = MakeBackButton(page, "BitBtn8");
    // No page follows this one, so there is no next button to pass.
    layout->addLayout(NavigationRow(BitBtn8, nullptr));
}

}  // namespace volmar
