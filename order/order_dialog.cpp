// Building the order form: its notebook, the catalogue page "Bestellung", the
// radio groups from their tables, and wiring the handlers. The other pages
// are built in order_dialog_pages.cpp, the handlers are in
// order_dialog_handlers.cpp.
#include "order/order_dialog.h"

#include <initializer_list>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "order/order_controls.h"
#include "order/quantity_edit.h"
#include "order/radio_group.h"
#include "platform/qt_text.h"
#include "platform/windows.h"

namespace volmar {

namespace {

// ConnectHandlers and the page builders don't use these sizes: the constructor fixes the window to
// them and gives the notebook the same rectangle by hand, without a layout, so both uses must
// change together.
constexpr int ClientWidth = 551;
constexpr int ClientHeight = 575;

}  // namespace

using namespace order_controls;

// Each row pairs an edit with its handler through member pointers, so one table serves any
// instance. ConnectHandlers watches the edits and eventFilter looks up the handler on focus-in.
// The array size is fixed in the header; a row too few would leave null member pointers that both
// loops dereference.
const std::array<TBestellDialog::OtherEdit, 6> TBestellDialog::OtherEdits{{
    {&TBestellDialog::Choice_PCTypEdit, &TBestellDialog::Choice_PCTypEditEnter},
    {&TBestellDialog::Choice_SystemEdit, &TBestellDialog::Choice_SystemEditEnter},
    {&TBestellDialog::Choice_DriveselseEdit, &TBestellDialog::Choice_DriveselseEditEnter},
    {&TBestellDialog::Choice_VideocardEdit, &TBestellDialog::Choice_VideocardEditEnter},
    {&TBestellDialog::Choice_VideoResEdit, &TBestellDialog::Choice_VideoResEditEnter},
    {&TBestellDialog::Choice_VideoColorsEdit, &TBestellDialog::Choice_VideoColorsEditEnter},
}};

// The order matters: the builders fill the control members, ConnectHandlers dereferences them, and
// FormCreate then sets the initial entries. Because the handlers are already connected, setting
// the first quantities can run a recalculation; FormCreate clears EndSumme last, so the end price
// still starts out blank.
TBestellDialog::TBestellDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BestellDialog"));
    setWindowTitle(QStringLiteral("Bestellformular-Dialog"));
    // CustomizeWindowHint drops the default title bar hints, so just the listed ones apply; there
    // is no maximize button, which suits the fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    // Set before any control exists, so that the children inherit it; BuildOrderPage derives its
    // bold font from an inherited one.
    setFont(SansFont(8));
    SetFixedClientSize(this, ClientWidth, ClientHeight);

    BestNoteBook = new QTabWidget(this);
    BestNoteBook->setObjectName(QStringLiteral("BestNoteBook"));
    BestNoteBook->setGeometry(0, 0, ClientWidth, ClientHeight);
    BestNoteBook->setUsesScrollButtons(false);
    using Builder = void (TBestellDialog::*)(QWidget*);
    // The position in this table is the page index. The navigation handlers step through it by
    // one, and LastPage in order_dialog_handlers.cpp must stay the index of the last entry, now 4.
    static const std::pair<const char*, Builder> pages[] = {
        {"Bestellung", &TBestellDialog::BuildOrderPage},
        {"Adresse", &TBestellDialog::BuildAddressPage},
        {"freiw. Angaben", &TBestellDialog::BuildDetailsPage},
        {"Meckerecke", &TBestellDialog::BuildFeedbackPage},
        {"Drucken", &TBestellDialog::BuildPrintPage},
    };
    for (const auto& [tab, build] : pages) {
        auto* page = new QWidget(BestNoteBook);
        // count() is read before addTab, so it equals the index the page is about to get:
        // BestPage0 for "Bestellung" up to BestPage4 for "Drucken".
        page->setObjectName(QStringLiteral("BestPage%1").arg(BestNoteBook->count()));
        BestNoteBook->addTab(page, QString::fromUtf8(tab));
        (this->*build)(page);
    }
    ConnectHandlers();
    FormCreate();
    CenterOnScreen(this);
}

// The control members own nothing; Qt deletes the controls through their parents.
TBestellDialog::~TBestellDialog() = default;

// Creates the group and stores it, and its "other" edit if there is one, in the members the layout
// names. The caller still has to add the returned group to a layout. The order of Items fixes the
// numbers ItemIndex reports.
RadioGroup* TBestellDialog::BuildRadioGroup(QWidget* page, const RadioGroupLayout& layout)
{
    QStringList items;
    for (const char* item : layout.Items)
        items << QString::fromUtf8(item);
    auto* group = new RadioGroup(QString::fromLatin1(layout.Name), QString::fromUtf8(layout.Caption), items,
                                 layout.Columns, page);
    this->*layout.Group = group;
    // A layout that leaves out its last three values, such as the payment group's, has a null
    // member pointer here and gets no edit.
    if (layout.Edit) {
        QLineEdit* edit = MakeOtherEdit(group, layout.EditName, layout.EditLength);
        group->AttachToLastItem(edit);
        this->*layout.Edit = edit;
    }
    return group;
}

// Builds one box for catalogue lines `first` to `last`, both included, and fills m_lines for just
// those. The box caption comes from line `first` alone, so a range should stay within one
// catalogue group.
QGroupBox* TBestellDialog::BuildCatalogueGroup(QWidget* page, const char* name, std::size_t first,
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
    // The minimum widths keep the price columns in place while the sums are still empty or change
    // length.
    grid->setColumnMinimumWidth(2, 80);
    grid->setColumnMinimumWidth(3, 110);
    constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
    for (std::size_t i = first; i <= last; ++i) {
        const CatalogueLine& line = catalogue[i];
        const QString stem = ToQString(line.Stem);
        LineControls& c = m_lines[i];
        c.Anz = new QuantityEdit(box);
        c.Anz->setFixedSize(40, FieldHeight);
        c.Bez = MakeLabel(ToQString(line.Description), box);
        c.EinzelDM = MakeLabel(ToQString(line.UnitPriceCaption), box, Right);
        c.Summe = MakeLabel(QString(), box, Right);
        const std::pair<QWidget*, const char*> cells[] = {
            {c.Anz, "Anz"}, {c.Bez, "Bez"}, {c.EinzelDM, "EinzelDM"}, {c.Summe, "Summe"}};
        int column = 0;
        for (const auto& [control, prefix] : cells) {
            control->setObjectName(QString::fromLatin1(prefix) + stem);
            grid->addWidget(control, static_cast<int>(i - first) + 1, column++);
        }
    }
    return box;
}

void TBestellDialog::BuildOrderPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    // The two ranges must cover the whole catalogue without a gap: ConnectHandlers, FormCreate and
    // the calculation use the controls of every line, and a skipped one would still be null.
    layout->addWidget(BuildCatalogueGroup(page, "GroupBox1", 0, 7));
    layout->addWidget(BuildCatalogueGroup(page, "GroupBox2", 8, CatalogueLineCount - 1));

    // The braces in this initializer keep the array behind Items alive as long as the static
    // object. Assigning a new braced list to Items later would leave it dangling.
    static const RadioGroupLayout payment{"Choice_ZahlungsArt", " Zahlungsart ",
                                   {"Verrechnungsscheck liegt bei", "Nachnahme (zzgl. Nachnahmegeb\u00FChr)",
                                    "Bargeld liegt bei"},
                                   1, &TBestellDialog::Choice_ZahlungsArt};
    // The calculation receives just the selected index, 0 for the first item and 1 for the second.
    // The amounts in these captions are display text, so changing one here doesn't change the
    // price.
    static const RadioGroupLayout shipping{"Choice_Versandkostenanteil", " Versandkostenanteil ",
                                    {"plus   6,- DM (EG)", "plus 12,- DM (nicht EG)"}, 1,
                                    &TBestellDialog::Choice_Versandkostenanteil};
    auto* choices = new QHBoxLayout;
    choices->addWidget(BuildRadioGroup(page, payment), 3);
    choices->addWidget(BuildRadioGroup(page, shipping), 2);
    layout->addLayout(choices);

    auto* panel1 = new QFrame(page);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* panel = new QHBoxLayout(panel1);
    panel->setContentsMargins(6, 3, 4, 3);
    QLabel* caption = MakeLabel(QStringLiteral(" ENDPREIS (incl. MwSt.)"), panel1);
    caption->setObjectName(QStringLiteral("Panel1Caption"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    EndSumme = MakeLabel(QString(), panel1, Qt::AlignRight | Qt::AlignVCenter);
    EndSumme->setObjectName(QStringLiteral("EndSumme"));
    EndSumme->setToolTip(QStringLiteral("Endpreis der bestellten Software"));
    EndSumme->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EndSumme->setMinimumWidth(120);
    EndSumme->setFixedHeight(22);
    // Copied from the bold font, so the end price is both bold and underlined.
    QFont underlined = bold;
    underlined.setUnderline(true);
    EndSumme->setFont(underlined);
    panel->addWidget(caption);
    panel->addWidget(EndSumme);

    BitBtn2 = MakeNextButton(page, "BitBtn2");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(panel1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    layout->addStretch(1);
    layout->addLayout(bottom);
}

// Must run exactly once, after all pages are built. A second call would connect every click twice,
// and one click on "nächste Seite" would then move two pages.
void TBestellDialog::ConnectHandlers()
{
    // Lines 1 to 3 follow every keystroke; all lines are recalculated when
    // their field is left.
    for (std::size_t i = 0; i < CatalogueLineCount; ++i) {
        if (i < 3)
            connect(m_lines[i].Anz, &QLineEdit::textChanged, this, &TBestellDialog::BERECHNE_BESTELLZETTEL);
        m_lines[i].Anz->installEventFilter(this);
    }
    connect(Choice_Versandkostenanteil, &RadioGroup::ItemSelected, this,
            &TBestellDialog::BERECHNE_BESTELLZETTEL);
    // The focus goes to the single radio buttons and not to their box, so each one is watched;
    // eventFilter recognises them by their parent.
    for (int i = 0; i < Choice_Versandkostenanteil->Count(); ++i)
        Choice_Versandkostenanteil->Item(i)->installEventFilter(this);
    for (const OtherEdit& other : OtherEdits)
        (this->*other.Edit)->installEventFilter(this);

    using Handler = void (TBestellDialog::*)();
    // Going back just lowers the page index by one, so the back buttons of three pages can share
    // BitBtn6Click.
    const std::pair<QPushButton*, Handler> clicks[] = {
        {BitBtn2, &TBestellDialog::BitBtn2Click},   {BitBtn3, &TBestellDialog::BitBtn3Click},
        {BitBtn4, &TBestellDialog::BitBtn4Click},   {BitBtn9, &TBestellDialog::BitBtn9Click},
        {BitBtn6, &TBestellDialog::BitBtn6Click},   {BitBtn7, &TBestellDialog::BitBtn6Click},
        {BitBtn8, &TBestellDialog::BitBtn6Click},   {BitBtn10, &TBestellDialog::BitBtn10Click},
        {BitBtn1, &TBestellDialog::BitBtn1Click},   {AbbruchBeendenBTN, &TBestellDialog::AbbruchBeendenBTNClick},
        {AusdruckBTN, &TBestellDialog::AusdruckBTNClick},
    };
    for (const auto& [button, handler] : clicks)
        connect(button, &QPushButton::clicked, this, handler);
}

// Runs before the watched control handles the event itself, so a recalculation reads the quantity
// as it stands before the field's own focus-out handling. The result comes from the base class, so
// the focus change still reaches the control.
bool TBestellDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        bool recalculate = watched->parent() == Choice_Versandkostenanteil;
        for (const LineControls& line : m_lines)
            recalculate = recalculate || watched == line.Anz;
        if (recalculate)
            BERECHNE_BESTELLZETTEL();
    } else if (event->type() == QEvent::FocusIn) {
        for (const OtherEdit& other : OtherEdits)
            if (watched == this->*other.Edit)
                (this->*other.Enter)();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace volmar
