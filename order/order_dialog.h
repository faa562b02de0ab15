// The order form "Bestellformular-Dialog": five notebook pages with the
// priced catalogue, the sender's address, optional details about the user's
// computer, free-text feedback and the print page. It is shown beside the
// main window, never modally; closing it only hides it and every entry
// stays until it is shown again. The prices and the sheet come from the
// order core; this class gathers the entries and shows the results.
#pragma once

#include <array>
#include <initializer_list>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "order/order_calc.h"
#include "order/order_value.h"

namespace volmar {

class RadioGroup;

class TBestellDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBestellDialog)
public:
    explicit TBestellDialog(QWidget* parent = nullptr);
    ~TBestellDialog() override;

    // Handlers, named after their control and event.
    // The form is created: blank entries, page "Bestellung".
    void FormCreate();
    // The user changed a quantity or the shipping share: recalculates every
    // line sum and the end price from the quantity fields.
    void BERECHNE_BESTELLZETTEL();
    // The user clicked "nächste Seite" on the page "Bestellung".
    void BitBtn2Click();
    // The user clicked "nächste Seite" on the page "Adresse".
    void BitBtn3Click();
    // The user clicked "nächste Seite" on the page "freiw. Angaben".
    void BitBtn4Click();
    // The user clicked "nächste Seite" on the page "Meckerecke".
    void BitBtn9Click();
    // The user clicked "Seite zurück" on the pages "Adresse", "freiw.
    // Angaben" or "Drucken".
    void BitBtn6Click();
    // The user clicked "Seite zurück" on the page "Meckerecke".
    void BitBtn10Click();
    // The user clicked "Drucker wechseln": the printer set-up dialog.
    void BitBtn1Click();
    // The user clicked "Abbruch" (or "Dialog schließen"): hides the form.
    void AbbruchBeendenBTNClick();
    // The user entered the edit beside "Rechnertyp"'s last item: it is selected.
    void Choice_PCTypEditEnter();
    // The user entered the edit beside "Betriebssystem"'s last item: it is selected.
    void Choice_SystemEditEnter();
    // The user entered the edit beside "anderes": the check box is checked.
    void Choice_DriveselseEditEnter();
    // The user entered the edit beside "Videokarte"'s last item: it is selected.
    void Choice_VideocardEditEnter();
    // The user entered the edit beside "andere" resolution: it is selected.
    void Choice_VideoResEditEnter();
    // The user entered the edit beside "andere" colour depth: it is selected.
    void Choice_VideoColorsEditEnter();
    // The user clicked " Bestellschein &drucken": checks the entries, prints
    // the order sheet on the current printer and reminds the user what to
    // enclose. A print job that cannot start or does not reach the printer
    // throws PrinterError out of the handler; the entries stay as they are.
    void AusdruckBTNClick();

    // The entries and captions of the form as they stand now, with today's
    // date in the system's short date format.
    [[nodiscard]] OrderValue CurrentOrder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The four controls of one catalogue line; their object names are the
    // prefixes Anz, Bez, EinzelDM and Summe followed by the line's stem.
    struct LineControls {
        QLineEdit* Anz = nullptr;
        QLabel* Bez = nullptr;
        QLabel* EinzelDM = nullptr;
        QLabel* Summe = nullptr;
    };
    // One radio group of the form: its name, caption, items (an empty item
    // is the "other" item whose edit stands beside it) and columns, and the
    // "other" edit with its length limit (0: none).
    struct RadioGroupLayout {
        const char* Name;
        const char* Caption;
        std::initializer_list<const char*> Items;
        int Columns;
        RadioGroup* TBestellDialog::*Group;
        const char* EditName = nullptr;
        int EditLength = 0;
        QLineEdit* TBestellDialog::*Edit = nullptr;
    };
    // One "other" edit and the handler its focus-enter runs.
    struct OtherEdit {
        QLineEdit* TBestellDialog::*Edit;
        void (TBestellDialog::*Enter)();
    };
    static const std::array<OtherEdit, 6> OtherEdits;

    void BuildOrderPage(QWidget* page);
    void BuildAddressPage(QWidget* page);
    void BuildDetailsPage(QWidget* page);
    void BuildFeedbackPage(QWidget* page);
    void BuildPrintPage(QWidget* page);
    QGroupBox* BuildCatalogueGroup(QWidget* page, const char* name, std::size_t first, std::size_t last);
    RadioGroup* BuildRadioGroup(QWidget* page, const RadioGroupLayout& layout);
    QGroupBox* BuildDrivesGroup(QWidget* page);
    void ConnectHandlers();
    void ShowNextPage();
    void ShowPreviousPage();
    // Selects `item` of `Group` for a focus-enter handler and shows it at once.
    static void SelectAndRepaint(RadioGroup* group, int item);

    QTabWidget* BestNoteBook = nullptr;

    // Page 0 "Bestellung": the catalogue lines' controls in catalogue order.
    std::array<LineControls, CatalogueLineCount> m_lines{};
    RadioGroup* Choice_ZahlungsArt = nullptr;
    RadioGroup* Choice_Versandkostenanteil = nullptr;
    QLabel* EndSumme = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Page 1 "Adresse".
    QLineEdit* User_KDNNummer = nullptr;
    QLineEdit* User_Firma = nullptr;
    QLineEdit* User_Name = nullptr;
    QLineEdit* User_Strasse = nullptr;
    QLineEdit* User_Ort = nullptr;
    QLineEdit* User_Land = nullptr;
    QLineEdit* User_Tel = nullptr;
    QLineEdit* User_Fax = nullptr;
    QLineEdit* User_DFUENet = nullptr;
    QLineEdit* User_DFUEAdr = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QPushButton* BitBtn3 = nullptr;

    // Page 2 "freiw. Angaben".
    RadioGroup* Choice_PCTyp = nullptr;
    QLineEdit* Choice_PCTypEdit = nullptr;
    RadioGroup* Choice_System = nullptr;
    QLineEdit* Choice_SystemEdit = nullptr;
    QCheckBox* Choice_Drives3 = nullptr;
    QCheckBox* Choice_Drives5 = nullptr;
    QCheckBox* Choice_DrivesCDROM = nullptr;
    QCheckBox* Choice_Driveselse = nullptr;
    QLineEdit* Choice_DriveselseEdit = nullptr;
    RadioGroup* Choice_Videocard = nullptr;
    QLineEdit* Choice_VideocardEdit = nullptr;
    RadioGroup* Choice_VideoMem = nullptr;
    RadioGroup* Choice_VideoRes = nullptr;
    QLineEdit* Choice_VideoResEdit = nullptr;
    RadioGroup* Choice_VideoColors = nullptr;
    QLineEdit* Choice_VideoColorsEdit = nullptr;
    QPushButton* BitBtn7 = nullptr;
    QPushButton* BitBtn4 = nullptr;

    // Page 3 "Meckerecke".
    QPlainTextEdit* MemoMeckerGOOD = nullptr;
    QPlainTextEdit* MemoMeckerBAD = nullptr;
    QPlainTextEdit* MemoMeckerIDEE = nullptr;
    QPushButton* BitBtn10 = nullptr;
    QPushButton* BitBtn9 = nullptr;

    // Page 4 "Drucken".
    QPushButton* AusdruckBTN = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* AbbruchBeendenBTN = nullptr;
    QPushButton* BitBtn8 = nullptr;
};

}  // namespace volmar
