// The order form "Bestellformular-Dialog": five notebook pages with the
// priced catalogue, the sender's address, optional details about the user's
// computer, free-text feedback and the print page. It is shown beside the
// main window, never modally; closing it only hides it and every entry
// stays until it is shown again. The prices and the sheet come from the
// order core; this class gathers the entries and shows the results.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <array>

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
    void FormCreate();
    // Recalculates every line sum and the end price from the quantity fields.
    void BERECHNE_BESTELLZETTEL();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn9Click();
    void BitBtn6Click();
    void BitBtn10Click();
    void BitBtn1Click();
    void AbbruchBeendenBTNClick();
    void Choice_PCTypEditEnter();
    void Choice_SystemEditEnter();
    void Choice_DriveselseEditEnter();
    void Choice_VideocardEditEnter();
    void Choice_VideoResEditEnter();
    void Choice_VideoColorsEditEnter();
    // Checks the entries, prints the order sheet on the current printer and
    // reminds the user what to enclose. A print job that cannot start throws
    // PrinterError out of the handler; the entries stay as they are.
    void AusdruckBTNClick();

    // The entries and captions of the form as they stand now, with today's
    // date in the system's short date format.
    [[nodiscard]] OrderValue CurrentOrder() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The four controls of one catalogue line.
    struct LineControls {
        QLineEdit* Anz = nullptr;
        QLabel* Bez = nullptr;
        QLabel* EinzelDM = nullptr;
        QLabel* Summe = nullptr;
    };

    void buildOrderPage(QWidget* page);
    void buildAddressPage(QWidget* page);
    void buildDetailsPage(QWidget* page);
    void buildFeedbackPage(QWidget* page);
    void buildPrintPage(QWidget* page);
    QGroupBox* buildCatalogueGroup(QWidget* page, const char* name, std::size_t first, std::size_t last);
    void connectHandlers();
    void showNextPage();
    void showPreviousPage();
    // Selects `item` of `group` for a focus-enter handler and shows it at once.
    static void selectAndRepaint(RadioGroup* group, int item);

    QTabWidget* BestNoteBook = nullptr;

    // Page 0 "Bestellung".
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* AnzNORDIXPriv = nullptr;
    QLineEdit* AnzNORDIXGew = nullptr;
    QLineEdit* AnzTAVEROPriv = nullptr;
    QLineEdit* AnzTAVEROGew = nullptr;
    QLineEdit* AnzZORBIKPriv = nullptr;
    QLineEdit* AnzZORBIKGew = nullptr;
    QLineEdit* AnzFERNICPriv = nullptr;
    QLineEdit* AnzFERNICGew = nullptr;
    QLineEdit* AnzLUMWAPriv = nullptr;
    QLineEdit* AnzLUMWAGew = nullptr;
    QLineEdit* AnzLUMVOPriv = nullptr;
    QLineEdit* AnzLUMVOGew = nullptr;
    QLineEdit* AnzLUMICO = nullptr;
    QLabel* BezNORDIXPriv = nullptr;
    QLabel* BezNORDIXGew = nullptr;
    QLabel* BezTAVEROPriv = nullptr;
    QLabel* BezTAVEROGew = nullptr;
    QLabel* BezZORBIKPriv = nullptr;
    QLabel* BezZORBIKGew = nullptr;
    QLabel* BezFERNICPriv = nullptr;
    QLabel* BezFERNICGew = nullptr;
    QLabel* BezLUMWAPriv = nullptr;
    QLabel* BezLUMWAGew = nullptr;
    QLabel* BezLUMVOPriv = nullptr;
    QLabel* BezLUMVOGew = nullptr;
    QLabel* BezLUMICO = nullptr;
    QLabel* EinzelDMNORDIXPriv = nullptr;
    QLabel* EinzelDMNORDIXGew = nullptr;
    QLabel* EinzelDMTAVEROPriv = nullptr;
    QLabel* EinzelDMTAVEROGew = nullptr;
    QLabel* EinzelDMZORBIKPriv = nullptr;
    QLabel* EinzelDMZORBIKGew = nullptr;
    QLabel* EinzelDMFERNICPriv = nullptr;
    QLabel* EinzelDMFERNICGew = nullptr;
    QLabel* EinzelDMLUMWAPriv = nullptr;
    QLabel* EinzelDMLUMWAGew = nullptr;
    QLabel* EinzelDMLUMVOPriv = nullptr;
    QLabel* EinzelDMLUMVOGew = nullptr;
    QLabel* EinzelDMLUMICO = nullptr;
    QLabel* SummeNORDIXPriv = nullptr;
    QLabel* SummeNORDIXGew = nullptr;
    QLabel* SummeTAVEROPriv = nullptr;
    QLabel* SummeTAVEROGew = nullptr;
    QLabel* SummeZORBIKPriv = nullptr;
    QLabel* SummeZORBIKGew = nullptr;
    QLabel* SummeFERNICPriv = nullptr;
    QLabel* SummeFERNICGew = nullptr;
    QLabel* SummeLUMWAPriv = nullptr;
    QLabel* SummeLUMWAGew = nullptr;
    QLabel* SummeLUMVOPriv = nullptr;
    QLabel* SummeLUMVOGew = nullptr;
    QLabel* SummeLUMICO = nullptr;
    RadioGroup* Choice_ZahlungsArt = nullptr;
    RadioGroup* Choice_Versandkostenanteil = nullptr;
    QFrame* Panel1 = nullptr;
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
    QFrame* Freiw_Ang_InfoBox = nullptr;
    RadioGroup* Choice_PCTyp = nullptr;
    QLineEdit* Choice_PCTypEdit = nullptr;
    RadioGroup* Choice_System = nullptr;
    QLineEdit* Choice_SystemEdit = nullptr;
    QGroupBox* GroupBox3 = nullptr;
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
    QLabel* Panel2 = nullptr;
    QPushButton* AusdruckBTN = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* AbbruchBeendenBTN = nullptr;
    QPushButton* BitBtn8 = nullptr;

    // The catalogue lines' controls in catalogue order.
    std::array<LineControls, CatalogueLineCount> m_lines{};
};

}  // namespace volmar
