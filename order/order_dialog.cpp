// Building the order form's controls; the handlers are in
// order_dialog_handlers.cpp.
#include "order/order_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "order/radio_group.h"
#include "platform/qt_text.h"
#include "platform/windows.h"

namespace volmar {

namespace {

constexpr int ClientWidth = 551;
constexpr int ClientHeight = 575;
constexpr int FieldHeight = 20;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    // Enter in an edit field must not press a button of the form.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPushButton* MakeNextButton(QWidget* parent, const char* name)
{
    auto* button = MakeButton(parent, name, QStringLiteral("&n\u00E4chste Seite"),
                              QStringLiteral("eine Seite weiterbl\u00E4ttern"), QStyle::SP_ArrowRight);
    button->setLayoutDirection(Qt::RightToLeft);  // the arrow after the caption
    return button;
}

QPushButton* MakeBackButton(QWidget* parent, const char* name)
{
    return MakeButton(parent, name, QStringLiteral("Seite &zur\u00FCck"),
                      QStringLiteral("eine Seite zur\u00FCckbl\u00E4ttern"), QStyle::SP_ArrowLeft);
}

QLabel* MakeLabel(const QString& caption, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(caption, parent);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedHeight(FieldHeight);
    return edit;
}

// An "other" edit beside the last item of a group, in the fixed-pitch font.
QLineEdit* MakeOtherEdit(QWidget* parent, const char* name, int maxLength)
{
    QLineEdit* edit = MakeEdit(parent, name);
    edit->setFont(SystemFont(12));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// The navigation row at the bottom of a page: back on the left, next on the right.
QHBoxLayout* NavigationRow(QPushButton* back, QPushButton* next)
{
    auto* row = new QHBoxLayout;
    if (back)
        row->addWidget(back);
    row->addStretch(1);
    if (next)
        row->addWidget(next);
    return row;
}

// A caption above its field.
QVBoxLayout* Captioned(QWidget* parent, const QString& caption, QWidget* field)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(MakeLabel(caption, parent));
    column->addWidget(field);
    return column;
}

}  // namespace

TBestellDialog::TBestellDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BestellDialog"));
    setWindowTitle(QStringLiteral("Bestellformular-Dialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFont(SansFont(8));
    SetFixedClientSize(this, ClientWidth, ClientHeight);

    BestNoteBook = new QTabWidget(this);
    BestNoteBook->setObjectName(QStringLiteral("BestNoteBook"));
    BestNoteBook->setGeometry(0, 0, ClientWidth, ClientHeight);
    BestNoteBook->setUsesScrollButtons(false);
    const char* const tabs[] = {"Bestellung", "Adresse", "freiw. Angaben", "Meckerecke", "Drucken"};
    QWidget* pages[5] = {};
    for (int i = 0; i < 5; ++i) {
        pages[i] = new QWidget(BestNoteBook);
        pages[i]->setObjectName(QStringLiteral("BestPage%1").arg(i));
        BestNoteBook->addTab(pages[i], QString::fromUtf8(tabs[i]));
    }
    buildOrderPage(pages[0]);
    buildAddressPage(pages[1]);
    buildDetailsPage(pages[2]);
    buildFeedbackPage(pages[3]);
    buildPrintPage(pages[4]);
    connectHandlers();
    FormCreate();
    CenterOnScreen(this);
}

TBestellDialog::~TBestellDialog() = default;

QGroupBox* TBestellDialog::buildCatalogueGroup(QWidget* page, const char* name, std::size_t first,
                                               std::size_t last)
{
    const auto& catalogue = Catalogue();
    auto* box = new QGroupBox(ToQString(catalogue[first].GroupCaption), page);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(1);
    grid->addWidget(MakeLabel(QStringLiteral("Anz."), box), 0, 0);
    grid->addWidget(MakeLabel(QStringLiteral("Programm / Software"), box), 0, 1);
    grid->addWidget(MakeLabel(QStringLiteral("Einzel DM"), box, Qt::AlignRight | Qt::AlignVCenter), 0, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Gesamt DM"), box, Qt::AlignRight | Qt::AlignVCenter), 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 80);
    grid->setColumnMinimumWidth(3, 110);
    for (std::size_t i = first; i <= last; ++i) {
        const CatalogueLine& line = catalogue[i];
        const QString stem = ToQString(line.Stem);
        LineControls& c = m_lines[i];
        const int row = static_cast<int>(i - first) + 1;

        auto* quantity = new QLineEdit(box);
        quantity->setObjectName(QStringLiteral("Anz") + stem);
        // Three optional digit positions; unfilled ones hold blanks and are
        // read back as such.
        quantity->setInputMask(QStringLiteral("000; "));
        quantity->setMaxLength(3);
        quantity->setFixedSize(40, FieldHeight);
        c.Anz = quantity;

        c.Bez = MakeLabel(ToQString(line.Description), box);
        c.Bez->setObjectName(QStringLiteral("Bez") + stem);
        c.EinzelDM = MakeLabel(ToQString(line.UnitPriceCaption), box, Qt::AlignRight | Qt::AlignVCenter);
        c.EinzelDM->setObjectName(QStringLiteral("EinzelDM") + stem);
        c.Summe = MakeLabel(QString(), box, Qt::AlignRight | Qt::AlignVCenter);
        c.Summe->setObjectName(QStringLiteral("Summe") + stem);

        grid->addWidget(c.Anz, row, 0);
        grid->addWidget(c.Bez, row, 1);
        grid->addWidget(c.EinzelDM, row, 2);
        grid->addWidget(c.Summe, row, 3);
    }
    return box;
}

void TBestellDialog::buildOrderPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    GroupBox1 = buildCatalogueGroup(page, "GroupBox1", 0, 7);
    GroupBox2 = buildCatalogueGroup(page, "GroupBox2", 8, CatalogueLineCount - 1);
    QLineEdit** const anz[] = {&AnzNORDIXPriv, &AnzNORDIXGew, &AnzTAVEROPriv, &AnzTAVEROGew, &AnzZORBIKPriv,
                               &AnzZORBIKGew, &AnzFERNICPriv, &AnzFERNICGew, &AnzLUMWAPriv, &AnzLUMWAGew,
                               &AnzLUMVOPriv, &AnzLUMVOGew, &AnzLUMICO};
    QLabel** const bez[] = {&BezNORDIXPriv, &BezNORDIXGew, &BezTAVEROPriv, &BezTAVEROGew, &BezZORBIKPriv,
                            &BezZORBIKGew, &BezFERNICPriv, &BezFERNICGew, &BezLUMWAPriv, &BezLUMWAGew,
                            &BezLUMVOPriv, &BezLUMVOGew, &BezLUMICO};
    QLabel** const einzel[] = {&EinzelDMNORDIXPriv, &EinzelDMNORDIXGew, &EinzelDMTAVEROPriv, &EinzelDMTAVEROGew,
                               &EinzelDMZORBIKPriv, &EinzelDMZORBIKGew, &EinzelDMFERNICPriv, &EinzelDMFERNICGew,
                               &EinzelDMLUMWAPriv, &EinzelDMLUMWAGew, &EinzelDMLUMVOPriv, &EinzelDMLUMVOGew,
                               &EinzelDMLUMICO};
    QLabel** const summe[] = {&SummeNORDIXPriv, &SummeNORDIXGew, &SummeTAVEROPriv, &SummeTAVEROGew,
                              &SummeZORBIKPriv, &SummeZORBIKGew, &SummeFERNICPriv, &SummeFERNICGew,
                              &SummeLUMWAPriv, &SummeLUMWAGew, &SummeLUMVOPriv, &SummeLUMVOGew, &SummeLUMICO};
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        *anz[i] = m_lines[i].Anz;
        *bez[i] = m_lines[i].Bez;
        *einzel[i] = m_lines[i].EinzelDM;
        *summe[i] = m_lines[i].Summe;
    }
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);

    Choice_ZahlungsArt = new RadioGroup(
        QStringLiteral("Choice_ZahlungsArt"), QStringLiteral(" Zahlungsart "),
        {QStringLiteral("Verrechnungsscheck liegt bei"), QStringLiteral("Nachnahme (zzgl. Nachnahmegeb\u00FChr)"),
         QStringLiteral("Bargeld liegt bei")},
        1, page);
    Choice_Versandkostenanteil = new RadioGroup(
        QStringLiteral("Choice_Versandkostenanteil"), QStringLiteral(" Versandkostenanteil "),
        {QStringLiteral("plus   6,- DM (EG)"), QStringLiteral("plus 12,- DM (nicht EG)")}, 1, page);
    auto* choices = new QHBoxLayout;
    choices->addWidget(Choice_ZahlungsArt, 3);
    choices->addWidget(Choice_Versandkostenanteil, 2);
    layout->addLayout(choices);

    Panel1 = new QFrame(page);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(6, 3, 4, 3);
    QLabel* caption = MakeLabel(QStringLiteral(" ENDPREIS (incl. MwSt.)"), Panel1);
    caption->setObjectName(QStringLiteral("Panel1Caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    EndSumme = MakeLabel(QString(), Panel1, Qt::AlignRight | Qt::AlignVCenter);
    EndSumme->setObjectName(QStringLiteral("EndSumme"));
    EndSumme->setToolTip(QStringLiteral("Endpreis der bestellten Software"));
    EndSumme->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EndSumme->setMinimumWidth(120);
    EndSumme->setFixedHeight(22);
    QFont underlined = bold;
    underlined.setUnderline(true);
    EndSumme->setFont(underlined);
    panel->addWidget(caption);
    panel->addWidget(EndSumme);

    BitBtn2 = MakeNextButton(page, "BitBtn2");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Panel1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    layout->addStretch(1);
    layout->addLayout(bottom);
}

void TBestellDialog::buildAddressPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(6);

    User_KDNNummer = MakeEdit(page, "User_KDNNummer");
    User_Firma = MakeEdit(page, "User_Firma");
    User_Name = MakeEdit(page, "User_Name");
    User_Strasse = MakeEdit(page, "User_Strasse");
    User_Ort = MakeEdit(page, "User_Ort");
    User_Land = MakeEdit(page, "User_Land");
    User_Tel = MakeEdit(page, "User_Tel");
    User_Fax = MakeEdit(page, "User_Fax");
    User_DFUENet = MakeEdit(page, "User_DFUENet");
    User_DFUEAdr = MakeEdit(page, "User_DFUEAdr");
    User_Land->setText(QStringLiteral("Deutschland"));

    auto* number = Captioned(page, QStringLiteral("Kundennummer (falls bekannt)"), User_KDNNummer);
    User_KDNNummer->setMaximumWidth(200);
    layout->addLayout(number);
    layout->addLayout(Captioned(page, QStringLiteral("Firma"), User_Firma));
    layout->addLayout(Captioned(page, QStringLiteral("Name / Ansprechpartner"), User_Name));
    layout->addLayout(Captioned(page, QStringLiteral("Stra\u00DFe / Postfach"), User_Strasse));
    layout->addLayout(Captioned(page, QStringLiteral("Plz / Ort"), User_Ort));
    layout->addLayout(Captioned(page, QStringLiteral("Land"), User_Land));
    auto* phone = new QHBoxLayout;
    phone->setSpacing(12);
    phone->addLayout(Captioned(page, QStringLiteral("Telefon"), User_Tel));
    phone->addLayout(Captioned(page, QStringLiteral("Fax"), User_Fax));
    layout->addLayout(phone);
    auto* remote = new QHBoxLayout;
    remote->setSpacing(12);
    remote->addLayout(Captioned(page, QStringLiteral("DF\u00DC \u00FCber Netzwerk (z.B. CIS/Fido/...)"), User_DFUENet));
    remote->addLayout(Captioned(page, QStringLiteral("DF\u00DC Adresse"), User_DFUEAdr));
    layout->addLayout(remote);
    layout->addStretch(1);

    BitBtn6 = MakeBackButton(page, "BitBtn6");
    BitBtn3 = MakeNextButton(page, "BitBtn3");
    layout->addLayout(NavigationRow(BitBtn6, BitBtn3));
}

void TBestellDialog::buildDetailsPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(2);

    Freiw_Ang_InfoBox = new QFrame(page);
    Freiw_Ang_InfoBox->setObjectName(QStringLiteral("Freiw_Ang_InfoBox"));
    Freiw_Ang_InfoBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Freiw_Ang_InfoBox->setToolTip(QStringLiteral("...Bitte lesen und ausf\u00FCllen!"));
    auto* info = new QVBoxLayout(Freiw_Ang_InfoBox);
    info->setContentsMargins(8, 2, 8, 2);
    info->setSpacing(0);
    info->addWidget(MakeLabel(QStringLiteral("Die Angaben auf dieser Seite sind freiwillig."), Freiw_Ang_InfoBox,
                              Qt::AlignCenter));
    info->addWidget(MakeLabel(QStringLiteral("Sie dienen als Grundlage zur Entwicklung weiterer Programme."),
                              Freiw_Ang_InfoBox, Qt::AlignCenter));
    layout->addWidget(Freiw_Ang_InfoBox);

    Choice_PCTyp = new RadioGroup(QStringLiteral("Choice_PCTyp"), QStringLiteral(" Rechnertyp "),
                                  {QStringLiteral("8086 / 8088 / NEC V20"), QStringLiteral("80286"),
                                   QStringLiteral("80386"), QStringLiteral("80486"), QStringLiteral("Pentium (tm)"),
                                   QString()},
                                  3, page);
    Choice_PCTypEdit = MakeOtherEdit(Choice_PCTyp, "Choice_PCTypEdit", 15);
    Choice_PCTyp->attachToLastItem(Choice_PCTypEdit);
    layout->addWidget(Choice_PCTyp);

    Choice_System = new RadioGroup(QStringLiteral("Choice_System"), QStringLiteral(" Betriebssystem "),
                                   {QStringLiteral("MS-Dos / PC-Dos / PTS-Dos"), QStringLiteral("DR Dos / Novell-DOS"),
                                    QStringLiteral("OS/2 (Warp)"), QStringLiteral("Window \u00B495 (\u00B496)"),
                                    QStringLiteral("Windows NT"), QString()},
                                   2, page);
    Choice_SystemEdit = MakeOtherEdit(Choice_System, "Choice_SystemEdit", 20);
    Choice_System->attachToLastItem(Choice_SystemEdit);
    layout->addWidget(Choice_System);

    GroupBox3 = new QGroupBox(QStringLiteral(" Laufwerke "), page);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* drives = new QGridLayout(GroupBox3);
    drives->setContentsMargins(6, 2, 6, 2);
    drives->setHorizontalSpacing(8);
    drives->setVerticalSpacing(0);
    auto makeCheck = [this](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, GroupBox3);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    Choice_Drives3 = makeCheck("Choice_Drives3", QStringLiteral("3\u00BD\" Laufwerk"));
    Choice_Drives5 = makeCheck("Choice_Drives5", QStringLiteral("5\u00BC\" Laufwerk"));
    Choice_DrivesCDROM = makeCheck("Choice_DrivesCDROM", QStringLiteral("CD-ROM"));
    Choice_Driveselse = makeCheck("Choice_Driveselse", QStringLiteral("anderes"));
    Choice_DriveselseEdit = MakeOtherEdit(GroupBox3, "Choice_DriveselseEdit", 0);
    drives->addWidget(Choice_Drives3, 0, 0);
    drives->addWidget(Choice_Drives5, 1, 0);
    drives->addWidget(Choice_DrivesCDROM, 0, 1);
    auto* other = new QHBoxLayout;
    other->setSpacing(2);
    other->addWidget(Choice_Driveselse, 0);
    other->addWidget(Choice_DriveselseEdit, 1);
    drives->addLayout(other, 1, 1);
    drives->setColumnStretch(0, 1);
    drives->setColumnStretch(1, 1);
    layout->addWidget(GroupBox3);

    Choice_Videocard = new RadioGroup(QStringLiteral("Choice_Videocard"), QStringLiteral(" Videokarte "),
                                      {QStringLiteral("Hercules"), QStringLiteral("EGA"), QStringLiteral("VGA"),
                                       QStringLiteral("SVGA"), QStringLiteral("8514/A"), QString()},
                                      2, page);
    Choice_VideocardEdit = MakeOtherEdit(Choice_Videocard, "Choice_VideocardEdit", 15);
    Choice_Videocard->attachToLastItem(Choice_VideocardEdit);
    Choice_VideoMem = new RadioGroup(QStringLiteral("Choice_VideoMem"), QStringLiteral(" Videospeicher "),
                                     {QStringLiteral("kein Ahnung"), QStringLiteral("256 kB"), QStringLiteral("512 kB"),
                                      QStringLiteral("   1 MB"), QStringLiteral("   2 MB"),
                                      QStringLiteral("\u00FCber 2 MB")},
                                     2, page);
    auto* video = new QHBoxLayout;
    video->addWidget(Choice_Videocard, 1);
    video->addWidget(Choice_VideoMem, 1);
    layout->addLayout(video);

    Choice_VideoRes = new RadioGroup(QStringLiteral("Choice_VideoRes"),
                                     QStringLiteral(" meistens benutzte Aufl\u00F6sung unter Windows "),
                                     {QStringLiteral("  640 x 400 Pixel"), QStringLiteral("  800 x 600 Pixel"),
                                      QStringLiteral("1024 x 768 Pixel"), QStringLiteral("andere")},
                                     2, page);
    Choice_VideoResEdit = MakeOtherEdit(Choice_VideoRes, "Choice_VideoResEdit", 20);
    Choice_VideoRes->attachToLastItem(Choice_VideoResEdit);
    layout->addWidget(Choice_VideoRes);

    Choice_VideoColors = new RadioGroup(QStringLiteral("Choice_VideoColors"),
                                        QStringLiteral(" meistens bennutzte Farbtiefe unter Windows "),
                                        {QStringLiteral("       16 Farben"), QStringLiteral("     256 Farben"),
                                         QStringLiteral("32.000 Farben"), QStringLiteral("65.000 Farben"),
                                         QStringLiteral("TrueColor"), QStringLiteral("andere")},
                                        2, page);
    Choice_VideoColorsEdit = MakeOtherEdit(Choice_VideoColors, "Choice_VideoColorsEdit", 20);
    Choice_VideoColors->attachToLastItem(Choice_VideoColorsEdit);
    layout->addWidget(Choice_VideoColors);
    layout->addStretch(1);

    BitBtn7 = MakeBackButton(page, "BitBtn7");
    BitBtn4 = MakeNextButton(page, "BitBtn4");
    layout->addLayout(NavigationRow(BitBtn7, BitBtn4));
}

void TBestellDialog::buildFeedbackPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 12, 6);
    layout->setSpacing(3);
    auto makeMemo = [page](const char* name) {
        auto* memo = new QPlainTextEdit(page);
        memo->setObjectName(QString::fromLatin1(name));
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        memo->setTabChangesFocus(false);
        return memo;
    };
    MemoMeckerGOOD = makeMemo("MemoMeckerGOOD");
    MemoMeckerBAD = makeMemo("MemoMeckerBAD");
    MemoMeckerIDEE = makeMemo("MemoMeckerIDEE");
    layout->addWidget(MakeLabel(QStringLiteral("Das finde ich gut am Programm:"), page));
    layout->addWidget(MemoMeckerGOOD, 1);
    layout->addSpacing(4);
    layout->addWidget(MakeLabel(QStringLiteral("Das gef\u00E4llt mir am Programm gar nicht:"), page));
    layout->addWidget(MemoMeckerBAD, 1);
    layout->addSpacing(4);
    layout->addWidget(MakeLabel(
        QStringLiteral("und das gibt\u00B4s noch nicht f\u00FCr Windows - k\u00F6nnte ich aber gebrauchen:"), page));
    layout->addWidget(MemoMeckerIDEE, 1);
    layout->addSpacing(4);

    BitBtn10 = MakeBackButton(page, "BitBtn10");
    BitBtn9 = MakeNextButton(page, "BitBtn9");
    layout->addLayout(NavigationRow(BitBtn10, BitBtn9));
}

void TBestellDialog::buildPrintPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 6);
    layout->setSpacing(12);

    Panel2 = new QLabel(QStringLiteral("Vielen Dank f\u00FCr Ihre Bestellung!"), page);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(2);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setMinimumHeight(48);
    QFont thanks = SansFont(14);
    thanks.setBold(true);
    thanks.setItalic(true);
    Panel2->setFont(thanks);
    layout->addWidget(Panel2);
    layout->addStretch(1);

    AusdruckBTN = MakeButton(page, "AusdruckBTN", QStringLiteral(" Bestellschein &drucken"),
                             QStringLiteral("Bestellschein sofort ausdrucken"), QStyle::SP_FileIcon);
    QFont large = SansFont(14);
    large.setBold(true);
    AusdruckBTN->setFont(large);
    AusdruckBTN->setIconSize(QSize(32, 32));
    AusdruckBTN->setMinimumHeight(72);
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
    for (QPushButton* button : {BitBtn1, AbbruchBeendenBTN})
        button->setMinimumHeight(32);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1, 2);
    buttons->addSpacing(16);
    buttons->addWidget(AbbruchBeendenBTN, 2);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(2);

    BitBtn8 = MakeBackButton(page, "BitBtn8");
    layout->addLayout(NavigationRow(BitBtn8, nullptr));
}

void TBestellDialog::connectHandlers()
{
    // Lines 1 to 3 follow every keystroke; all lines are recalculated when
    // their field is left.
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        if (i < 3)
            connect(m_lines[i].Anz, &QLineEdit::textChanged, this, &TBestellDialog::BERECHNE_BESTELLZETTEL);
        m_lines[i].Anz->installEventFilter(this);
    }
    connect(Choice_Versandkostenanteil, &RadioGroup::itemSelected, this,
            &TBestellDialog::BERECHNE_BESTELLZETTEL);
    for (int i = 0; i < Choice_Versandkostenanteil->count(); ++i)
        Choice_Versandkostenanteil->item(i)->installEventFilter(this);

    for (QLineEdit* edit : {Choice_PCTypEdit, Choice_SystemEdit, Choice_DriveselseEdit, Choice_VideocardEdit,
                            Choice_VideoResEdit, Choice_VideoColorsEdit})
        edit->installEventFilter(this);

    connect(BitBtn2, &QPushButton::clicked, this, &TBestellDialog::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TBestellDialog::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TBestellDialog::BitBtn4Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TBestellDialog::BitBtn9Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TBestellDialog::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TBestellDialog::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TBestellDialog::BitBtn6Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TBestellDialog::BitBtn10Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TBestellDialog::BitBtn1Click);
    connect(AbbruchBeendenBTN, &QPushButton::clicked, this, &TBestellDialog::AbbruchBeendenBTNClick);
    connect(AusdruckBTN, &QPushButton::clicked, this, &TBestellDialog::AusdruckBTNClick);
}

bool TBestellDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        bool recalculate = false;
        for (const LineControls& line : m_lines)
            recalculate = recalculate || watched == line.Anz;
        recalculate = recalculate || watched->parent() == Choice_Versandkostenanteil;
        if (recalculate)
            BERECHNE_BESTELLZETTEL();
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == Choice_PCTypEdit)
            Choice_PCTypEditEnter();
        else if (watched == Choice_SystemEdit)
            Choice_SystemEditEnter();
        else if (watched == Choice_DriveselseEdit)
            Choice_DriveselseEditEnter();
        else if (watched == Choice_VideocardEdit)
            Choice_VideocardEditEnter();
        else if (watched == Choice_VideoResEdit)
            Choice_VideoResEditEnter();
        else if (watched == Choice_VideoColorsEdit)
            Choice_VideoColorsEditEnter();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace volmar
